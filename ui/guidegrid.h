#pragma once

#include "core/records.h"
#include "guide/guidetypes.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QString>

#include <optional>

class GuideStore;

// The guide's grid: channels down the side, time across, one column per half hour. Painted from
// the store for the rows and hours in view only, so a category of any size costs the same.
class GuideGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    GuideGrid(GuideStore* store, QWidget* parent);

    void setChannels(const QString& sourceName, const QList<MediaItem>& channels);
    const QList<MediaItem>& channels() const { return shownChannels; }
    // The hours shown, UTC epoch seconds; the marks fall every half hour from `fromUtc`.
    void setRange(qint64 fromUtc, qint64 toUtc);
    void setNow(qint64 nowUtc);
    // Brings `timeUtc` to the left edge of the programmes.
    void scrollToTime(qint64 timeUtc);
    // Where the programme of `row` at `timeUtc` is drawn, in viewport coordinates.
    QPoint pointAt(int row, qint64 timeUtc) const;

    struct Hit {
        int row = -1;
        GuideProgramme programme;
    };
    std::optional<Hit> programmeAt(const QPoint& viewportPoint);

Q_SIGNALS:
    void programmeClicked(int row, const GuideProgramme& programme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void updateScrollBars();
    qint64 timeAtX(int x) const;
    int xOfTime(qint64 timeUtc) const;
    int rowTop(int row) const;
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    void paintProgrammes(QPainter& painter, int row, qint64 fromUtc, qint64 toUtc);
    void paintArchiveMark(QPainter& painter, const QRect& cell);
    void paintNames(QPainter& painter);
    void paintTimeHeader(QPainter& painter, qint64 fromUtc, qint64 toUtc);
    void paintNowLine(QPainter& painter);
    void drawCellText(QPainter& painter, const QRect& rect, const QString& text);

    GuideStore* store = nullptr;
    QString sourceName;
    QList<MediaItem> shownChannels;
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    qint64 now = 0;
    std::optional<Hit> selection;
    QHash<QString, QStaticText> laidOutTexts;
};
