#pragma once

class QWidget;

namespace WidgetTesting {

// Whether `cover`, a child of `area`, is up over the whole of it, above everything else in it.
bool coversWhole(QWidget* cover, QWidget* area);

} // namespace WidgetTesting
