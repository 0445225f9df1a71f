/*
 * Shows one day of the guide around a grid, and decides what a click on a programme asks for.
 * Navigation goes through showDay, which limits the day, gives the grid its range and time, and
 * updates the label and buttons. A click fills the description, then requests playback or the
 * archive depending on the programme's times.
 */
#include "ui/guidewindow.h"

#include "ui/guidegrid.h"
#include "ui/programmetext.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A week back, as far as archives reach, and two weeks ahead, as far as guides do.
constexpr int earliestDay = -7;
constexpr int latestDay = 14;
constexpr qint64 leadBeforeNowSeconds = 1800;
constexpr int descriptionLines = 6;
constexpr QSize windowSize(1000, 640);

QDate today()
{
    return QDate::currentDate();
}

qint64 startOfDay(const QDate& day)
{
    // Midnight in local time, as UTC epoch seconds.
    return day.startOfDay().toSecsSinceEpoch();
}

} // namespace

GuideWindow::GuideWindow(GuideStore* store, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Guide"));
    resize(windowSize);
    auto* layout = new QVBoxLayout(this);
    auto* navigation = new QHBoxLayout;
    previousButton = new QPushButton(tr("< Previous Day"), this);
    auto* nowButton = new QPushButton(tr("Now"), this);
    nextButton = new QPushButton(tr("Next Day >"), this);
    dayLabel = new QLabel(this);
    dayLabel->setTextFormat(Qt::PlainText);
    navigation->addWidget(previousButton);
    navigation->addWidget(nowButton);
    navigation->addWidget(nextButton);
    navigation->addWidget(dayLabel, 1);
    layout->addLayout(navigation);

    guideGrid = new GuideGrid(store, this);
    layout->addWidget(guideGrid, 1);
    descriptionView = new QPlainTextEdit(this);
    descriptionView->setReadOnly(true);
    descriptionView->setFixedHeight(descriptionView->fontMetrics().lineSpacing() * descriptionLines);
    layout->addWidget(descriptionView);

    connect(previousButton, &QPushButton::clicked, this, [this] { showDay(dayOffset - 1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { showDay(dayOffset + 1); });
    connect(nowButton, &QPushButton::clicked, this, &GuideWindow::showNow);
    connect(guideGrid, &GuideGrid::programmeClicked, this, &GuideWindow::onProgrammeClicked);
    // Uses the grid, label, buttons and description, so it must follow their creation.
    showDay(0);
}

void GuideWindow::showChannels(const QString& sourceName, const QList<MediaItem>& channels)
{
    guideGrid->setChannels(sourceName, channels);
    descriptionView->clear();
}

void GuideWindow::showNow()
{
    showDay(0);
    // The position counts from the range's start, so showDay must set today's range first. Just
    // after midnight the target lies before the range, and the grid stays at its left end.
    guideGrid->scrollToTime(QDateTime::currentSecsSinceEpoch() - leadBeforeNowSeconds);
}

void GuideWindow::showDay(int offsetFromToday)
{
    // Offsets beyond the limits are pulled back: 20 shows day 14, with the next button disabled.
    dayOffset = qBound(earliestDay, offsetFromToday, latestDay);
    const QDate day = today().addDays(dayOffset);
    // The end is the next day's own midnight, not 86400 seconds later, so days of 23 or 25 hours
    // at a clock change fit exactly.
    guideGrid->setRange(startOfDay(day), startOfDay(day.addDays(1)));
    guideGrid->setNow(QDateTime::currentSecsSinceEpoch());
    dayLabel->setText(QLocale().toString(day, QLocale::LongFormat));
    previousButton->setEnabled(dayOffset > earliestDay);
    nextButton->setEnabled(dayOffset < latestDay);
    descriptionView->clear();
}

void GuideWindow::refresh()
{
    // Repaints from the store, but keeps the day, even past midnight.
    guideGrid->setNow(QDateTime::currentSecsSinceEpoch());
}

QString GuideWindow::description() const
{
    return descriptionView->toPlainText();
}

void GuideWindow::onProgrammeClicked(int row, const GuideProgramme& programme)
{
    descriptionView->setPlainText(ProgrammeText::details(programme));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A programme yet to start matches neither branch and only shows its description.
    if (programme.start <= now && now < programme.stop)
        Q_EMIT playRequested(guideGrid->channels().at(row));
    else if (programme.stop <= now)
        Q_EMIT archiveRequested(guideGrid->channels().at(row), programme);
}
