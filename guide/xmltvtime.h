#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// Seconds since 1970-01-01 00:00 UTC of a civil date and time in UTC.
qint64 utcEpochSeconds(int year, int month, int day, int hour, int minute, int second);

// An XMLTV time: YYYYMMDDhhmmss, or shortened to YYYYMMDDhhmm, YYYYMMDDhh or YYYYMMDD, then an
// optional offset +hhmm or -hhmm (a space before it allowed). Without an offset the time is UTC.
// Empty when the text is no such time.
std::optional<qint64> parseXmltvTime(QByteArrayView text);
