/*
 * Formats libVLC's log lines, masks the known secrets in them and writes them to standard error. A
 * line passes from handleLine() through formatMessage(), describe() and maskedLine() on the
 * engine's thread, while addSecrets() may extend the secret list from another, so a mutex guards
 * that list.
 */
#include "player/vlclog.h"

#include "core/netlog.h"

#include <vlc/vlc.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Longer engine lines are cut: they are diagnostics, not data.
constexpr int maxLineBytes = 8192;

const char* levelName(int level)
{
    switch (level) {
    case LIBVLC_DEBUG:
        return "debug";
    case LIBVLC_NOTICE:
        return "info";
    case LIBVLC_WARNING:
        return "warning";
    case LIBVLC_ERROR:
        return "error";
    default:
        return "log";
    }
}

// Formats a copy of the argument list, so the caller's `args` stays unread. vsnprintf returns the
// length the full text would need and terminates what it wrote, so a longer line still counts as a
// success and arrives cut to 8191 bytes. Only a formatting error gives an empty text.
QString formatMessage(const char* format, va_list args)
{
    std::vector<char> buffer(maxLineBytes);
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (written < 0)
        return QString();
    return QString::fromUtf8(buffer.data());
}

// "<module> <object type> <level>: <message>", the shape of libVLC's own console lines.
QString describe(int level, const libvlc_log_t* context, const QString& message)
{
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    const char* objectType = nullptr;
    const char* header = nullptr;
    uintptr_t id = 0;
    libvlc_log_get_object(context, &objectType, &header, &id);
    return QString::fromUtf8(module != nullptr ? module : "?") + QLatin1Char(' ')
        + QString::fromUtf8(objectType != nullptr ? objectType : "?") + QLatin1Char(' ')
        + QString::fromLatin1(levelName(level)) + QStringLiteral(": ") + message;
}

} // namespace

void VlcLog::attach(libvlc_instance_t* target, bool verboseLog)
{
    // Both fields are set before the callback is registered, because the engine's threads may call
    // handleLine() at once.
    instance = target;
    verbose = verboseLog;
    if (instance != nullptr)
        libvlc_log_set(instance, &VlcLog::handleLine, this);
}

// libvlc_log_unset() waits for callbacks still running, so this object may go away afterwards, but
// calling it from inside handleLine() would deadlock. A second call does nothing.
void VlcLog::detach()
{
    if (instance != nullptr)
        libvlc_log_unset(instance);
    instance = nullptr;
}

void VlcLog::addSecrets(const QStringList& added)
{
    const std::lock_guard<std::mutex> guard(secretsLock);
    for (const QString& secret : added) {
        if (!secret.isEmpty() && !secrets.contains(secret))
            secrets.append(secret);
    }
}

QString VlcLog::maskedLine(const QString& line) const
{
    // The list is copied under the lock and the masking runs outside it, so a slow line does not
    // hold up addSecrets().
    QStringList known;
    {
        const std::lock_guard<std::mutex> guard(secretsLock);
        known = secrets;
    }
    return maskSecrets(line, known);
}

// Runs on any of libVLC's threads.
void VlcLog::handleLine(void* data, int level, const libvlc_log_t* context, const char* format, va_list args)
{
    const auto* self = static_cast<const VlcLog*>(data);
    if (!self->verbose)
        return;
    // Masking comes last, over the finished line, so a secret is caught wherever it was put
    // together. The newline is part of the one write, which keeps lines from different threads
    // whole.
    const QByteArray line = self->maskedLine(describe(level, context, formatMessage(format, args))).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
