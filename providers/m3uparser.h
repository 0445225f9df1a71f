#pragma once

#include "core/records.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Turns an M3U/M3U8 playlist into live channels and their groups. Pure: no I/O, no state between
// calls, never fails.
class M3uParser {
public:
    // A request header an entry asked for with a value that may not be sent; the entry goes
    // without it.
    struct RejectedHeader {
        QString entryName;
        QString header; // "User-Agent" or "Referer"
    };

    struct Result {
        QList<MediaItem> items; // in the order of their URL lines
        QList<Category> categories; // one per group title, in first-use order
        QList<RejectedHeader> rejectedHeaders;
        // The playlist's guide addresses (url-tvg or x-tvg-url of the #EXTM3U line): http(s)
        // only, each once, in the order written.
        QStringList guideUrls {};
    };

    // The playlist's bytes as they came: read as UTF-8, whose invalid bytes read as replacement
    // characters (as QString::fromUtf8 reads them), a byte order mark before the text skipped. A
    // large playlist is read in parts on a few threads.
    static Result parse(QByteArrayView utf8);
    static Result parse(const QByteArray& utf8) { return parse(QByteArrayView(utf8)); }
    // A playlist that is text already; the same result as for its UTF-8.
    static Result parse(const QString& text);
};
