/*
 * Turns a press, move and release on a view's viewport into one rowMoved signal. The press records
 * the row, a move of at least the drag distance marks a drag, and the release compares the two
 * rows and clears both marks for the next gesture.
 */
#include "ui/rowdragreorder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

#include <utility>

RowDragReorder::RowDragReorder(QAbstractItemView* view, std::function<bool()> allowed)
    : QObject(view)
    , view(view)
    , viewport(view->viewport())
    , allowed(std::move(allowed))
{
    viewport->installEventFilter(this);
}

bool RowDragReorder::eventFilter(QObject* watched, QEvent* event)
{
    // Compared, not asked of the view: the viewport still has events to deliver while the view is
    // half destroyed.
    if (watched != viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        dragging = false;
        // Other buttons, a refused press and empty space, where indexAt() gives an invalid index,
        // all yield -1, which no later step takes for a drag.
        pressedRow
            = press->button() == Qt::LeftButton && allowed() ? view->indexAt(press->position().toPoint()).row() : -1;
        pressedAt = press->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // Once set, dragging stays true even if the pointer comes back near pressedAt.
        if (pressedRow >= 0 && (move->buttons() & Qt::LeftButton)
            && (move->position().toPoint() - pressedAt).manhattanLength() >= QApplication::startDragDistance())
            dragging = true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* release = static_cast<QMouseEvent*>(event);
        const int target = view->indexAt(release->position().toPoint()).row();
        const int from = std::exchange(pressedRow, -1);
        if (std::exchange(dragging, false) && from >= 0 && target >= 0 && target != from)
            QMetaObject::invokeMethod(
                this, [this, from, target] { Q_EMIT rowMoved(from, target); }, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}
