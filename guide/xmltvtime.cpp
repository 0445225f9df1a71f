/*
 * Converts XMLTV time stamps to UTC epoch seconds. The text is split into a leading run of digits,
 * whose length decides which fields are present, and an optional zone. The fields are checked
 * against the calendar before the day arithmetic, which itself checks nothing, and the zone offset
 * is subtracted last. A malformed part makes the whole result empty.
 */
#include "guide/xmltvtime.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of `count` digits at `at`, or -1 when one of them is not a digit.
int digitsAt(QByteArrayView text, qsizetype at, int count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Needs a month from 1 to 12, as it indexes the table directly.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The offset east of UTC in seconds of "+hhmm", "-hhmm" or "+hh:mm"; empty when malformed.
std::optional<int> offsetSeconds(QByteArrayView text)
{
    if (text.isEmpty() || (text[0] != '+' && text[0] != '-'))
        return std::nullopt;
    const int hours = digitsAt(text, 1, 2);
    // The colon moves the minutes by one: "+05:30" reads them at 4, "+0530" at 3, and both give
    // 19800. The later length test refuses anything trailing.
    const qsizetype minutesAt = text.size() > 3 && text[3] == ':' ? 4 : 3;
    const int minutes = digitsAt(text, minutesAt, 2);
    if (hours < 0 || minutes < 0 || minutesAt + 2 != text.size() || hours > 23 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

} // namespace

qint64 utcEpochSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // Days from the civil date (proleptic Gregorian), counted in 400-year eras from 0000-03-01.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For that date
    // y is 1969, era 4 and dayOfEra 135080, so 584388 + 135080 - 719468 is 0.
    const qint64 days = qint64 { era } * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<qint64> parseXmltvTime(QByteArrayView text)
{
    text = text.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && isDigit(text[digits]))
        ++digits;
    // An odd or in-between length would leave a field half given, so it is refused rather than
    // padded.
    if (digits != 8 && digits != 10 && digits != 12 && digits != 14)
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 4, 2);
    const int day = digitsAt(text, 6, 2);
    const int hour = digits >= 10 ? digitsAt(text, 8, 2) : 0;
    const int minute = digits >= 12 ? digitsAt(text, 10, 2) : 0;
    const int second = digits >= 14 ? digitsAt(text, 12, 2) : 0;
    // The month is tested before daysInMonth() uses it. Second 60 is let through for leap seconds
    // and runs into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    int offset = 0;
    const QByteArrayView rest = text.sliced(digits).trimmed();
    if (!rest.isEmpty() && rest != "Z") {
        const std::optional<int> parsed = offsetSeconds(rest);
        if (!parsed)
            return std::nullopt;
        offset = *parsed;
    }
    // Local time is ahead of UTC by the offset, hence the minus: "20240229203000 +0100" is 19:30
    // UTC, 1709235000.
    return utcEpochSeconds(year, month, day, hour, minute, second) - offset;
}
