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

// Whether `value` spells the lower-case ASCII `name` in any letter case. No letter beyond ASCII
// folds to one of the names compared with, and no byte of one is ASCII.
bool spellsAscii(QByteArrayView value, QByteArrayView name)
{
    if (value.size() != name.size())
        return false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i] >= 'A' && value[i] <= 'Z' ? char(value[i] | 0x20) : value[i];
        if (c != name[i])
            return false;
    }
    return true;
}

// A number as C writes it, blanks around it allowed; nothing for any other text or a number that
// is not finite. Read by Qt's reading of text, as the characters the bytes stand for.
std::optional<double> numberOf(QByteArrayView value)
{
    const QByteArrayView trimmed = M3uText::trimmedView(value);
    // Short ASCII values, nearly all of them, need no string of their own.
    std::array<char16_t, 64> units;
    bool ascii = trimmed.size() <= qsizetype(units.size());
    for (qsizetype i = 0; ascii && i < trimmed.size(); ++i) {
        ascii = uchar(trimmed[i]) < 0x80;
        units[size_t(i)] = char16_t(trimmed[i]);
    }
    bool ok = false;
    const double number
        = ascii ? QStringView(units.data(), trimmed.size()).toDouble(&ok) : M3uText::textOf(trimmed).toDouble(&ok);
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

bool isTrue(QByteArrayView value)
{
    return spellsAscii(M3uText::trimmedView(value), "true");
}

QString boundedText(QByteArrayView value, M3uText::TextArena& texts)
{
    QString text = texts.text(M3uText::trimmedView(value));
    return text.size() <= maxHeaderValueLength ? text : QString();
}

QString addressText(QByteArrayView value)
{
    QString text = M3uText::textOf(M3uText::trimmedView(value));
    return isSafeHeaderValue(text) ? text : QString();
}

double hours(QByteArrayView value)
{
    const std::optional<double> number = numberOf(value);
    return number && std::abs(*number) <= maxShiftHours ? *number : 0.0;
}

qint32 days(QByteArrayView value)
{
    const std::optional<double> number = numberOf(value);
    if (!number || *number < 0)
        return 0;
    return *number >= maxCatchupDays ? maxCatchupDays : qint32(*number);
}

const QString& catchupMode(QByteArrayView value)
{
    static const QString none;
    static const QString defaultMode = QStringLiteral("default");
    static const QString append = QStringLiteral("append");
    static const QString shift = QStringLiteral("shift");
    static const QString flussonic = QStringLiteral("flussonic");
    static const QString xc = QStringLiteral("xc");
    // Whether the archive is HLS or MPEG-TS follows from the stream's address, not the spelling.
    static const std::array<std::pair<QByteArrayView, const QString*>, 8> spellings { {
        { "default", &defaultMode },
        { "append", &append },
        { "shift", &shift },
        { "flussonic", &flussonic },
        { "flussonic-hls", &flussonic },
        { "flussonic-ts", &flussonic },
        { "fs", &flussonic },
        { "xc", &xc },
    } };
    const QByteArrayView trimmed = M3uText::trimmedView(value);
    for (const auto& [spelling, mode] : spellings) {
        if (spellsAscii(trimmed, spelling))
            return *mode;
    }
    return none;
}

QStringList guideUrls(std::initializer_list<QByteArrayView> values)
{
    QStringList urls;
    QSet<QString> seen;
    for (const QByteArrayView value : values) {
        const QString text = M3uText::textOf(value);
        for (const QStringView piece : QStringView(text).split(u',')) {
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
qint32 timeshiftDays(QByteArrayView timeshift)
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
        return catchupMode("shift");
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
bool sharesName(QByteArrayView trimmedName, QByteArrayView name)
{
    return trimmedName == name && !name.isNull();
}

QString guideNameOf(QByteArrayView stated, QByteArrayView name, const QString& channelName, M3uText::TextArena& texts)
{
    const QByteArrayView trimmed = M3uText::trimmedView(stated);
    if (sharesName(trimmed, name))
        return channelName.size() <= maxHeaderValueLength ? channelName : QString();
    return boundedText(trimmed, texts);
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
    M3uText::TextArena texts;
    fill(playlistDefaults, QByteArrayView(), defaults, texts);
}

QString ChannelFields::catchupSourceOf(QByteArrayView stated)
{
    if (lastSource.isNull() || stated != lastSource) {
        lastSource = stated;
        lastSourceValue = addressText(stated);
    }
    return lastSourceValue;
}

void ChannelFields::fill(const Statements& entry, QByteArrayView name, MediaItem& item, M3uText::TextArena& texts)
{
    item.radio = entry.radio.isNull() ? defaults.radio : isTrue(entry.radio);
    setText(item.guideId, entry.tvgId.isNull() ? defaults.guideId : boundedText(entry.tvgId, texts));
    setText(item.guideName,
        entry.tvgName.isNull() ? defaults.guideName : guideNameOf(entry.tvgName, name, item.name, texts));
    item.guideShiftHours = entry.tvgShift.isNull() ? defaults.guideShiftHours : hours(entry.tvgShift);
    setText(item.catchupMode, statedMode(entry).value_or(defaults.catchupMode));
    item.catchupDays = statedDays(entry).value_or(defaults.catchupDays);
    setText(item.catchupSource,
        entry.catchupSource.isNull() ? defaults.catchupSource : catchupSourceOf(entry.catchupSource));
    item.catchupCorrectionHours
        = entry.catchupCorrection.isNull() ? defaults.catchupCorrectionHours : hours(entry.catchupCorrection);
}

} // namespace M3uAttributes
