#pragma once

// What the window tests of the guide share: guides of half-hour programmes around the present,
// a fixed local time zone, and the catalog tab shown with its entries. Each test executable
// includes it once.

#include "catalogloadtesting.h"
#include "guide/guidestore.h"
#include "guidetesting.h"

#include <QDateTime>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <ctime>

namespace GuideViews {

constexpr qint64 halfHour = 1800;
// Programmes before the one that runs now, so that a shift of a few hours still finds one.
constexpr int programmesBefore = 4;

// The start of the half hour that runs now.
inline qint64 currentSlot()
{
    return QDateTime::currentSecsSinceEpoch() / halfHour * halfHour;
}

// Waits when the current half hour ends within a minute, so that a test sees one "now" throughout.
inline void waitClearOfHalfHourChange()
{
    const qint64 left = currentSlot() + halfHour - QDateTime::currentSecsSinceEpoch();
    if (left < 60)
        QTest::qWait(int(left + 1) * 1000);
}

// The local time zone of the test process: Kathmandu, five hours and three quarters ahead of UTC
// all year, so that a time shown in UTC or rounded to whole hours is wrong.
constexpr qint64 localOffsetSeconds = 5 * 3600 + 45 * 60;
inline void useKathmanduTime()
{
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
}

// "HH:mm" in the test's time zone, worked out without the time zone database.
inline QString localClock(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc + localOffsetSeconds, Qt::UTC).toString(QStringLiteral("HH:mm"));
}

inline QByteArray xmltvTime(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

// A channel with `count` half-hour programmes "<title> <n>", the first `programmesBefore` half
// hours before the current one: "<title> 4" runs now. Their descriptions read "About <title> <n>".
inline QByteArray channelGuide(const QByteArray& id, const QByteArray& displayName, const QByteArray& title, int count)
{
    QByteArray xml = "<channel id=\"" + id + "\"><display-name>" + displayName + "</display-name></channel>\n";
    const qint64 first = currentSlot() - programmesBefore * halfHour;
    for (int n = 0; n < count; ++n) {
        const qint64 start = first + n * halfHour;
        const QByteArray name = title + ' ' + QByteArray::number(n);
        xml += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + halfHour) + "\" channel=\""
            + id + "\"><title>" + name + "</title><desc>About " + name + "</desc></programme>\n";
    }
    return xml;
}

// The title of programme `n` of channelGuide, and its start.
inline QString titleOf(const QString& title, int n)
{
    return title + QLatin1Char(' ') + QString::number(n);
}
inline qint64 startOf(int n)
{
    return currentSlot() + (n - programmesBefore) * halfHour;
}

// Shows the tab's entries page with every entry, the way choosing "All Categories" does.
inline void showAllEntries(const MainWindowTestAccess& access, MainWindowTestAccess::Tab tab)
{
    access.showTab(tab);
    access.setCategoryFilter(tab, QString());
    access.filter(tab);
    access.widgets(tab).stack->setCurrentIndex(1);
}

} // namespace GuideViews
