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
