/*
 * Builds display strings for guide programmes from times in seconds since the epoch: clock()
 * formats one, span() joins two of them, and the lines and details() add title, day and
 * description.
 */
#include "ui/programmetext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace ProgrammeText {

QString clock(qint64 utc)
{
    return QDateTime::fromSecsSinceEpoch(utc).toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString span(const GuideProgramme& programme)
{
    return clock(programme.start) + QChar(0x2013) + clock(programme.stop);
}

QString nowLine(const GuideProgramme& programme)
{
    // Both values go into one arg() call, so a title containing %2 is not itself filled in.
    return QCoreApplication::translate("ProgrammeText", "Now: %1 (%2)").arg(programme.title, span(programme));
}

QString nextLine(const GuideProgramme& programme)
{
    return QCoreApplication::translate("ProgrammeText", "Next: %1 (%2)").arg(programme.title, clock(programme.start));
}

QString details(const GuideProgramme& programme)
{
    // Only the start's day is shown, also for 23:30–00:30.
    const QDate day = QDateTime::fromSecsSinceEpoch(programme.start).toLocalTime().date();
    const QString when = QLocale().toString(day, QLocale::ShortFormat) + QLatin1Char(' ') + span(programme);
    QString text = programme.title + QLatin1Char('\n') + when;
    if (!programme.description.isEmpty())
        text += QStringLiteral("\n\n") + programme.description;
    return text;
}

} // namespace ProgrammeText
