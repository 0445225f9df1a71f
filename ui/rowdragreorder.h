#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QAbstractItemView;

// Reorders the rows of an item view: one dragged with the left button and dropped on another
// moves there, while `allowed` says so. It only watches: the view gets every event as it is, and
// a press released on another row is no click to it.
class RowDragReorder : public QObject {
    Q_OBJECT

public:
    RowDragReorder(QAbstractItemView* view, std::function<bool()> allowed);

Q_SIGNALS:
    // Queued: the view is done with the release before anything refills it.
    void rowMoved(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view = nullptr;
    QObject* viewport = nullptr;
    std::function<bool()> allowed;
    int pressedRow = -1;
    QPoint pressedAt;
    bool dragging = false;
};
