#include "providers/m3uattributes.h"

#include "core/streamheaders.h"
#include "providers/m3utext.h"

#include <QSet>
#include <QUrl>

#include <array>
#include <cmath>
#include <optional>

namespace M3uAttributes {

namespace {

// The value in lower case when it is ASCII throughout; empty otherwise, since no other letter
// spells one of the names compared with.
QString lowerAscii(QStringView value)
{
    for (const QChar c : value) {
        if (c.unicode() >= 0x80)
            return QString();
    }
    return value.toString().toLower();
}

// A number as C writes it, blanks around it allowed; nothing for any other text or a number that
// is not finite.
std::optional<double> numberOf(QStringView value)
{
    bool ok = false;
    const double number = M3uText::trimmedView(value).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

bool isGuideAddress(QStringView text)
{
    if (text.size() > maxHeaderValueLength)
        return false;
    const QUrl url(text.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace

bool isTrue(QStringView value)
{
    return lowerAscii(value.trimmed()) == QLatin1String("true");
}

QString boundedText(QStringView value)
{
    const QStringView trimmed = M3uText::trimmedView(value);
    return trimmed.size() <= maxHeaderValueLength ? trimmed.toString() : QString();
}

QString addressText(QStringView value)
{
    const QStringView trimmed = M3uText::trimmedView(value);
    return isSafeHeaderValue(trimmed) ? trimmed.toString() : QString();
}

double hours(QStringView value)
{
    const std::optional<double> number = numberOf(value);
    return number && std::abs(*number) <= maxShiftHours ? *number : 0.0;
}

qint32 days(QStringView value)
{
    const std::optional<double> number = numberOf(value);
    if (!number || *number < 0)
        return 0;
    return *number >= maxCatchupDays ? maxCatchupDays : qint32(*number);
}

const QString& catchupMode(QStringView value)
{
    static const QString none;
    static const QString defaultMode = QStringLiteral("default");
    static const QString append = QStringLiteral("append");
    static const QString shift = QStringLiteral("shift");
    static const QString flussonic = QStringLiteral("flussonic");
    static const QString xc = QStringLiteral("xc");
    // Whether the archive is HLS or MPEG-TS follows from the stream's address, not the spelling.
    static const std::array<std::pair<QLatin1String, const QString*>, 8> spellings { {
        { QLatin1String("default"), &defaultMode },
        { QLatin1String("append"), &append },
        { QLatin1String("shift"), &shift },
        { QLatin1String("flussonic"), &flussonic },
        { QLatin1String("flussonic-hls"), &flussonic },
        { QLatin1String("flussonic-ts"), &flussonic },
        { QLatin1String("fs"), &flussonic },
        { QLatin1String("xc"), &xc },
    } };
    const QString lower = lowerAscii(value.trimmed());
    for (const auto& [spelling, mode] : spellings) {
        if (lower == spelling)
            return *mode;
    }
    return none;
}

QStringList guideUrls(std::initializer_list<QStringView> values)
{
    QStringList urls;
    QSet<QString> seen;
    for (const QStringView value : values) {
        for (const QStringView piece : value.split(u',')) {
            const QStringView address = piece.trimmed();
            if (urls.size() == maxGuideUrls)
                return urls;
            if (address.isEmpty() || !isGuideAddress(address) || seen.contains(address.toString()))
                continue;
            seen.insert(address.toString());
            urls.append(address.toString());
        }
    }
    return urls;
}

namespace {

// The archive a line states: catchup, else catchup-type; the older timeshift="N" stands for
// shift with N days when N is a positive number of days.
qint32 timeshiftDays(QStringView timeshift)
{
    return timeshift.isNull() ? 0 : days(timeshift);
}

std::optional<QString> statedMode(const Statements& line)
{
    if (!line.catchup.isNull())
        return catchupMode(line.catchup);
    if (!line.catchupType.isNull())
        return catchupMode(line.catchupType);
    if (timeshiftDays(line.timeshift) > 0)
        return catchupMode(u"shift");
    return std::nullopt;
}

std::optional<qint32> statedDays(const Statements& line)
{
    if (!line.catchupDays.isNull())
        return days(line.catchupDays);
    if (!line.tvgRec.isNull())
        return days(line.tvgRec);
    if (const qint32 shiftDays = timeshiftDays(line.timeshift); shiftDays > 0)
        return shiftDays;
    return std::nullopt;
}

// A name like the channel's own is the channel's string rather than a copy.
QString guideNameOf(QStringView stated, const QString& channelName)
{
    const QStringView trimmed = M3uText::trimmedView(stated);
    if (trimmed.size() <= maxHeaderValueLength && M3uText::sameText(trimmed, channelName))
        return channelName;
    return boundedText(trimmed);
}

// A record's text fields start empty, and most entries leave them so.
void setText(QString& field, const QString& value)
{
    if (!value.isEmpty())
        field = value;
}

} // namespace

ChannelFields::ChannelFields(const Statements& playlistDefaults)
{
    fill(playlistDefaults, defaults);
}

QString ChannelFields::catchupSourceOf(QStringView stated)
{
    if (lastSource.isNull() || stated != lastSource) {
        lastSource = stated;
        lastSourceValue = addressText(stated);
    }
    return lastSourceValue;
}

void ChannelFields::fill(const Statements& entry, MediaItem& item)
{
    item.radio = entry.radio.isNull() ? defaults.radio : isTrue(entry.radio);
    setText(item.guideId, entry.tvgId.isNull() ? defaults.guideId : boundedText(entry.tvgId));
    setText(item.guideName, entry.tvgName.isNull() ? defaults.guideName : guideNameOf(entry.tvgName, item.name));
    item.guideShiftHours = entry.tvgShift.isNull() ? defaults.guideShiftHours : hours(entry.tvgShift);
    setText(item.catchupMode, statedMode(entry).value_or(defaults.catchupMode));
    item.catchupDays = statedDays(entry).value_or(defaults.catchupDays);
    setText(item.catchupSource,
        entry.catchupSource.isNull() ? defaults.catchupSource : catchupSourceOf(entry.catchupSource));
    item.catchupCorrectionHours
        = entry.catchupCorrection.isNull() ? defaults.catchupCorrectionHours : hours(entry.catchupCorrection);
}

} // namespace M3uAttributes
