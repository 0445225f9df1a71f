/*
 * Turns playlist text into an M3uParser::Result line by line and compares two such results field
 * by field. parse() collects a pending entry from an #EXTINF line and the option lines after it,
 * and the next address line turns that into a MediaItem and ends it. The first #EXTM3U line, if it
 * comes before any entry, is kept as the source of defaults. The helpers read attributes from
 * these two lines, the entry's before the header's, and bound or discard values outside their
 * limits. sameResult() depends on order, so both parsers must list entries, categories and
 * rejected headers in the same sequence.
 */
#pragma once

#include "providers/m3uparser.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <optional>

// The playlist algorithm written out step by step with regular expressions, as slow and as plain
// as possible: the fast parser must give exactly its results (tests and fuzzer compare the two).
namespace M3uReference {

// The value of the first `attr="..."` of the line; nothing when the line has none.
inline std::optional<QString> statedAttr(const QString& line, const QString& attr)
{
    // Building an expression costs far more than matching it: keep one per attribute name.
    static QHash<QString, QRegularExpression> expressions;
    // The name goes into the expression unescaped, so it must hold no special characters. The
    // match is case-sensitive and not tied to a word start: "referrer" is also found in
    // http-referrer="x", whereas "catchup" is not found in catchup-type="x", because the equals
    // sign must follow at once.
    auto it = expressions.find(attr);
    if (it == expressions.end())
        it = expressions.insert(attr, QRegularExpression(attr + QStringLiteral("=\"([^\"]*)\"")));
    const QRegularExpressionMatch match = it->match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

inline QString extractAttr(const QString& line, const QString& attr)
{
    // A missing attribute becomes a null string. Where absent and empty must be told apart, call
    // statedAttr() instead.
    return statedAttr(line, attr).value_or(QString());
}

// The guide and archive fields. A value the entry states wins over the playlist's default.
struct GuideFields {
    std::optional<QString> stated(const QString& attr) const
    {
        const std::optional<QString> own = statedAttr(extinf, attr);
        // An empty value counts as stated: tvg-id="" on the entry hides the header's tvg-id.
        return own ? own : statedAttr(header, attr);
    }

    // References only, so both lines must outlive this object.
    const QString& extinf;
    const QString& header;
};

inline QString boundedText(const QString& value)
{
    const QString trimmed = value.trimmed();
    // The limit applies after trimming, and a longer text is dropped whole, not cut: 4096
    // characters stay, 4097 give nothing.
    return trimmed.size() <= 4096 ? trimmed : QString();
}

inline std::optional<double> number(const QString& value)
{
    bool ok = false;
    const double parsed = value.trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
}

inline double hours(const std::optional<QString>& value)
{
    const std::optional<double> parsed = value ? number(*value) : std::nullopt;
    // A value out of range becomes 0 and is not moved to the limit: "-3.5" stays -3.5, "24" stays
    // 24, "24.5" gives 0.
    return parsed && std::abs(*parsed) <= 24.0 ? *parsed : 0.0;
}

inline qint32 days(const QString& value)
{
    const std::optional<double> parsed = number(value);
    if (!parsed || *parsed < 0)
        return 0;
    // Capped before the cast, so a huge number cannot overflow qint32. Fractions are cut off:
    // "7.9" gives 7, "1000" gives 365, "-1" gives 0.
    return *parsed >= 365 ? 365 : qint32(*parsed);
}

inline QString mode(const QString& value)
{
    static const QHash<QString, QString> modes {
        { QStringLiteral("default"), QStringLiteral("default") },
        { QStringLiteral("append"), QStringLiteral("append") },
        { QStringLiteral("shift"), QStringLiteral("shift") },
        { QStringLiteral("flussonic"), QStringLiteral("flussonic") },
        { QStringLiteral("flussonic-hls"), QStringLiteral("flussonic") },
        { QStringLiteral("flussonic-ts"), QStringLiteral("flussonic") },
        { QStringLiteral("fs"), QStringLiteral("flussonic") },
        { QStringLiteral("xc"), QStringLiteral("xc") },
    };
    // Aliases share one result, so " FS " gives "flussonic". An unknown word gives a null string,
    // which means no archive.
    return modes.value(value.trimmed().toLower());
}

// A line's archive: catchup, catchup-type, or timeshift with a positive number of days.
inline std::optional<QString> lineMode(const QString& line)
{
    // The first attribute present decides, even with an unknown value: catchup="foo" returns an
    // empty mode, not nullopt, and so hides both a catchup-type on the same line and the header's
    // setting.
    if (const auto catchup = statedAttr(line, QStringLiteral("catchup")))
        return mode(*catchup);
    if (const auto type = statedAttr(line, QStringLiteral("catchup-type")))
        return mode(*type);
    // timeshift="0" counts as not stated, so the header may still supply a mode.
    if (const auto timeshift = statedAttr(line, QStringLiteral("timeshift")); timeshift && days(*timeshift) > 0)
        return QStringLiteral("shift");
    return std::nullopt;
}

inline std::optional<qint32> lineDays(const QString& line)
{
    // catchup-days goes before tvg-rec, and a 0 in either is an answer that overrides the header,
    // unlike a 0 in timeshift below.
    for (const char* name : { "catchup-days", "tvg-rec" }) {
        if (const auto value = statedAttr(line, QLatin1String(name)))
            return days(*value);
    }
    if (const auto timeshift = statedAttr(line, QStringLiteral("timeshift")); timeshift && days(*timeshift) > 0)
        return days(*timeshift);
    return std::nullopt;
}

// Declared ahead because fillGuideFields() needs it before its definition.
inline bool sendable(const QString& value);

inline void fillGuideFields(const QString& extinf, const QString& header, MediaItem& item)
{
    const GuideFields fields { extinf, header };
    item.radio
        = fields.stated(QStringLiteral("radio")).value_or(QString()).trimmed().toLower() == QLatin1String("true");
    item.guideId = boundedText(fields.stated(QStringLiteral("tvg-id")).value_or(QString()));
    item.guideName = boundedText(fields.stated(QStringLiteral("tvg-name")).value_or(QString()));
    item.guideShiftHours = hours(fields.stated(QStringLiteral("tvg-shift")));
    // Each line is evaluated as a whole before the next is asked, so an entry with timeshift="3"
    // gets "shift" even when the header says catchup="xc". Asking attribute by attribute would let
    // the header win.
    item.catchupMode = lineMode(extinf).value_or(lineMode(header).value_or(QString()));
    item.catchupDays = lineDays(extinf).value_or(lineDays(header).value_or(0));
    const QString source = fields.stated(QStringLiteral("catchup-source")).value_or(QString()).trimmed();
    // An unsuitable source is dropped silently; only user agents and referrers are recorded as
    // rejected.
    item.catchupSource = sendable(source) ? source : QString();
    item.catchupCorrectionHours = hours(fields.stated(QStringLiteral("catchup-correction")));
}

// The header's guide addresses: url-tvg's, then x-tvg-url's, split at commas.
inline QStringList guideUrls(const QString& header)
{
    QStringList urls;
    for (const char* name : { "url-tvg", "x-tvg-url" }) {
        // A missing attribute splits into one empty piece, which the validity check below turns
        // away.
        const QStringList pieces = statedAttr(header, QLatin1String(name)).value_or(QString()).split(QLatin1Char(','));
        for (const QString& piece : pieces) {
            const QString address = piece.trimmed();
            const QUrl url(address, QUrl::StrictMode);
            const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
            if (address.size() <= 4096 && url.isValid() && web && !url.host().isEmpty() && !urls.contains(address))
                urls.append(address);
        }
    }
    // Cut only after invalid and repeated addresses are gone, so those do not use up any of the
    // 200 places.
    return urls.mid(0, 200);
}

// The value `name=` sets in the text of an #EXTVLCOPT line after its colon; null when it sets
// another option.
// Directive and option names are compared in ASCII only: no other letter folds to one of theirs.
inline bool startsWithAscii(const QString& text, const QByteArray& lowerPrefix)
{
    // Only the text is folded, so the prefix must be given in lower case. The size check comes
    // first because left() returns a shorter text as it is.
    return text.size() >= lowerPrefix.size() && text.left(lowerPrefix.size()).toLatin1().toLower() == lowerPrefix;
}

inline QString vlcOption(const QString& option, const QString& name)
{
    if (!startsWithAscii(option, (name + QLatin1Char('=')).toLatin1()))
        return QString();
    const QString value = option.mid(name.size() + 1);
    // An option set to nothing must stay different from one not set: "http-user-agent=" gives an
    // empty, non-null string, which pickHeader() accepts as a statement.
    return value.isNull() ? QStringLiteral("") : value;
}

inline bool sendable(const QString& value)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    // Carriage return and line feed are among the refused characters; within a header value they
    // would start a new header line.
    return value.size() <= 4096 && !value.contains(control);
}

// Pairs after the first "|", split at "&" and "|"; the last of a name wins.
inline void pipeHeaders(const QString& suffix, QString& userAgent, QString& referrer, bool& hasAgent, bool& hasReferrer)
{
    static const QRegularExpression separators(QStringLiteral("[&|]"));
    for (const QString& pair : suffix.split(separators)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // Skips pairs without an equals sign and pairs with an empty name. Only the first sign
        // separates, so "user-agent=a=b" gives "a=b".
        if (equals <= 0)
            continue;
        const QString name = QString::fromLatin1(pair.left(equals).trimmed().toLatin1().toLower());
        // Decoding a text without escapes leaves it as it is (a byte order mark included).
        const QString raw = pair.mid(equals + 1);
        const QString value = raw.contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(raw.toUtf8()) : raw;
        if (name == QLatin1String("user-agent")) {
            userAgent = value;
            // The flag records that the name occurred, since the value alone may be null when
            // nothing follows the equals sign.
            hasAgent = true;
        } else if (name == QLatin1String("referer") || name == QLatin1String("referrer")) {
            referrer = value;
            hasReferrer = true;
        }
    }
}

// The first non-null of the candidates, nearest statement first; a value that may not be sent is
// dropped and noted.
inline QString pickHeader(const QStringList& candidates, const QString& header, const QString& entry,
    QList<M3uParser::RejectedHeader>& rejected)
{
    for (const QString& candidate : candidates) {
        // Null means not stated, so the next candidate is asked. An empty string is a statement
        // and ends the search.
        if (candidate.isNull())
            continue;
        if (sendable(candidate))
            return candidate;
        // A refused value also ends the search: the entry goes without this header and does not
        // fall back to a more distant one. The note names the entry and the header but not the
        // value.
        rejected.append(M3uParser::RejectedHeader { entry, header });
        return QString();
    }
    return QString();
}

inline M3uParser::Result parse(const QString& input)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    QString text = input;
    // trimmed() does not remove the mark, so left in place it would keep the first line from being
    // recognised by its "#".
    if (text.startsWith(QChar(QChar::ByteOrderMark)))
        text.remove(0, 1);

    M3uParser::Result result;
    QSet<QString> seenGroups;
    QString name;
    QString group;
    QString logo;
    // Never cleared after an entry, unlike name: a non-null value also tells that an #EXTINF line
    // has been seen, after which no header is accepted.
    QString extinf;
    QString optionAgent;
    QString optionReferrer;
    QString header;
    bool headerSeen = false;
    const QStringList lines = text.split(lineBreak, Qt::KeepEmptyParts);
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("#EXTINF"), Qt::CaseInsensitive)) {
            // The last comma counts, as attribute values may contain commas too. A title with one
            // is shortened by this: "#EXTINF:-1,News, Sport" gives "Sport".
            const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
            // A line without a comma still makes an entry named "Unnamed", but one that ends in
            // its comma leaves the name empty, and the address after it is skipped.
            name = comma < 0 ? QStringLiteral("Unnamed") : line.mid(comma + 1).trimmed();
            group = extractAttr(line, QStringLiteral("group-title"));
            logo = extractAttr(line, QStringLiteral("tvg-logo"));
            if (group.isEmpty())
                group = QStringLiteral("Uncategorized");
            extinf = line;
            // Options belong to the #EXTINF line above them, so those of an earlier entry that
            // never got an address are forgotten here.
            optionAgent.clear();
            optionReferrer.clear();
        } else if (line.startsWith(QLatin1Char('#'))) {
            // A non-empty name means an entry is waiting for its address; option lines anywhere
            // else have no effect.
            if (!name.isEmpty() && startsWithAscii(line, "#extvlcopt:")) {
                // 11 is the length of "#EXTVLCOPT:".
                const QString option = line.mid(11).trimmed();
                const QString agent = vlcOption(option, QStringLiteral("http-user-agent"));
                const QString referrer = vlcOption(option, QStringLiteral("http-referrer"));
                const QString referer = vlcOption(option, QStringLiteral("http-referer"));
                if (!agent.isNull())
                    optionAgent = agent;
                else if (!referrer.isNull())
                    optionReferrer = referrer;
                else if (!referer.isNull())
                    optionReferrer = referer;
            } else if (!headerSeen && extinf.isNull() && startsWithAscii(line, "#extm3u")) {
                header = line;
                headerSeen = true;
            }
            continue;
        } else {
            // An address without a waiting title is ignored, so of two addresses after one #EXTINF
            // line only the first becomes an entry.
            if (name.isEmpty())
                continue;
            const qsizetype pipe = line.indexOf(QLatin1Char('|'));
            const QString location = pipe < 0 ? line : line.left(pipe).trimmed();
            QString pipeAgent;
            QString pipeReferrer;
            bool hasAgent = false;
            bool hasReferrer = false;
            if (pipe >= 0)
                pipeHeaders(line.mid(pipe + 1), pipeAgent, pipeReferrer, hasAgent, hasReferrer);
            // "address|user-agent=" states an empty agent. As a null string it would look
            // unstated, and pickHeader() would go on to the option line and the attributes.
            if (hasAgent && pipeAgent.isNull())
                pipeAgent = QStringLiteral("");
            if (hasReferrer && pipeReferrer.isNull())
                pipeReferrer = QStringLiteral("");
            MediaItem item;
            item.type = MediaType::Live;
            item.id = location;
            item.name = name;
            item.categoryId = group;
            item.iconUrl = logo;
            item.streamUrl = location;
            // Nearest statement first: the address line, the option line, the entry's attribute,
            // then the header's. The agent is picked before the referrer, which also fixes the
            // order of rejected headers.
            item.userAgent = pickHeader({ pipeAgent, optionAgent, extractAttr(extinf, QStringLiteral("user-agent")),
                                            extractAttr(header, QStringLiteral("user-agent")) },
                QStringLiteral("User-Agent"), name, result.rejectedHeaders);
            item.referrer = pickHeader({ pipeReferrer, optionReferrer, extractAttr(extinf, QStringLiteral("referrer")),
                                           extractAttr(header, QStringLiteral("referrer")) },
                QStringLiteral("Referer"), name, result.rejectedHeaders);
            fillGuideFields(extinf, header, item);
            result.items.append(item);
            // Categories keep the order in which their groups first appear; the set only avoids
            // searching the list for each entry.
            if (!seenGroups.contains(group)) {
                seenGroups.insert(group);
                result.categories.append(Category { group, group });
            }
            // The empty name is what marks the entry as finished.
            name.clear();
            group.clear();
            logo.clear();
            optionAgent.clear();
            optionReferrer.clear();
        }
    }
    result.guideUrls = guideUrls(header);
    return result;
}

// Empty and null strings count as equal, as everywhere else in the program.
inline bool sameItem(const MediaItem& a, const MediaItem& b)
{
    // The floating-point fields are compared exactly, so both parsers must arrive at the same
    // double. hours() lets no NaN through, which would never equal itself.
    return a.type == b.type && a.id == b.id && a.name == b.name && a.categoryId == b.categoryId
        && a.iconUrl == b.iconUrl && a.containerExtension == b.containerExtension && a.streamUrl == b.streamUrl
        && a.rating == b.rating && a.addedAt == b.addedAt && a.userAgent == b.userAgent && a.referrer == b.referrer
        && a.radio == b.radio && a.guideId == b.guideId && a.guideName == b.guideName
        && a.guideShiftHours == b.guideShiftHours && a.catchupMode == b.catchupMode && a.catchupDays == b.catchupDays
        && a.catchupSource == b.catchupSource && a.catchupCorrectionHours == b.catchupCorrectionHours;
}

inline bool sameResult(const M3uParser::Result& a, const M3uParser::Result& b)
{
    // Equal sizes are settled first, so the loops below can use one index for both lists.
    if (a.items.size() != b.items.size() || a.categories.size() != b.categories.size() || a.guideUrls != b.guideUrls)
        return false;
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        if (!sameItem(a.items[i], b.items[i]))
            return false;
    }
    for (qsizetype i = 0; i < a.categories.size(); ++i) {
        if (a.categories[i].id != b.categories[i].id || a.categories[i].name != b.categories[i].name)
            return false;
    }
    // Rejected headers are part of the result: two parsers that agree on all entries still differ
    // if only one of them noted a dropped value.
    if (a.rejectedHeaders.size() != b.rejectedHeaders.size())
        return false;
    for (qsizetype i = 0; i < a.rejectedHeaders.size(); ++i) {
        if (a.rejectedHeaders[i].entryName != b.rejectedHeaders[i].entryName
            || a.rejectedHeaders[i].header != b.rejectedHeaders[i].header)
            return false;
    }
    return true;
}

} // namespace M3uReference
