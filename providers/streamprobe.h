#pragma once

#include "core/streamheaders.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QObject;

// What a stream's server said when asked for the stream's first byte.
struct StreamProbeAnswer {
    int status = 0; // the HTTP status of the answer; 0 when none came
    QString reasonPhrase; // as the server sent it, untrusted
    QString failure; // why no answer came, with the secrets masked; empty when one came
};

// The sentence that tells the user what the server's answer means for the stream that failed;
// empty for a success, which explains nothing.
QString streamProbeSentence(const StreamProbeAnswer& answer);

// Whether the program can ask the stream's server itself: http and https only.
bool isProbeableStream(const QString& url);

// A stream to ask about: its address, the headers it was played with and the secrets its address
// may carry, which never reach the answer's text or the trace.
struct StreamProbeRequest {
    QString url;
    StreamHeaders headers;
    QStringList secrets;
};

// Long enough for a server that answers at all; the user waits for it before the error shows.
constexpr std::chrono::milliseconds streamProbeTimeLimit { 5000 };

// Asks the server for the first byte of the stream (Range: bytes=0-0) and reads nothing but the
// status and the headers of its answer. `done` is called exactly once, queued to `context`'s
// thread, with the answer or with why none came within `timeLimit`; never after `context` is gone.
void probeStream(QNetworkAccessManager* manager, const StreamProbeRequest& request, QObject* context,
    std::function<void(const StreamProbeAnswer&)> done, std::chrono::milliseconds timeLimit = streamProbeTimeLimit);
