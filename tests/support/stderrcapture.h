#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Takes what the process writes to its standard error stream (libVLC and the network trace write
// there directly, past Qt) into a file while it lives, and hands it on to the real stream
// afterwards, so that nothing is lost from the test's output.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    QString text();
    // The lines written so far that start with `tag`.
    QStringList linesStartingWith(const QString& tag);

    // Ends the capture early.
    void restore();

private:
    QTemporaryFile file;
    int saved = -1;
};
