/*
 * Draws a guide as rows of channels against time, and turns clicks back into programmes. Drawing
 * and hit testing share one mapping: xOfTime and timeAtX convert between seconds and viewport
 * pixels, rowTop between rows and pixels, each taking the scroll bars into account. The setters
 * change the channels, the range or the current time and schedule a repaint; the paint then reads
 * from the store just the programmes of the visible rows and hours. The scroll ranges depend on
 * the channels, the time range and the viewport size, so a change to one of these must be followed
 * by updateScrollBars.
 */
#include "ui/guidegrid.h"

#include "guide/guidestore.h"
#include "providers/catchupaddress.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>

namespace {

constexpr int rowHeight = 36;
constexpr int headerHeight = 24;
constexpr int nameWidth = 180;
// 1800 seconds over 120 pixels: one pixel stands for 15 seconds.
constexpr int pixelsPerHalfHour = 120;
constexpr qint64 halfHourSeconds = 1800;
constexpr int textMargin = 4;
constexpr int nowLineWidth = 2;
constexpr int archiveMarkSize = 8;
// Titles of a few days of a large category.
constexpr qsizetype maxLaidOutTexts = 4096;

QRect textRect(const QRect& cell)
{
    return cell.adjusted(textMargin, 0, -textMargin, 0);
}

} // namespace

GuideGrid::GuideGrid(GuideStore* store, QWidget* parent)
    : QAbstractScrollArea(parent)
    , store(store)
{
    horizontalScrollBar()->setSingleStep(pixelsPerHalfHour / 4);
    verticalScrollBar()->setSingleStep(rowHeight);
}

void GuideGrid::setChannels(const QString& name, const QList<MediaItem>& channels)
{
    sourceName = name;
    shownChannels = channels;
    // The selection holds a row number, which would point at another channel in the new list.
    selection.reset();
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void GuideGrid::setRange(qint64 fromUtc, qint64 toUtc)
{
    rangeStart = fromUtc;
    // A reversed range becomes an empty one, so the content width is never negative.
    rangeEnd = qMax(fromUtc, toUtc);
    selection.reset();
    updateScrollBars();
    viewport()->update();
}

void GuideGrid::setNow(qint64 nowUtc)
{
    now = nowUtc;
    viewport()->update();
}

void GuideGrid::scrollToTime(qint64 timeUtc)
{
    // Adding the scroll value back cancels the one inside xOfTime, which leaves the distance from
    // the range's start: ten hours in gives 36000 * 120 / 1800 = 2400. The scroll bar limits
    // values outside its range.
    horizontalScrollBar()->setValue(xOfTime(timeUtc) - nameWidth + horizontalScrollBar()->value());
}

QPoint GuideGrid::pointAt(int row, qint64 timeUtc) const
{
    return { xOfTime(timeUtc), rowTop(row) + rowHeight / 2 };
}

int GuideGrid::rowTop(int row) const
{
    // A row partly scrolled away starts above the header's lower edge: row 1 at scroll value 50
    // has its top at 24 + 36 - 50 = 10. The callers clip what would cover the header.
    return headerHeight + row * rowHeight - verticalScrollBar()->value();
}

std::optional<GuideGrid::Hit> GuideGrid::programmeAt(const QPoint& point)
{
    // Names and header lie over the scrolled content, so a point on them must not hit a programme
    // beneath.
    if (point.x() < nameWidth || point.y() < headerHeight || store == nullptr)
        return std::nullopt;
    const int row = (point.y() - headerHeight + verticalScrollBar()->value()) / rowHeight;
    if (row < 0 || row >= shownChannels.size())
        return std::nullopt;
    const qint64 time = timeAtX(point.x());
    // A window of one second asks for what is on at that instant; a gap in the guide gives no hit.
    const QList<GuideProgramme> found = store->programmes(sourceName, shownChannels.at(row).id, time, time + 1);
    if (found.isEmpty())
        return std::nullopt;
    return Hit { row, found.first() };
}

void GuideGrid::updateScrollBars()
{
    // A day of 86400 seconds is 5760 pixels wide; with 820 pixels of room beside the names, the
    // scroll bar ends at 4940.
    const int contentWidth = int((rangeEnd - rangeStart) * pixelsPerHalfHour / halfHourSeconds);
    const int contentHeight = int(shownChannels.size()) * rowHeight;
    const int gridWidth = qMax(0, viewport()->width() - nameWidth);
    const int gridHeight = qMax(0, viewport()->height() - headerHeight);
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth - gridWidth));
    horizontalScrollBar()->setPageStep(gridWidth);
    verticalScrollBar()->setRange(0, qMax(0, contentHeight - gridHeight));
    verticalScrollBar()->setPageStep(gridHeight);
}

qint64 GuideGrid::timeAtX(int x) const
{
    // The inverse of xOfTime: at scroll value 0, x = 540 is 360 pixels into the grid, so 5400
    // seconds after the start.
    return rangeStart + qint64(x - nameWidth + horizontalScrollBar()->value()) * halfHourSeconds / pixelsPerHalfHour;
}

int GuideGrid::xOfTime(qint64 timeUtc) const
{
    return nameWidth - horizontalScrollBar()->value()
        + int((timeUtc - rangeStart) * pixelsPerHalfHour / halfHourSeconds);
}

int GuideGrid::firstVisibleRow() const
{
    return verticalScrollBar()->value() / rowHeight;
}

int GuideGrid::lastVisibleRow() const
{
    const int last = (verticalScrollBar()->value() + viewport()->height() - headerHeight) / rowHeight;
    // Without channels this is -1, below the first row 0, so the paint loops do not run.
    return qMin(last, int(shownChannels.size()) - 1);
}

void GuideGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    const qint64 from = qMax(rangeStart, timeAtX(nameWidth));
    // The extra second keeps the instant at the right edge inside the range, whose end is
    // exclusive.
    const qint64 to = qMin(rangeEnd, timeAtX(viewport()->width()) + 1);
    painter.save();
    // Cells scrolled partly out of view would otherwise be painted over the names and the header.
    painter.setClipRect(QRect(nameWidth, headerHeight, viewport()->width(), viewport()->height()));
    for (int row = firstVisibleRow(); row <= lastVisibleRow(); ++row)
        paintProgrammes(painter, row, from, to);
    painter.restore();
    paintNames(painter);
    paintTimeHeader(painter, from, to);
    // Last, so that no mark hides it.
    paintNowLine(painter);
}

void GuideGrid::paintProgrammes(QPainter& painter, int row, qint64 fromUtc, qint64 toUtc)
{
    if (store == nullptr || fromUtc >= toUtc)
        return;
    const QString& itemId = shownChannels.at(row).id;
    const QList<GuideProgramme> programmes = store->programmes(sourceName, itemId, fromUtc, toUtc);
    const int top = rowTop(row);
    for (const GuideProgramme& programme : programmes) {
        // A programme that began before the visible hours is cut at the name column, so its title
        // starts in view. One pixel further left, its border falls outside the clip.
        const int left = qMax(xOfTime(programme.start), nameWidth - 1);
        const QRect cell(left, top, xOfTime(programme.stop) - left, rowHeight);
        const bool selected = selection && selection->row == row && selection->programme.start == programme.start;
        // The stop time is exclusive, so of two programmes back to back only the later one runs at
        // the moment they meet.
        const bool running = programme.start <= now && now < programme.stop;
        painter.fillRect(
            cell, selected ? palette().highlight() : (running ? palette().alternateBase() : palette().button()));
        painter.setPen(palette().color(QPalette::Mid));
        // A one-pixel outline reaches a pixel beyond its rectangle to the right and below;
        // shrinking it keeps it inside the cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        if (programme.stop <= now && archiveHolds(shownChannels.at(row), programme.start, now))
            paintArchiveMark(painter, cell);
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
        drawCellText(painter, textRect(cell), programme.title);
    }
}

// A small triangle in the top left corner: the programme plays from the archive.
void GuideGrid::paintArchiveMark(QPainter& painter, const QRect& cell)
{
    const QPoint corner = cell.topLeft() + QPoint(1, 1);
    const QPolygon mark({ corner, corner + QPoint(archiveMarkSize, 0), corner + QPoint(0, archiveMarkSize) });
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Link));
    painter.drawPolygon(mark);
    painter.restore();
}

// Text laid out once and kept, then clipped to its cell: laying out every title on every paint
// would cost most of the paint.
void GuideGrid::drawCellText(QPainter& painter, const QRect& rect, const QString& text)
{
    auto found = laidOutTexts.find(text);
    if (found == laidOutTexts.end()) {
        // The whole cache is dropped when full; texts still in view are laid out again as they are
        // drawn.
        if (laidOutTexts.size() >= maxLaidOutTexts)
            laidOutTexts.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font());
        found = laidOutTexts.insert(text, laidOut);
    }
    painter.save();
    // Intersecting keeps the caller's clip in force; replacing it would let a text run over the
    // header or the names.
    painter.setClipRect(rect, Qt::IntersectClip);
    const int top = rect.top() + (rect.height() - int(found->size().height())) / 2;
    painter.drawStaticText(rect.left(), top, *found);
    painter.restore();
}

void GuideGrid::paintNames(QPainter& painter)
{
    // The fill starts at the top, so it also covers the corner left of the time header.
    painter.fillRect(QRect(0, 0, nameWidth, viewport()->height()), palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.save();
    painter.setClipRect(QRect(0, headerHeight, nameWidth, viewport()->height()));
    for (int row = firstVisibleRow(); row <= lastVisibleRow(); ++row) {
        const QRect cell(0, rowTop(row), nameWidth, rowHeight);
        drawCellText(painter, textRect(cell), shownChannels.at(row).name);
    }
    painter.restore();
}

// Marks at every half hour from the start of the range, labelled in local time.
void GuideGrid::paintTimeHeader(QPainter& painter, qint64 fromUtc, qint64 toUtc)
{
    painter.fillRect(QRect(nameWidth, 0, viewport()->width(), headerHeight), palette().window());
    painter.save();
    painter.setClipRect(QRect(nameWidth, 0, viewport()->width(), viewport()->height()));
    // Rounded down to a mark: 2700 seconds into the range, the first mark is at 1800, so a label
    // that began left of the view still shows its visible part.
    const qint64 firstMark = rangeStart + (fromUtc - rangeStart) / halfHourSeconds * halfHourSeconds;
    for (qint64 mark = firstMark; mark <= toUtc; mark += halfHourSeconds) {
        const int x = xOfTime(mark);
        painter.setPen(palette().color(QPalette::Mid));
        // The line runs the full height, over the programmes already painted, and so serves as the
        // grid's column line.
        painter.drawLine(x, 0, x, viewport()->height());
        painter.setPen(palette().color(QPalette::WindowText));
        const QString label = QDateTime::fromSecsSinceEpoch(mark).toLocalTime().toString(QStringLiteral("HH:mm"));
        painter.drawText(QRect(x + textMargin, 0, pixelsPerHalfHour, headerHeight),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
    }
    painter.restore();
}

void GuideGrid::paintNowLine(QPainter& painter)
{
    if (now < rangeStart || now >= rangeEnd)
        return;
    const int x = xOfTime(now);
    // Scrolled to the left of the visible hours, the line would cross the names.
    if (x < nameWidth)
        return;
    painter.fillRect(QRect(x - nowLineWidth / 2, headerHeight, nowLineWidth, viewport()->height()), Qt::red);
}

void GuideGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void GuideGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A click on an empty place clears the selection, repaints and emits nothing.
    selection = programmeAt(event->position().toPoint());
    viewport()->update();
    if (selection)
        Q_EMIT programmeClicked(selection->row, selection->programme);
}
