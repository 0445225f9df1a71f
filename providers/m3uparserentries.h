#pragma once

#include "providers/m3utext.h"

#include <QByteArrayView>

// The first reading of a playlist: which #EXTINF line each URL line belongs to, and the request
// header options of the #EXTVLCOPT lines between them. Views into the playlist's bytes.
namespace M3uParserEntries {

struct Entry {
    QByteArrayView extinfLine;
    // After the line's last comma, trimmed; "Unnamed" (unnamedTitle) when it has no comma.
    QByteArrayView title;
    QByteArrayView url;
    // Null when no option states them.
    QByteArrayView optionUserAgent;
    QByteArrayView optionReferrer;
};

// The title of an #EXTINF line without a comma; compared by address, so that the records share one
// string for it.
extern const QByteArrayView unnamedTitle;

// Whether the line starts with "#EXTINF" in any letter case.
inline bool isExtinfLine(QByteArrayView line)
{
    static constexpr M3uText::LowerAscii extinfPrefix("#extinf");
    return M3uText::startsWithAscii(line, extinfPrefix);
}

// Reads the pairs of a playlist, or of a part of one that starts at a line. Each #EXTINF line
// replaces the one still waiting for its URL, so a part that starts at an #EXTINF line reads as
// it does within the whole.
class EntryReader {
public:
    explicit EntryReader(QByteArrayView text);

    // The next pair, in the order of the URL lines; false after the last.
    bool next(Entry& entry);

    // The #EXTM3U line before the first #EXTINF line, whose attributes are the playlist's
    // defaults; null when there is none. Known once next() has been called.
    QByteArrayView header() const { return headerLine; }

private:
    const char* lineStart;
    const char* const end;
    bool finished = false;
    bool extinfSeen = false;
    QByteArrayView headerLine;
};

} // namespace M3uParserEntries
