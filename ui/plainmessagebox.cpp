/*
 * Shows a blocking warning box with rich text detection turned off.
 */
#include "ui/plainmessagebox.h"

#include <QMessageBox>

void showPlainWarning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // The default format, Qt::AutoText, would render text that looks like HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
