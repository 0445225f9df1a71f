#pragma once

#include "core/records.h"
#include "providers/m3utext.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>

// The readings of the playlist attributes that describe a channel's guide and archive, from the
// value as written between the quotes (UTF-8, as the playlist came). Every reading has a default
// that stands for "not usable".
namespace M3uAttributes {

// An archive longer than this is taken for this long.
constexpr qint32 maxCatchupDays = 365;
// A shift or correction beyond a day is no time zone's and reads as none.
constexpr double maxShiftHours = 24.0;
// The guide addresses kept of one playlist.
constexpr qsizetype maxGuideUrls = 200;

// radio="true", in any letter case.
bool isTrue(QByteArrayView value);
// Trimmed; empty when longer than a header value may be. Made in `texts`.
QString boundedText(QByteArrayView value, M3uText::TextArena& texts);
// Trimmed; empty when it could not be sent as a header value (too long, control characters),
// since it becomes part of an address.
QString addressText(QByteArrayView value);
// A decimal number of hours, 0 when there is none or it lies beyond maxShiftHours either way.
double hours(QByteArrayView value);
// The whole days of a non-negative number, at most maxCatchupDays; 0 when there is none.
qint32 days(QByteArrayView value);
// "default", "append", "shift", "flussonic" (for all its spellings) or "xc"; empty for any other
// value. Shared strings, so that a playlist holds each mode once.
const QString& catchupMode(QByteArrayView value);
// The comma-separated http(s) addresses of the given values in order, trimmed, each once, at most
// maxGuideUrls of them.
QStringList guideUrls(std::initializer_list<QByteArrayView> values);

// The values of the guide and archive attributes of one line, as written; null when the line does
// not state the attribute.
struct Statements {
    QByteArrayView radio;
    QByteArrayView tvgId;
    QByteArrayView tvgName;
    QByteArrayView tvgShift;
    QByteArrayView catchup;
    QByteArrayView catchupType;
    QByteArrayView catchupDays;
    QByteArrayView tvgRec;
    QByteArrayView timeshift;
    QByteArrayView catchupSource;
    QByteArrayView catchupCorrection;
};

// Fills the guide and archive fields of a playlist's records. What an entry states wins over the
// playlist's defaults from its #EXTM3U line, a stated empty or unusable value included.
class ChannelFields {
public:
    explicit ChannelFields(const Statements& playlistDefaults);

    // `item` is a new record with its name, written as `name`; a tvg-name of the same text shares
    // the record's string. The other texts are made in `texts`.
    void fill(const Statements& entry, QByteArrayView name, MediaItem& item, M3uText::TextArena& texts);

private:
    QString catchupSourceOf(QByteArrayView stated);

    // Only the guide and archive fields are used.
    MediaItem defaults;
    // Entries repeat one archive template: a value like the previous one is the previous string.
    QByteArrayView lastSource;
    QString lastSourceValue;
};

} // namespace M3uAttributes
