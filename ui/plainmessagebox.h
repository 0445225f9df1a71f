#pragma once

class QString;
class QWidget;

// A modal warning whose text is shown as it is: the texts of boxes that repeat what a server or a
// playlist said (an error message, an address) must never render as rich text.
void showPlainWarning(QWidget* parent, const QString& title, const QString& text);
