#pragma once

#include "core/records.h"
#include "providers/m3uattributes.h"
#include "providers/m3uparser.h"
#include "providers/m3uparserentries.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <array>

// The second reading of a playlist: the records of its paired entries.
namespace M3uParserChannels {

// The attributes the records take from an #EXTINF line (or the #EXTM3U line's defaults).
enum AttrIndex {
    GroupTitle,
    TvgLogo,
    UserAgent,
    Referrer,
    Radio,
    TvgId,
    TvgName,
    TvgShift,
    Catchup,
    CatchupType,
    CatchupDays,
    TvgRec,
    Timeshift,
    CatchupSource,
    CatchupCorrection,
    UrlTvg,
    XTvgUrl,
    AttrCount
};
using Attrs = std::array<QByteArrayView, AttrCount>;

// For each attribute, the value of its first `attr="..."` anywhere in the line, up to the next
// double quote, as written; a null view when there is none.
Attrs findAttrs(QByteArrayView line);

// Group titles seen so far, each held once and shared by its Category and every channel in it.
class GroupIndex {
public:
    // The index of `title`'s category, appending it on first use.
    qsizetype use(QByteArrayView title);

    // In first-use order.
    const QList<Category>& categories() const { return list; }

private:
    QByteArrayView keyOf(QByteArrayView title);

    QList<Category> list;
    // Keys view into the playlist, or into `canonicalKeys`: both outlive the parse.
    QHash<QByteArrayView, qsizetype> indexByTitle;
    QList<QByteArray> canonicalKeys;
    QByteArrayView lastTitle;
    qsizetype lastIndex = -1;
};

// A header value as the text states it; `encoded` when it comes from a URL suffix and still needs
// percent-decoding. A null view when nobody stated it.
struct RawHeader {
    QByteArrayView text;
    bool encoded = false;
};

// The headers of a URL's "|Name=value&Name=value" suffix (Kodi's form; some playlists join pairs
// with "|" too): names compared case-insensitively, the last of a name winning. Other names are
// left alone.
struct PipeHeaders {
    RawHeader userAgent;
    RawHeader referrer;
};

// The strings of one header's values. Playlists repeat one user agent or referrer for many
// entries: a value like the previous one is the previous string, decoded and checked once.
class HeaderStrings {
public:
    // The value to send, or an empty string; `sendable` tells whether a stated value was refused.
    QString value(const RawHeader& raw, bool& sendable);

private:
    QByteArrayView lastRaw;
    bool lastEncoded = false;
    QString lastValue;
    bool lastSendable = true;
};

// Builds the records of the entries of one part of a playlist, with the state that their strings
// share: the part's groups, header values and archive templates.
class ChannelBuilder {
public:
    // The attributes of the playlist's #EXTM3U line.
    explicit ChannelBuilder(const Attrs& defaults);

    // Fills `item`, a record as it is made by default, and returns the index of its category.
    qsizetype build(const M3uParserEntries::Entry& entry, MediaItem& item);

    const QList<Category>& categories() const { return groups.categories(); }
    QList<M3uParser::RejectedHeader> takeRejectedHeaders() { return std::move(rejected); }

private:
    void setHeaders(
        const M3uParserEntries::Entry& entry, const Attrs& attrs, const PipeHeaders& piped, MediaItem& item);
    QString header(HeaderStrings& strings, const QString& name, const QString& entryName,
        std::initializer_list<RawHeader> statements);

    GroupIndex groups;
    M3uText::TextArena texts;
    const Attrs& defaults;
    HeaderStrings userAgents;
    HeaderStrings referrers;
    M3uAttributes::ChannelFields guideFields;
    QList<M3uParser::RejectedHeader> rejected;
};

} // namespace M3uParserChannels
