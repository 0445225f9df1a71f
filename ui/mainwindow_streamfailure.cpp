#include "ui/mainwindow.h"

#include "providers/streamprobe.h"

// The engine only knows that a stream failed; its server often says why. The dialog waits for
// that answer (a few seconds at most), and one failure at a time is reported.
void MainWindow::reportStreamFailure(const QString& message)
{
    if (errorDialogOpen || streamProbePending)
        return;
    if (!isProbeableStream(currentUrl)) {
        onPlaybackError(message);
        return;
    }
    streamProbePending = true;
    const QString url = currentUrl;
    const StreamProbeRequest request { url, currentStreamHeaders, { currentStreamSecret } };
    probeStream(networkManager, request, this, [this, url, message](const StreamProbeAnswer& answer) {
        streamProbePending = false;
        // Another stream, or none, plays by now: the failure of this one is of no interest.
        if (currentUrl != url || playbackActive)
            return;
        const QString sentence = streamProbeSentence(answer);
        onPlaybackError(sentence.isEmpty() ? message : message + u' ' + sentence);
    });
}
