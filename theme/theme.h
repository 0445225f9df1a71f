#pragma once

class QApplication;

// The program's one dark look: the Fusion style, a dark palette and an application-wide style
// sheet. Applied once, after the application object exists and before any window.
namespace Theme {
void apply(QApplication& app);
}
