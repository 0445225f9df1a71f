#include "m3uparser.h"

#include "core/streamheaders.h"
#include "providers/m3uattributes.h"
#include "providers/m3utext.h"

#include <QHash>
#include <QStringView>
#include <QUrl>

#include <array>
#include <initializer_list>

namespace {

const QString extinfTag = QStringLiteral("#EXTINF");
const QString unnamedTitle = QStringLiteral("Unnamed");
const QString uncategorizedGroup = QStringLiteral("Uncategorized");

using namespace M3uText;

constexpr LowerAscii extm3uPrefix("#extm3u");
constexpr LowerAscii extvlcoptPrefix("#extvlcopt:");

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
using Attrs = std::array<QStringView, AttrCount>;

// Lookups are unanchored, so user-agent and referrer also find http-user-agent and
// http-referrer. No name ends in another, so a quote completes at most one of them.
constexpr std::array<QStringView, AttrCount> attrNames { u"group-title", u"tvg-logo", u"user-agent", u"referrer",
    u"radio", u"tvg-id", u"tvg-name", u"tvg-shift", u"catchup", u"catchup-type", u"catchup-days", u"tvg-rec",
    u"timeshift", u"catchup-source", u"catchup-correction", u"url-tvg", u"x-tvg-url" };
using AttrSet = quint32;
constexpr AttrSet allAttrs = (AttrSet(1) << AttrCount) - 1;

// For each ASCII character, the attributes whose name ends in it.
constexpr std::array<AttrSet, 128> attrsEndingIn = [] {
    std::array<AttrSet, 128> sets {};
    for (int i = 0; i < AttrCount; ++i)
        sets[attrNames[i].back().unicode()] |= AttrSet(1) << i;
    return sets;
}();

// For each attribute, the value of its first `attr="..."` anywhere in the line (the name is not
// anchored, so xgroup-title also matches group-title), up to the next double quote, as written; a
// null view when there is none. Every occurrence of `attr="` ends in its own quote, so the first
// quote that completes one marks the leftmost occurrence; if that one has no closing quote, no
// later one can. One pass over the quotes serves all of them.
Attrs findAttrs(QStringView line)
{
    Attrs found {};
    AttrSet settled = 0;
    const QChar* const begin = line.data();
    const QChar* const end = begin + line.size();
    for (const QChar* quote = findChar(begin, end, u'"'); quote != end && settled != allAttrs;
         quote = findChar(quote + 1, end, u'"')) {
        // Most quotes close a value or open another attribute: the last letter of a name rejects
        // those before a full comparison.
        if (quote - begin < 2 || quote[-1] != u'=' || quote[-2].unicode() >= attrsEndingIn.size())
            continue;
        for (AttrSet candidates = attrsEndingIn[quote[-2].unicode()] & ~settled; candidates != 0;
             candidates &= candidates - 1) {
            const int i = __builtin_ctz(candidates);
            const QStringView attr = attrNames[i];
            const qsizetype prefix = attr.size() + 1; // attr and '='
            if (quote - begin < prefix || !sameText(QStringView(quote - prefix, attr.size()), attr))
                continue;
            const QChar* const close = findChar(quote + 1, end, u'"');
            found[i] = close == end ? QStringView() : QStringView(quote + 1, close);
            settled |= AttrSet(1) << i;
            break;
        }
    }
    return found;
}

// Case-insensitive "#EXTINF" prefix. ASCII letters fold by themselves; anything else goes
// through Qt's own comparison so that the result never depends on the shortcut.
bool isExtinfLine(QStringView line)
{
    if (line.size() < extinfTag.size() || line[0] != u'#')
        return false;
    static constexpr char16_t lowerTag[] = u"#extinf";
    for (qsizetype i = 1; i < extinfTag.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x80)
            return line.startsWith(extinfTag, Qt::CaseInsensitive);
        if ((c | 0x20) != lowerTag[i])
            return false;
    }
    return true;
}

// The title after the last comma, trimmed; "Unnamed" without a comma; empty when the entry has
// no usable title.
QStringView titleOf(QStringView extinfLine)
{
    const QChar* const begin = extinfLine.data();
    const QChar* afterComma = begin + extinfLine.size();
    while (afterComma != begin && afterComma[-1] != u',')
        --afterComma;
    if (afterComma == begin)
        return unnamedTitle;
    return trimmedView(QStringView(afterComma, begin + extinfLine.size()));
}

// An #EXTINF line, the URL line that consumed it and the header options of the #EXTVLCOPT lines
// between them (null when none): views into the parsed text.
struct Entry {
    QStringView extinfLine;
    QStringView url;
    QStringView optionUserAgent;
    QStringView optionReferrer;
};

// The text after `name=` when `option` (the part of an #EXTVLCOPT line after its colon) sets
// `name`, compared case-insensitively; a null view otherwise.
template <size_t N> QStringView optionValue(QStringView option, const LowerAscii<N>& name)
{
    const qsizetype length = qsizetype(N);
    if (option.size() <= length || option[length] != u'=' || !startsWithAscii(option, name))
        return QStringView();
    return option.sliced(length + 1);
}

// Only the two request headers are taken from #EXTVLCOPT; every other engine option a playlist
// names is ignored, since the engine would trust it (some write files).
void takeVlcOption(QStringView line, Entry& pending)
{
    static constexpr LowerAscii userAgentOption("http-user-agent");
    static constexpr LowerAscii referrerOption("http-referrer");
    static constexpr LowerAscii refererOption("http-referer");
    const QStringView option = trimmedView(line.sliced(qsizetype(extvlcoptPrefix.lower.size())));
    if (const QStringView agent = optionValue(option, userAgentOption); !agent.isNull())
        pending.optionUserAgent = agent;
    else if (const QStringView referrer = optionValue(option, referrerOption); !referrer.isNull())
        pending.optionReferrer = referrer;
    else if (const QStringView referer = optionValue(option, refererOption); !referer.isNull())
        pending.optionReferrer = referer;
}

// First pass: pair #EXTINF lines with their URL lines. Only the pairs are kept, so that the
// records can be built afterwards into lists of exactly the right size. `header` receives the
// #EXTM3U line before the first #EXTINF line, whose attributes are the playlist's defaults.
QList<Entry> pairEntries(QStringView text, QStringView& header)
{
    QList<Entry> entries;
    Entry pending; // its #EXTINF line waits for a URL; null when none
    bool extinfSeen = false;
    const QChar* const end = text.data() + text.size();
    const QChar* lineStart = text.data();
    while (true) {
        const QChar* lineEnd = findEither(lineStart, end, u'\n', u'\r');
        const QStringView line = trimmedView(QStringView(lineStart, lineEnd));
        if (line.isEmpty()) {
            // blank lines keep what is pending
        } else if (isExtinfLine(line)) {
            extinfSeen = true;
            pending = Entry { titleOf(line).isEmpty() ? QStringView() : line, {}, {}, {} };
        } else if (line[0] == u'#') {
            if (!pending.extinfLine.isNull() && startsWithAscii(line, extvlcoptPrefix))
                takeVlcOption(line, pending);
            else if (!extinfSeen && header.isNull() && startsWithAscii(line, extm3uPrefix))
                header = line;
        } else if (!pending.extinfLine.isNull()) {
            pending.url = line;
            entries.append(pending);
            pending = Entry {};
        }
        if (lineEnd == end)
            break;
        // A CR LF pair leaves an empty line between its two breaks, skipped like any blank line.
        lineStart = lineEnd + 1;
    }
    return entries;
}

// Group titles seen so far, each held once and shared by its Category and every channel in it.
class GroupIndex {
public:
    explicit GroupIndex(QList<Category>& categories)
        : categories(categories)
    {
    }

    // The shared title string for `title`, appending its Category on first use. Playlists list
    // channels group by group, so the previous title is checked before the hash.
    const QString& use(QStringView title)
    {
        if (lastIndex >= 0 && sameText(title, lastTitle))
            return categories[lastIndex].id;
        auto it = indexByTitle.constFind(title);
        if (it == indexByTitle.cend()) {
            const QString shared = title.toString();
            categories.append(Category { shared, shared });
            // Keys view into the parsed text (or the static "Uncategorized"), alive for the call.
            it = indexByTitle.insert(title, categories.size() - 1);
        }
        lastTitle = title;
        lastIndex = it.value();
        return categories[lastIndex].id;
    }

private:
    QList<Category>& categories;
    QHash<QStringView, qsizetype> indexByTitle;
    QStringView lastTitle;
    qsizetype lastIndex = -1;
};

// A header value as the text states it; `encoded` when it comes from a URL suffix and still needs
// percent-decoding. A null view when nobody stated it.
struct RawHeader {
    QStringView text;
    bool encoded = false;
};

// The headers of a URL's "|Name=value&Name=value" suffix (Kodi's form; some playlists join pairs
// with "|" too): names compared case-insensitively, the last of a name winning. Other names are
// left alone.
struct PipeHeaders {
    RawHeader userAgent;
    RawHeader referrer;
};

void takePipePair(QStringView pair, PipeHeaders& headers)
{
    const QChar* const equalsSign = findChar(pair.data(), pair.data() + pair.size(), u'=');
    const qsizetype equals = equalsSign - pair.data();
    if (equals <= 0 || equals == pair.size())
        return;
    static constexpr LowerAscii userAgentName("user-agent");
    static constexpr LowerAscii refererName("referer");
    static constexpr LowerAscii referrerName("referrer");
    const QStringView name = trimmedView(pair.first(equals));
    const RawHeader value { pair.sliced(equals + 1), true };
    if (sameAsciiName(name, userAgentName))
        headers.userAgent = value;
    else if (sameAsciiName(name, refererName) || sameAsciiName(name, referrerName))
        headers.referrer = value;
}

PipeHeaders pipeHeaders(QStringView suffix)
{
    PipeHeaders headers;
    const QChar* const end = suffix.data() + suffix.size();
    for (const QChar* start = suffix.data();;) {
        const QChar* const separator = findEither(start, end, u'&', u'|');
        takePipePair(QStringView(start, separator), headers);
        if (separator == end)
            return headers;
        start = separator + 1;
    }
}

// The nearest statement of a header wins: the URL's suffix, then #EXTVLCOPT, then the #EXTINF
// attribute, then the playlist's default.
RawHeader nearestHeader(std::initializer_list<RawHeader> statements)
{
    for (const RawHeader& statement : statements) {
        if (!statement.text.isNull())
            return statement;
    }
    return RawHeader {};
}

// The strings of one header's values. Playlists repeat one user agent or referrer for many
// entries: a value like the previous one is the previous string, decoded and checked once.
class HeaderStrings {
public:
    // The value to send, or an empty string; `sendable` tells whether a stated value was refused.
    QString value(const RawHeader& raw, bool& sendable)
    {
        if (raw.text.isEmpty()) {
            sendable = true;
            return QString();
        }
        if (raw.encoded != lastEncoded || !sameText(raw.text, lastRaw)) {
            lastRaw = raw.text;
            lastEncoded = raw.encoded;
            lastValue = raw.encoded && raw.text.contains(u'%') ? QUrl::fromPercentEncoding(raw.text.toUtf8())
                                                               : raw.text.toString();
            lastSendable = isSafeHeaderValue(lastValue);
            if (!lastSendable)
                lastValue.clear();
        }
        sendable = lastSendable;
        return lastValue;
    }

private:
    QStringView lastRaw;
    bool lastEncoded = false;
    QString lastValue;
    bool lastSendable = true;
};

M3uAttributes::Statements guideStatements(const Attrs& attrs)
{
    return M3uAttributes::Statements { attrs[Radio], attrs[TvgId], attrs[TvgName], attrs[TvgShift], attrs[Catchup],
        attrs[CatchupType], attrs[CatchupDays], attrs[TvgRec], attrs[Timeshift], attrs[CatchupSource],
        attrs[CatchupCorrection] };
}

// Builds the records of the paired entries, with the state that their strings share.
class ChannelBuilder {
public:
    ChannelBuilder(M3uParser::Result& result, QStringView header)
        : result(result)
        , groups(result.categories)
        , defaults(findAttrs(header))
        , guideFields(guideStatements(defaults))
    {
        result.guideUrls = M3uAttributes::guideUrls({ defaults[UrlTvg], defaults[XTvgUrl] });
    }

    void append(const Entry& entry)
    {
        const Attrs attrs = findAttrs(entry.extinfLine);
        QStringView group = attrs[GroupTitle];
        if (group.isEmpty())
            group = uncategorizedGroup;

        // What stands after "|" is a list of request headers, not part of the address.
        const QChar* const urlEnd = entry.url.data() + entry.url.size();
        const QChar* const pipeSign = findChar(entry.url.data(), urlEnd, u'|');
        const qsizetype pipe = pipeSign == urlEnd ? -1 : pipeSign - entry.url.data();
        const QStringView location = pipe < 0 ? entry.url : trimmedView(entry.url.first(pipe));

        MediaItem& item = result.items.emplaceBack();
        item.type = MediaType::Live;
        item.id = location.toString();
        item.streamUrl = item.id;
        const QStringView title = titleOf(entry.extinfLine);
        // "Unnamed" is one shared string rather than a copy per channel.
        item.name = title.data() == unnamedTitle.data() ? unnamedTitle : title.toString();
        item.categoryId = groups.use(group);
        item.iconUrl = attrs[TvgLogo].toString();

        const PipeHeaders piped = pipe < 0 ? PipeHeaders {} : pipeHeaders(entry.url.sliced(pipe + 1));
        item.userAgent = header(userAgents, QStringLiteral("User-Agent"), item.name,
            { piped.userAgent, { entry.optionUserAgent }, { attrs[UserAgent] }, { defaults[UserAgent] } });
        item.referrer = header(referrers, QStringLiteral("Referer"), item.name,
            { piped.referrer, { entry.optionReferrer }, { attrs[Referrer] }, { defaults[Referrer] } });
        guideFields.fill(guideStatements(attrs), item);
    }

private:
    // A value that may not be sent leaves the header out, and the result notes it.
    QString header(HeaderStrings& strings, const QString& name, const QString& entryName,
        std::initializer_list<RawHeader> statements)
    {
        bool sendable = true;
        QString value = strings.value(nearestHeader(statements), sendable);
        if (!sendable)
            result.rejectedHeaders.append(M3uParser::RejectedHeader { entryName, name });
        return value;
    }

    M3uParser::Result& result;
    GroupIndex groups;
    const Attrs defaults;
    HeaderStrings userAgents;
    HeaderStrings referrers;
    M3uAttributes::ChannelFields guideFields;
};

} // namespace

M3uParser::Result M3uParser::parse(const QString& text)
{
    QStringView body = text;
    // A byte order mark that survived decoding is not part of the first line.
    if (body.startsWith(QChar(QChar::ByteOrderMark)))
        body = body.sliced(1);

    QStringView header;
    const QList<Entry> entries = pairEntries(body, header);
    Result result;
    result.items.reserve(entries.size());
    ChannelBuilder builder(result, header);
    for (const Entry& entry : entries)
        builder.append(entry);
    return result;
}
