/*
 * Builds the address under which a past programme can be played from a channel's archive.
 * catchupAddress() first moves the programme's times by the channel's correction, then picks a
 * builder by the channel's catch-up mode. Most builders fill a template through
 * expandCatchupTemplate(), while the "xc" mode composes a path from account data, given by the
 * caller or taken from the stream URL. An empty result means that no address can be built.
 * archiveHolds() is a separate test of whether a start time lies in the archive's reach.
 */
#include "providers/catchupaddress.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace {

constexpr qint64 secondsPerHour = 3600;
constexpr qint64 secondsPerMinute = 60;
constexpr qint64 secondsPerDay = 86400;

// Start, end and now under the names the template languages of playlists use for them.
std::optional<qint64> timeNamed(QStringView name, const ArchiveSpan& span)
{
    if (name == u"utc" || name == u"start")
        return span.startUtc;
    if (name == u"utcend" || name == u"end")
        return span.endUtc;
    if (name == u"lutc" || name == u"now" || name == u"timestamp")
        return span.nowUtc;
    return std::nullopt;
}

// Letters Y m d H M S stand for the parts of `utc`; anything else is copied.
QString formatUtc(qint64 utc, QStringView format)
{
    // Letters are formatted one at a time, so other text in the format never meets toString()'s
    // own pattern letters. For 1700000000, "Y-m-d" gives 2023-11-14 and "H:M" gives 22:13.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc());
    QString out;
    for (const QChar letter : format) {
        switch (letter.unicode()) {
        case 'Y':
            out += time.toString(QStringLiteral("yyyy"));
            break;
        case 'm':
            out += time.toString(QStringLiteral("MM"));
            break;
        case 'd':
            out += time.toString(QStringLiteral("dd"));
            break;
        case 'H':
            out += time.toString(QStringLiteral("HH"));
            break;
        case 'M':
            out += time.toString(QStringLiteral("mm"));
            break;
        case 'S':
            out += time.toString(QStringLiteral("ss"));
            break;
        default:
            out += letter;
        }
    }
    return out;
}

// {duration:60} and {offset:N} divide by their argument; none, zero or junk divides by one.
qint64 dividedBy(qint64 seconds, QStringView argument)
{
    bool ok = false;
    const qint64 divisor = argument.toLongLong(&ok);
    // Whole division drops the remainder: 5400 seconds by 60 is 90, and 5430 by 60 is 90 as well.
    return ok && divisor > 0 ? seconds / divisor : seconds;
}

// Takes the text between the braces. No value means the name is unknown, and the caller then
// leaves the placeholder as it was.
std::optional<QString> expandSpecifier(QStringView specifier, const ArchiveSpan& span)
{
    // Only the first colon separates, so {utc:H:M} has the argument "H:M".
    const qsizetype colon = specifier.indexOf(u':');
    const QStringView name = colon < 0 ? specifier : specifier.left(colon);
    const QStringView argument = colon < 0 ? QStringView() : specifier.mid(colon + 1);
    // Without an argument the time is written as epoch seconds, with one as formatted UTC: {utc}
    // gives 1700000000 and {utc:Y} gives 2023.
    if (const std::optional<qint64> time = timeNamed(name, span))
        return colon < 0 ? QString::number(*time) : formatUtc(*time, argument);
    if (name == u"duration")
        return QString::number(dividedBy(span.endUtc - span.startUtc, argument));
    if (name == u"offset")
        return QString::number(dividedBy(span.nowUtc - span.startUtc, argument));
    // A single letter such as {Y} or {H} refers to the programme's start. Case matters: m is the
    // month, M the minute.
    if (colon < 0 && name.size() == 1 && QStringView(u"YmdHMS").contains(name.front()))
        return formatUtc(span.startUtc, name);
    return std::nullopt;
}

QString withQuery(const QString& url, const QString& query)
{
    return url + (url.contains(u'?') ? u'&' : u'?') + query;
}

// Stream URL and the "utc={utc}&lutc={lutc}" query of servers that shift by parameters.
QString shiftedAddress(const QString& url, const ArchiveSpan& span)
{
    return withQuery(url, expandCatchupTemplate(u"utc={utc}&lutc={lutc}", span));
}

QString appendedAddress(const MediaItem& channel, const ArchiveSpan& span)
{
    if (channel.catchupSource.isEmpty())
        return shiftedAddress(channel.streamUrl, span);
    QString tail = expandCatchupTemplate(channel.catchupSource, span);
    // A URL may have only one "?", so a source of "?utc={utc}" continues an existing query with
    // "&". Any other tail is joined exactly as the playlist gives it.
    if (tail.startsWith(u'?') && channel.streamUrl.contains(u'?'))
        tail[0] = u'&';
    return channel.streamUrl + tail;
}

struct SplitUrl {
    QString origin; // scheme://host[:port]
    QString path; // from the first slash after the host, without the query
    QString query; // with its "?", or empty
};

std::optional<SplitUrl> splitUrl(const QString& url)
{
    const qsizetype queryStart = url.indexOf(u'?');
    // The query is cut off first, so that slashes or an address inside it are not taken for part
    // of the path.
    const QString base = queryStart < 0 ? url : url.left(queryStart);
    const qsizetype schemeEnd = base.indexOf(u"://");
    if (schemeEnd <= 0)
        return std::nullopt;
    const qsizetype pathStart = base.indexOf(u'/', schemeEnd + 3);
    if (pathStart < 0)
        return std::nullopt;
    return SplitUrl { base.left(pathStart), base.mid(pathStart), queryStart < 0 ? QString() : url.mid(queryStart) };
}

// host/<channel>/index.m3u8 becomes host/<channel>/timeshift_rel-<seconds ago>.m3u8, and an
// MPEG-TS address (…/<channel>/mpegts or ….ts) host/<channel>/timeshift_abs-<start>.ts.
QString flussonicAddress(const MediaItem& channel, const ArchiveSpan& span)
{
    const std::optional<SplitUrl> url = splitUrl(channel.streamUrl);
    if (!url)
        return {};
    const qsizetype lastSlash = url->path.lastIndexOf(u'/');
    // A file directly under the host, as in /index.m3u8, has no channel directory to build on.
    if (lastSlash <= 0)
        return {};
    const QString channelPath = url->path.left(lastSlash);
    const QString file = url->path.mid(lastSlash + 1);
    const bool transportStream = file == u"mpegts" || file.endsWith(u".ts");
    // The absolute form carries the start itself, the relative one the distance from now: a start
    // of 1000 with now at 4600 gives timeshift_rel-3600.m3u8. Every file name other than the two
    // transport stream forms gets the relative one.
    const QString archive = transportStream ? expandCatchupTemplate(u"timeshift_abs-{utc}.ts", span)
                                            : expandCatchupTemplate(u"timeshift_rel-{offset:1}.m3u8", span);
    // The stream's own query is kept, since it may hold parameters the server needs for the
    // archive too.
    return url->origin + channelPath + u'/' + archive + url->query;
}

// A playlist's Xtream address: origin/[live/]user/pass/id[.ext].
std::optional<XtreamArchiveAccount> accountFromStreamUrl(const QString& streamUrl, QString& streamId)
{
    const std::optional<SplitUrl> url = splitUrl(streamUrl);
    if (!url)
        return std::nullopt;
    // Empty parts are dropped, so doubled slashes do not upset the count of three that is checked
    // below.
    QStringList parts = url->path.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.front() == u"live")
        parts.removeFirst();
    if (parts.size() != 3)
        return std::nullopt;
    // /live/user/pass/42.ts gives the id 42 and the extension ts; without a dot the whole part is
    // the id.
    const qsizetype dot = parts[2].lastIndexOf(u'.');
    streamId = dot < 0 ? parts[2] : parts[2].left(dot);
    const QString extension = dot < 0 ? QString() : parts[2].mid(dot + 1);
    // The address tells nothing of the panel's time zone, so that field stays empty.
    return XtreamArchiveAccount { url->origin, parts[0], parts[1], QString(), extension };
}

// server/timeshift/user/pass/<minutes>/<YYYY-MM-DD:HH-MM>/<id>.<ts|m3u8>, the start written in
// the panel's time zone: panels read it as their own local time.
QString xtreamAddress(const XtreamArchiveAccount& account, const QString& streamId, const ArchiveSpan& span)
{
    if (streamId.isEmpty())
        return {};
    const QTimeZone zone(account.timeZone.toUtf8());
    // An id that yields no valid zone falls back to UTC.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(span.startUtc, zone.isValid() ? zone : QTimeZone::utc());
    // An end before the start counts as no duration instead of going negative.
    const qint64 seconds = std::max<qint64>(span.endUtc - span.startUtc, 0);
    // Rounds up so that the last part of a programme is not cut off: 5400 seconds are 90 minutes,
    // 5401 are 91.
    const qint64 minutes = (seconds + secondsPerMinute - 1) / secondsPerMinute;
    QString server = account.server;
    // The server may be given with trailing slashes, which would double the one that follows.
    while (server.endsWith(u'/'))
        server.chop(1);
    const QString extension = account.liveExtension == u"m3u8" ? QStringLiteral("m3u8") : QStringLiteral("ts");
    return server + u"/timeshift/" + account.username + u'/' + account.password + u'/' + QString::number(minutes) + u'/'
        + start.toString(QStringLiteral("yyyy-MM-dd:HH-mm")) + u'/' + streamId + u'.' + extension;
}

// A given account takes precedence, and the channel's id is then the stream id. Otherwise both
// come from the stream URL, and one that does not fit the expected path gives an empty address.
QString xcAddress(const MediaItem& channel, const ArchiveSpan& span, const XtreamArchiveAccount* account)
{
    if (account)
        return xtreamAddress(*account, channel.id, span);
    QString streamId;
    const std::optional<XtreamArchiveAccount> parsed = accountFromStreamUrl(channel.streamUrl, streamId);
    return parsed ? xtreamAddress(*parsed, streamId, span) : QString();
}

} // namespace

// Scans once from left to right and never looks at inserted values again, so braces in them are
// not expanded. Both {name} and ${name} are placeholders.
QString expandCatchupTemplate(QStringView pattern, const ArchiveSpan& span)
{
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const bool dollar = pattern[i] == u'$' && i + 1 < pattern.size() && pattern[i + 1] == u'{';
        const qsizetype open = dollar ? i + 1 : i;
        const qsizetype close = pattern[open] == u'{' ? pattern.indexOf(u'}', open) : -1;
        // An ordinary character, or a brace that is never closed, is copied alone and the scan
        // moves on by one.
        if (close < 0) {
            out += pattern[i++];
            continue;
        }
        // An unknown placeholder is copied whole, with its dollar sign and braces, so other uses
        // of braces in an address survive.
        if (const std::optional<QString> value = expandSpecifier(pattern.mid(open + 1, close - open - 1), span))
            out += *value;
        else
            out += pattern.mid(i, close + 1 - i);
        i = close + 1;
    }
    return out;
}

QString catchupAddress(const MediaItem& channel, const ArchiveSpan& span, const XtreamArchiveAccount* account)
{
    // A correction says by how many hours the server's archive clock differs from the guide's.
    const auto correction = static_cast<qint64>(std::lround(channel.catchupCorrectionHours * secondsPerHour));
    // The correction is rounded to whole seconds, so 1.5 hours is 5400 and -0.5 is -1800. Now
    // stays as it is, which changes the distance to the start: with start 10000, now 20000 and one
    // hour of correction, {offset} is 6400 and not 10000.
    const ArchiveSpan corrected { span.startUtc + correction, span.endUtc + correction, span.nowUtc };
    const QString& mode = channel.catchupMode;
    if (mode == u"xc")
        return xcAddress(channel, corrected, account);
    // In this mode the source is a complete address, not a tail. Without one, appendedAddress()
    // falls back to the stream URL with the utc and lutc parameters.
    if (mode == u"default")
        return channel.catchupSource.isEmpty() ? appendedAddress(channel, corrected)
                                               : expandCatchupTemplate(channel.catchupSource, corrected);
    if (mode == u"append")
        return appendedAddress(channel, corrected);
    if (mode == u"shift")
        return shiftedAddress(channel.streamUrl, corrected);
    if (mode == u"flussonic")
        return flussonicAddress(channel, corrected);
    // An empty or unknown mode has no archive address.
    return {};
}

bool archiveHolds(const MediaItem& channel, qint64 startUtc, qint64 nowUtc)
{
    // A start exactly catchupDays ago still counts, one equal to now does not. With 7 days and now
    // at 1000000, starts from 395200 to 999999 are held. The product is computed in 64 bits
    // because secondsPerDay is a qint64.
    return !channel.catchupMode.isEmpty() && channel.catchupDays > 0 && startUtc < nowUtc
        && startUtc >= nowUtc - channel.catchupDays * secondsPerDay;
}
