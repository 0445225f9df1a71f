/*
 * Gives the whole application its look in three layers: a widget style, a palette and a style
 * sheet. The palette and the sheet are private to this file, and apply() is the only way in.
 * Several colours are written in both, once as QColor bytes and once as hex text, with nothing
 * tying them together, so a change to one has to be repeated by hand in the other.
 */
#include "theme/theme.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace {

// Roles that are not set here keep the values of a default-constructed palette.
QPalette darkPalette()
{
    // The same colour as #1e2026 in the style sheet, byte for byte: 0x1e, 0x20, 0x26. The text,
    // raised, accent and muted colours below also recur there.
    const QColor window(0x1e, 0x20, 0x26);
    const QColor text(0xe2, 0xe4, 0xe9);
    const QColor base(0x26, 0x28, 0x30);
    const QColor raised(0x2e, 0x30, 0x3a);
    const QColor accent(0x3b, 0x82, 0xf6);
    const QColor muted(0x94, 0x98, 0xa3);

    // The order matters: the last two rows override the all-groups colours for disabled widgets.
    QPalette palette;
    // QPalette::All writes the active, inactive and disabled groups at once, so a window that
    // loses focus keeps its colours.
    palette.setColor(QPalette::All, QPalette::Window, window);
    palette.setColor(QPalette::All, QPalette::WindowText, text);
    palette.setColor(QPalette::All, QPalette::Base, base);
    palette.setColor(QPalette::All, QPalette::AlternateBase, raised);
    palette.setColor(QPalette::All, QPalette::ToolTipBase, raised);
    palette.setColor(QPalette::All, QPalette::ToolTipText, text);
    palette.setColor(QPalette::All, QPalette::Text, text);
    palette.setColor(QPalette::All, QPalette::Button, raised);
    palette.setColor(QPalette::All, QPalette::ButtonText, text);
    palette.setColor(QPalette::All, QPalette::BrightText, QColor(Qt::red));
    palette.setColor(QPalette::All, QPalette::Link, accent);
    palette.setColor(QPalette::All, QPalette::Highlight, accent);
    palette.setColor(QPalette::All, QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::All, QPalette::PlaceholderText, muted);
    // These reach only widgets whose text colour the style sheet leaves alone. A disabled push
    // button, for one, takes #6b6f7a from its own rule.
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    return palette;
}

// Among rules of equal weight the later one wins, so the order counts: a pressed button is usually
// hovered too, and :pressed shows only because it follows :hover. The names after # are object
// names; a widget whose object name no longer matches loses the special look without any error.
// Round shapes come from a radius of half the size, such as 7px on the 14px slider handle, so
// change both together. The zero-sized add-line and sub-line rules remove the scroll bars' arrow
// buttons.
const char* const styleSheet = R"(
QWidget { font-size: 13px; }
QMainWindow, QDialog { background-color: #1e2026; }
QLabel { color: #e2e4e9; }
QLabel#mutedLabel { color: #9498a3; }
QPushButton { background-color: #2e303a; color: #e2e4e9; border: 1px solid #3a3d49; border-radius: 6px; padding: 6px 14px; }
QPushButton:hover { background-color: #383b47; border-color: #4a4e5c; }
QPushButton:pressed { background-color: #26282f; }
QPushButton:disabled { color: #6b6f7a; background-color: #26282f; }
QPushButton#accentButton { background-color: #3b82f6; border-color: #3b82f6; color: white; font-weight: 600; }
QPushButton#accentButton:hover { background-color: #5b93f7; }
QPushButton#accentButton:pressed { background-color: #2f6bd1; }
QLineEdit, QComboBox, QPlainTextEdit { background-color: #262832; color: #e2e4e9; border: 1px solid #3a3d49; border-radius: 6px; padding: 5px 8px; selection-background-color: #3b82f6; }
QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus { border: 1px solid #3b82f6; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background-color: #262832; color: #e2e4e9; border: 1px solid #3a3d49; selection-background-color: #3b82f6; outline: none; }
QTabWidget::pane { border: 1px solid #33353f; border-radius: 8px; top: -1px; background-color: #23252d; }
QTabBar::tab { background-color: transparent; color: #9498a3; padding: 8px 18px; margin-right: 2px; border-top-left-radius: 6px; border-top-right-radius: 6px; }
QTabBar::tab:selected { color: #e2e4e9; background-color: #23252d; border-bottom: 2px solid #3b82f6; }
QTabBar::tab:hover:!selected { color: #e2e4e9; background-color: #2a2c35; }
QListWidget, QTableWidget { background-color: #23252d; color: #e2e4e9; border: 1px solid #33353f; border-radius: 8px; outline: none; gridline-color: #33353f; alternate-background-color: #262832; }
QListWidget::item { padding: 8px 10px; border-radius: 6px; }
QListWidget::item:hover { background-color: #2a2c35; }
QListWidget::item:selected { background-color: #3b82f6; color: white; }
QTableWidget::item { padding: 4px 6px; }
QTableWidget::item:selected { background-color: #3b82f6; color: white; }
QHeaderView::section { background-color: #262832; color: #9498a3; border: none; border-bottom: 1px solid #33353f; padding: 6px 8px; }
QSlider::groove:horizontal { height: 4px; background: #33353f; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #3b82f6; border-radius: 2px; }
QSlider::handle:horizontal { background: #e2e4e9; width: 14px; height: 14px; margin: -6px 0; border-radius: 7px; }
QSlider::handle:horizontal:hover { background: #ffffff; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: #3a3d49; border-radius: 5px; min-height: 24px; }
QScrollBar::handle:vertical:hover { background: #4a4e5c; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:horizontal { background: #3a3d49; border-radius: 5px; min-width: 24px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
)";

} // namespace

namespace Theme {

void apply(QApplication& app)
{
    // The style comes first because switching styles can reset the application palette, which
    // would undo the next line. Fusion draws its controls from the palette on each platform, where
    // a native style may ignore it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(darkPalette());
    // Goes on top of the other two layers: where a rule sets a colour, it wins over the palette.
    // fromLatin1() turns each byte into one character, so the sheet has to stay plain ASCII; a
    // UTF-8 character in it would come out garbled.
    app.setStyleSheet(QString::fromLatin1(styleSheet));
}

} // namespace Theme
