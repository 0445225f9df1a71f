#pragma once

#include "core/records.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <initializer_list>

// The readings of the playlist attributes that describe a channel's guide and archive, from the
// value as written between the quotes. Every reading has a default that stands for "not usable".
namespace M3uAttributes {

// An archive longer than this is taken for this long.
constexpr qint32 maxCatchupDays = 365;
// A shift or correction beyond a day is no time zone's and reads as none.
constexpr double maxShiftHours = 24.0;
// The guide addresses kept of one playlist.
constexpr qsizetype maxGuideUrls = 200;

// radio="true", in any letter case.
bool isTrue(QStringView value);
// Trimmed; empty when longer than a header value may be.
QString boundedText(QStringView value);
// Trimmed; empty when it could not be sent as a header value (too long, control characters),
// since it becomes part of an address.
QString addressText(QStringView value);
// A decimal number of hours, 0 when there is none or it lies beyond maxShiftHours either way.
double hours(QStringView value);
// The whole days of a non-negative number, at most maxCatchupDays; 0 when there is none.
qint32 days(QStringView value);
// "default", "append", "shift", "flussonic" (for all its spellings) or "xc"; empty for any other
// value. Shared strings, so that a playlist holds each mode once.
const QString& catchupMode(QStringView value);
// The comma-separated http(s) addresses of the given values in order, trimmed, each once, at most
// maxGuideUrls of them.
QStringList guideUrls(std::initializer_list<QStringView> values);

// The values of the guide and archive attributes of one line, as written; null when the line does
// not state the attribute.
struct Statements {
    QStringView radio;
    QStringView tvgId;
    QStringView tvgName;
    QStringView tvgShift;
    QStringView catchup;
    QStringView catchupType;
    QStringView catchupDays;
    QStringView tvgRec;
    QStringView timeshift;
    QStringView catchupSource;
    QStringView catchupCorrection;
};

// Fills the guide and archive fields of a playlist's records. What an entry states wins over the
// playlist's defaults from its #EXTM3U line, a stated empty or unusable value included.
class ChannelFields {
public:
    explicit ChannelFields(const Statements& playlistDefaults);

    // `item` is a new record with its name, which a tvg-name of the same text shares.
    void fill(const Statements& entry, MediaItem& item);

private:
    QString catchupSourceOf(QStringView stated);

    // Only the guide and archive fields are used.
    MediaItem defaults;
    // Entries repeat one archive template: a value like the previous one is the previous string.
    QStringView lastSource;
    QString lastSourceValue;
};

} // namespace M3uAttributes
