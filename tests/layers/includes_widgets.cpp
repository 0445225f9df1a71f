// Compiled against each layer's include path by the layer checks: it must fail in the layers that
// have no business with widgets, and build in the window's.
#include <QWidget>

QWidget* makeWidget()
{
    return new QWidget;
}
