#include "providers/m3uparserchannels.h"

#include "core/streamheaders.h"
#include "providers/m3utext.h"

#include <QUrl>

namespace M3uParserChannels {

using namespace M3uText;
using M3uParserEntries::Entry;

namespace {

const QString unnamedName = QStringLiteral("Unnamed");
const QByteArrayView uncategorizedGroup("Uncategorized");

// Lookups are unanchored, so user-agent and referrer also find http-user-agent and
// http-referrer. No name ends in another, so a quote completes at most one of them.
constexpr std::array<std::string_view, AttrCount> attrNames { "group-title", "tvg-logo", "user-agent", "referrer",
    "radio", "tvg-id", "tvg-name", "tvg-shift", "catchup", "catchup-type", "catchup-days", "tvg-rec", "timeshift",
    "catchup-source", "catchup-correction", "url-tvg", "x-tvg-url" };
using AttrSet = quint32;
constexpr AttrSet allAttrs = (AttrSet(1) << AttrCount) - 1;

// For each ASCII character, the attributes whose name ends in it.
constexpr std::array<AttrSet, 128> attrsEndingIn = [] {
    std::array<AttrSet, 128> sets {};
    for (int i = 0; i < AttrCount; ++i)
        sets[size_t(attrNames[size_t(i)].back())] |= AttrSet(1) << i;
    return sets;
}();

void takePipePair(QByteArrayView pair, PipeHeaders& headers)
{
    const char* const equalsSign = findChar(pair.data(), pair.data() + pair.size(), '=');
    const qsizetype equals = equalsSign - pair.data();
    if (equals <= 0 || equals == pair.size())
        return;
    static constexpr LowerAscii userAgentName("user-agent");
    static constexpr LowerAscii refererName("referer");
    static constexpr LowerAscii referrerName("referrer");
    const QByteArrayView name = trimmedView(pair.first(equals));
    const RawHeader value { pair.sliced(equals + 1), true };
    if (sameAsciiName(name, userAgentName))
        headers.userAgent = value;
    else if (sameAsciiName(name, refererName) || sameAsciiName(name, referrerName))
        headers.referrer = value;
}

PipeHeaders pipeHeaders(QByteArrayView suffix)
{
    PipeHeaders headers;
    const char* const end = suffix.data() + suffix.size();
    for (const char* start = suffix.data();;) {
        const char* const separator = findEither(start, end, '&', '|');
        takePipePair(QByteArrayView(start, separator), headers);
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

// An entry's URL line: the address, and the request headers of what stands after its "|".
struct UrlLine {
    QByteArrayView location;
    PipeHeaders headers;
};

UrlLine readUrlLine(QByteArrayView url)
{
    const char* const urlEnd = url.data() + url.size();
    const char* const pipeSign = findChar(url.data(), urlEnd, '|');
    if (pipeSign == urlEnd)
        return UrlLine { url, {} };
    const qsizetype pipe = pipeSign - url.data();
    return UrlLine { trimmedView(url.first(pipe)), pipeHeaders(url.sliced(pipe + 1)) };
}

M3uAttributes::Statements guideStatements(const Attrs& attrs)
{
    return M3uAttributes::Statements { attrs[Radio], attrs[TvgId], attrs[TvgName], attrs[TvgShift], attrs[Catchup],
        attrs[CatchupType], attrs[CatchupDays], attrs[TvgRec], attrs[Timeshift], attrs[CatchupSource],
        attrs[CatchupCorrection] };
}

} // namespace

// The name is not anchored, so xgroup-title also matches group-title. Every occurrence of
// `attr="` ends in its own quote, so the first quote that completes one marks the leftmost
// occurrence; if that one has no closing quote, no later one can. One pass over the quotes serves
// all of them.
Attrs findAttrs(QByteArrayView line)
{
    Attrs found {};
    AttrSet settled = 0;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    for (const char* quote = findChar(begin, end, '"'); quote != end && settled != allAttrs;
         quote = findChar(quote + 1, end, '"')) {
        // Most quotes close a value or open another attribute: the last letter of a name rejects
        // those before a full comparison.
        if (quote - begin < 2 || quote[-1] != '=' || uchar(quote[-2]) >= attrsEndingIn.size())
            continue;
        for (AttrSet candidates = attrsEndingIn[uchar(quote[-2])] & ~settled; candidates != 0;
             candidates &= candidates - 1) {
            const int i = __builtin_ctz(candidates);
            const std::string_view attr = attrNames[size_t(i)];
            const qsizetype prefix = qsizetype(attr.size()) + 1; // attr and '='
            if (quote - begin < prefix || std::string_view(quote - prefix, attr.size()) != attr)
                continue;
            const char* const close = findChar(quote + 1, end, '"');
            found[size_t(i)] = close == end ? QByteArrayView() : QByteArrayView(quote + 1, close);
            settled |= AttrSet(1) << i;
            break;
        }
    }
    return found;
}

// Different bytes may read as the same text: each invalid sequence reads as a replacement
// character. Valid UTF-8 is the one spelling of its text, so invalid titles are keyed by that.
QByteArrayView GroupIndex::keyOf(QByteArrayView title)
{
    if (title.isValidUtf8())
        return title;
    canonicalKeys.append(textOf(title).toUtf8());
    return canonicalKeys.constLast();
}

// Playlists list channels group by group, so the previous title is checked before the hash.
qsizetype GroupIndex::use(QByteArrayView title)
{
    if (lastIndex >= 0 && title == lastTitle)
        return lastIndex;
    const QByteArrayView key = keyOf(title);
    auto it = indexByTitle.constFind(key);
    if (it == indexByTitle.cend()) {
        const QString shared = textOf(title);
        list.append(Category { shared, shared });
        it = indexByTitle.insert(key, list.size() - 1);
    } else if (key.data() != title.data()) {
        canonicalKeys.removeLast();
    }
    lastTitle = title;
    lastIndex = it.value();
    return lastIndex;
}

QString HeaderStrings::value(const RawHeader& raw, bool& sendable)
{
    if (raw.text.isEmpty()) {
        sendable = true;
        return QString();
    }
    if (raw.encoded != lastEncoded || raw.text != lastRaw) {
        lastRaw = raw.text;
        lastEncoded = raw.encoded;
        // Escapes decode to bytes of the text as it reads, replacement characters included.
        lastValue = raw.encoded && raw.text.contains('%') ? QUrl::fromPercentEncoding(textOf(raw.text).toUtf8())
                                                          : textOf(raw.text);
        lastSendable = isSafeHeaderValue(lastValue);
        if (!lastSendable)
            lastValue.clear();
    }
    sendable = lastSendable;
    return lastValue;
}

ChannelBuilder::ChannelBuilder(const Attrs& defaults)
    : defaults(defaults)
    , guideFields(guideStatements(defaults))
{
}

qsizetype ChannelBuilder::build(const Entry& entry, MediaItem& item)
{
    const Attrs attrs = findAttrs(entry.extinfLine);
    const UrlLine url = readUrlLine(entry.url);
    item.type = MediaType::Live;
    item.id = texts.text(url.location);
    item.streamUrl = item.id;
    // "Unnamed" is one shared string rather than a copy per channel.
    item.name = entry.title.data() == M3uParserEntries::unnamedTitle.data() ? unnamedName : texts.text(entry.title);
    item.iconUrl = texts.text(attrs[TvgLogo]);
    const qsizetype category = groups.use(attrs[GroupTitle].isEmpty() ? uncategorizedGroup : attrs[GroupTitle]);
    item.categoryId = groups.categories()[category].id;
    setHeaders(entry, attrs, url.headers, item);
    guideFields.fill(guideStatements(attrs), entry.title, item, texts);
    return category;
}

void ChannelBuilder::setHeaders(const Entry& entry, const Attrs& attrs, const PipeHeaders& piped, MediaItem& item)
{
    static const QString userAgentHeader = QStringLiteral("User-Agent");
    static const QString referrerHeader = QStringLiteral("Referer");
    item.userAgent = header(userAgents, userAgentHeader, item.name,
        { piped.userAgent, { entry.optionUserAgent }, { attrs[UserAgent] }, { defaults[UserAgent] } });
    item.referrer = header(referrers, referrerHeader, item.name,
        { piped.referrer, { entry.optionReferrer }, { attrs[Referrer] }, { defaults[Referrer] } });
}

// A value that may not be sent leaves the header out, and the result notes it.
QString ChannelBuilder::header(
    HeaderStrings& strings, const QString& name, const QString& entryName, std::initializer_list<RawHeader> statements)
{
    bool sendable = true;
    QString value = strings.value(nearestHeader(statements), sendable);
    if (!sendable)
        rejected.append(M3uParser::RejectedHeader { entryName, name });
    return value;
}

} // namespace M3uParserChannels
