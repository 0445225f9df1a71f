#pragma once

#include <QString>
#include <QStringView>

// The two request headers an entry may ask its stream, poster and guide requests to carry. They
// come from downloaded playlists, so each value is checked before it goes anywhere.
struct StreamHeaders {
    QString userAgent;
    QString referrer;
};

// Longer values are refused: no real user agent or referrer comes near it.
constexpr qsizetype maxHeaderValueLength = 4096;

// Whether a header value may be sent: not longer than maxHeaderValueLength and free of line breaks
// and other control characters, which would let the value write headers or options of its own.
bool isSafeHeaderValue(QStringView value);

// The user agent of every request for which neither the entry nor its source names one:
// "Mirovo Player/<version>".
QString defaultUserAgent();

// The user agent the requests of a source send: its own, or the default when it names none. A
// value that may not be sent (a settings file edited by hand) counts as none.
QString sourceUserAgent(const QString& configured);

// The headers of a request for an entry: its own user agent wins over its source's, and its
// referrer is the only one.
StreamHeaders entryRequestHeaders(const StreamHeaders& entry, const QString& sourceAgent);
