/*
 * Tells whether a child widget is shown, fills its parent's rectangle and is topmost at the centre
 * point.
 */
#include "widgettesting.h"

#include <QWidget>

namespace WidgetTesting {

bool coversWhole(QWidget* cover, QWidget* area)
{
    if (cover->isHidden())
        return false;
    const QRect whole(QPoint(0, 0), area->size());
    if (cover->geometry() != whole)
        return false;
    QWidget* top = area->childAt(whole.center());
    // A child of `cover` found at the centre counts as well.
    return top == cover || cover->isAncestorOf(top);
}

} // namespace WidgetTesting
