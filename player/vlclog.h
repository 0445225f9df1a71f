#pragma once

#include <QString>
#include <QStringList>

#include <cstdarg>
#include <mutex>

struct libvlc_instance_t;

// Takes libVLC's own log lines from the engine's threads and writes them to standard error, when
// MIROVO_VLC_DEBUG asks for them, with every secret of the streams played so far masked: the
// engine prints stream URLs whole. Without the switch the lines are dropped.
class VlcLog {
public:
    VlcLog() = default;
    VlcLog(const VlcLog&) = delete;
    VlcLog& operator=(const VlcLog&) = delete;

    // Routes the log of `instance` here until detach(); call detach() before releasing it.
    void attach(libvlc_instance_t* instance, bool verbose);
    void detach();

    // Secrets stay known for the rest of the process: the engine may still print an old
    // stream's address while the next one starts.
    void addSecrets(const QStringList& secrets);

    // The text of one engine line as it reaches standard error.
    QString maskedLine(const QString& line) const;

private:
    static void handleLine(void* data, int level, const struct vlc_log_t* context, const char* format, va_list args);

    libvlc_instance_t* instance = nullptr;
    bool verbose = false;
    mutable std::mutex secretsLock;
    QStringList secrets;
};
