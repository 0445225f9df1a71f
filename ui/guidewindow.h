#pragma once

#include "core/records.h"
#include "guide/guidetypes.h"

#include <QList>
#include <QWidget>

class GuideGrid;
class GuideStore;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Guide" window: one day of the grid at a time, with day navigation and the description of
// the programme last clicked. A programme that runs now asks for its channel to be played.
class GuideWindow : public QWidget {
    Q_OBJECT

public:
    GuideWindow(GuideStore* store, QWidget* parent);

    void showChannels(const QString& sourceName, const QList<MediaItem>& channels);
    // Today, scrolled to the current time.
    void showNow();
    void showDay(int offsetFromToday);
    int shownDay() const { return dayOffset; }
    // The stored guide or the clock moved on: the grid is painted anew.
    void refresh();

    GuideGrid* grid() const { return guideGrid; }
    QString description() const;

Q_SIGNALS:
    void playRequested(const MediaItem& channel);
    // A programme that has ended; whether the archive holds it is the receiver's to say.
    void archiveRequested(const MediaItem& channel, const GuideProgramme& programme);

private:
    void onProgrammeClicked(int row, const GuideProgramme& programme);

    GuideGrid* guideGrid = nullptr;
    QLabel* dayLabel = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPlainTextEdit* descriptionView = nullptr;
    int dayOffset = 0;
};
