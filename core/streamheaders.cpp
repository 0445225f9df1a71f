/*
 * Picks the headers of a request: the entry's user agent if it may be sent, else the source's,
 * else the program's default.
 */
#include "core/streamheaders.h"

bool isSafeHeaderValue(QStringView value)
{
    if (value.size() > maxHeaderValueLength)
        return false;
    for (const QChar c : value) {
        // The range below 0x20 covers carriage return, line feed and tab; 0x7F is DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString defaultUserAgent()
{
    return QStringLiteral("Mirovo Player/" MIROVO_VERSION);
}

QString sourceUserAgent(const QString& configured)
{
    return configured.isEmpty() || !isSafeHeaderValue(configured) ? defaultUserAgent() : configured;
}

StreamHeaders entryRequestHeaders(const StreamHeaders& entry, const QString& sourceAgent)
{
    const bool ownAgent = !entry.userAgent.isEmpty() && isSafeHeaderValue(entry.userAgent);
    return StreamHeaders { ownAgent ? entry.userAgent : sourceUserAgent(sourceAgent), entry.referrer };
}
