/*
 * Reads the JSON answer with a channel's short guide into a sorted list of programmes that do not
 * overlap. parseShortGuide() takes each listing's times through timeOf(), decodes its texts with
 * decodeShortGuideText() and skips listings without a usable span. Sorting comes before the
 * overlaps are cut, because the cut compares each programme only with the last one kept.
 */
#include "guide/shortguide.h"

#include "guide/xmltvreader.h"
#include "guide/xmltvtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype listingsLimit = 10000;

// Takes the seconds as a JSON number or as digits in a string. A missing field reads as an empty
// string, which is no number and gives no value.
std::optional<qint64> epochField(const QJsonValue& value)
{
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    bool ok = false;
    const qint64 seconds = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

// "2026-12-18 18:00:00"
std::optional<qint64> textTimeField(const QJsonValue& value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch match = pattern.match(value.toString().trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QByteArray compact;
    // The seconds are optional: "2026-12-18 18:00" has an empty sixth group and becomes
    // 20261218180000.
    for (int group = 1; group <= 6; ++group)
        compact += match.captured(group).isEmpty() ? QByteArray("00") : match.captured(group).toLatin1();
    return parseXmltvTime(compact);
}

std::optional<qint64> timeOf(const QJsonObject& listing, QLatin1StringView epochKey, QLatin1StringView textKey)
{
    const std::optional<qint64> epoch = epochField(listing.value(epochKey));
    // An epoch of zero or less counts as missing, and the text time is tried instead.
    return epoch && *epoch > 0 ? epoch : textTimeField(listing.value(textKey));
}

QString bounded(const QString& text, qsizetype limit)
{
    return text.size() > limit ? text.first(limit) : text;
}

} // namespace

QString decodeShortGuideText(const QString& field)
{
    QByteArray base64 = field.trimmed().toLatin1();
    base64.replace('-', '+').replace('_', '/');
    while (base64.endsWith('='))
        base64.chop(1);
    // Six characters need two signs of padding and seven need one. Five would need three, a length
    // that base64 cannot have, so such a field is returned as plain text.
    const qsizetype padding = (4 - base64.size() % 4) % 4;
    if (padding == 3)
        return field;
    base64.append(padding, '=');
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return field;
    return QString::fromUtf8(*decoded);
}

std::optional<QList<GuideProgramme>> parseShortGuide(const QByteArray& json, double shiftHours)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject() || !document.object().value(QLatin1StringView("epg_listings")).isArray())
        return std::nullopt;
    // The shift may be a fraction of an hour: 1.5 gives 5400 seconds.
    const qint64 shift = std::llround(shiftHours * 3600.0);
    QList<GuideProgramme> programmes;
    for (const QJsonValue& value : document.object().value(QLatin1StringView("epg_listings")).toArray()) {
        if (programmes.size() >= listingsLimit)
            break;
        const QJsonObject listing = value.toObject();
        const std::optional<qint64> start
            = timeOf(listing, QLatin1StringView("start_timestamp"), QLatin1StringView("start"));
        const std::optional<qint64> stop
            = timeOf(listing, QLatin1StringView("stop_timestamp"), QLatin1StringView("end"));
        if (!start || !stop || *stop <= *start)
            continue;
        programmes.append(GuideProgramme { *start + shift, *stop + shift,
            bounded(
                decodeShortGuideText(listing.value(QLatin1StringView("title")).toString()), XmltvReader::titleLimit),
            bounded(decodeShortGuideText(listing.value(QLatin1StringView("description")).toString()),
                XmltvReader::descriptionLimit) });
    }
    // Stable, so of two listings with the same start the one listed first stays whole.
    std::stable_sort(programmes.begin(), programmes.end(),
        [](const GuideProgramme& a, const GuideProgramme& b) { return a.start < b.start; });
    // The earlier-starting of two overlapping programmes stays whole.
    QList<GuideProgramme> sequenced;
    // After 100 to 200, a programme from 150 to 260 becomes 200 to 260, while one from 120 to 180
    // would start at 200, past its own stop, and is dropped.
    for (GuideProgramme& programme : programmes) {
        if (!sequenced.isEmpty() && programme.start < sequenced.last().stop)
            programme.start = sequenced.last().stop;
        if (programme.start < programme.stop)
            sequenced.append(std::move(programme));
    }
    return sequenced;
}
