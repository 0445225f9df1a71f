/*
 * Applies the theme to the application once and then checks it at three levels: the palette's
 * colours, the text of the style sheet, and pixels of widgets drawn with both. The pixel tests are
 * needed because palette and sheet can each colour the same widget, and only the drawn result
 * shows which one wins. The tests share the application's style, palette and sheet, so a test that
 * changes one of them has to put it back.
 */
#include "testmain.h"
#include "theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

namespace {

// The colour in the middle of the widget at its preferred size, where the middle falls on the
// text. grab() draws the widget without showing it, and the image's own size is used, so a scaled
// display doesn't shift the point.
QColor pixelAtCentre(QWidget& widget)
{
    widget.adjustSize();
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The colour four pixels in from the left at half height: past the border, away from the corners,
// and at a width of 200 still clear of a short centred text.
QColor backgroundInsideBorder(QWidget& widget)
{
    widget.resize(200, 40);
    const QImage image = widget.grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

// The sum of the differences in red, green and blue, from 0 for equal colours to 765 between black
// and white. Alpha is left out.
int colourDistance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// A run of full-block glyphs renders the text colour with no anti-aliasing in its middle.
const QString solidText = QStringLiteral("\u2588\u2588\u2588\u2588\u2588\u2588");

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot before the others, so each test starts with the theme in place.
    void initTestCase() { Theme::apply(*qApp); }

    void styleAndPalette()
    {
        // With a style sheet set, style() is the sheet's wrapper around the chosen style.
        const QString sheet = qApp->styleSheet();
        // Taking the sheet away uncovers the chosen style, so that its name can be read.
        qApp->setStyleSheet(QString());
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        // The later tests read and draw with this sheet.
        qApp->setStyleSheet(sheet);
        const QPalette palette = QApplication::palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Window), QColor(0x1e, 0x20, 0x26));
        // Read from the inactive group, to show that the colour isn't set for active windows
        // alone.
        QCOMPARE(palette.color(QPalette::Inactive, QPalette::WindowText), QColor(0xe2, 0xe4, 0xe9));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Base), QColor(0x26, 0x28, 0x30));
        QCOMPARE(palette.color(QPalette::Active, QPalette::AlternateBase), QColor(0x2e, 0x30, 0x3a));
        QCOMPARE(palette.color(QPalette::Active, QPalette::ToolTipBase), QColor(0x2e, 0x30, 0x3a));
        QCOMPARE(palette.color(QPalette::Active, QPalette::BrightText), QColor(Qt::red));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Link), QColor(0x3b, 0x82, 0xf6));
        QCOMPARE(palette.color(QPalette::Active, QPalette::Highlight), QColor(0x3b, 0x82, 0xf6));
        QCOMPARE(palette.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
        QCOMPARE(palette.color(QPalette::Active, QPalette::PlaceholderText), QColor(0x94, 0x98, 0xa3));
        // The disabled rows come last and win over the all-groups colours.
        QCOMPARE(palette.color(QPalette::Active, QPalette::Text), QColor(0xe2, 0xe4, 0xe9));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x94, 0x98, 0xa3));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x94, 0x98, 0xa3));
        // Being disabled changes the text roles checked above but leaves the window colour as it
        // is.
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Window), QColor(0x1e, 0x20, 0x26));
    }

    void styleSheetRulesInOrder()
    {
        // Capture 1 is everything between the previous closing brace and the next opening one, so
        // a comment placed before a rule in the sheet would become part of its selector.
        static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^{}]*)\})"));
        QStringList selectors;
        for (auto it = rule.globalMatch(qApp->styleSheet()); it.hasNext();)
            selectors.append(it.next().captured(1).trimmed());
        // The order matters because of two rules of equal weight the later one wins. A pressed
        // button is normally hovered too, so ":pressed" has to follow ":hover" to show.
        const QStringList expected { "QWidget", "QMainWindow, QDialog", "QLabel", "QLabel#mutedLabel", "QPushButton",
            "QPushButton:hover", "QPushButton:pressed", "QPushButton:disabled", "QPushButton#accentButton",
            "QPushButton#accentButton:hover", "QPushButton#accentButton:pressed",
            "QLineEdit, QComboBox, QPlainTextEdit", "QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus",
            "QComboBox::drop-down", "QComboBox QAbstractItemView", "QTabWidget::pane", "QTabBar::tab",
            "QTabBar::tab:selected", "QTabBar::tab:hover:!selected", "QListWidget, QTableWidget", "QListWidget::item",
            "QListWidget::item:hover", "QListWidget::item:selected", "QTableWidget::item",
            "QTableWidget::item:selected", "QHeaderView::section", "QSlider::groove:horizontal",
            "QSlider::sub-page:horizontal", "QSlider::handle:horizontal", "QSlider::handle:horizontal:hover",
            "QScrollBar:vertical", "QScrollBar::handle:vertical", "QScrollBar::handle:vertical:hover",
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", "QScrollBar:horizontal",
            "QScrollBar::handle:horizontal", "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal" };
        QCOMPARE(selectors, expected);
        // Compared as literal text, so a change of spacing or property order in this rule fails
        // the test as well.
        QVERIFY(qApp->styleSheet().contains(QLatin1String(
            "QTabBar::tab:selected { color: #e2e4e9; background-color: #23252d; border-bottom: 2px solid #3b82f6; }")));
    }

    void disabledButtonUsesTheStyleSheetColours()
    {
        QPushButton button(solidText);
        button.setEnabled(false);
        // One step of blue away from the palette's Base colour (0x30 there, 0x2f here), so only an
        // exact comparison tells the two apart.
        QCOMPARE(backgroundInsideBorder(button), QColor(0x26, 0x28, 0x2f));
        // The style draws disabled text slightly translucent; what matters is that it is the sheet's
        // grey and not the palette's lighter disabled colour.
        const QColor text = pixelAtCentre(button);
        // The two greys differ by 41 in each channel, 123 in all. Text within 40 of the first
        // could still be as near as 83 to the second, so the next check asks for more than 100.
        QVERIFY2(colourDistance(text, QColor(0x6b, 0x6f, 0x7a)) < 40, qPrintable(text.name()));
        QVERIFY(colourDistance(text, QColor(0x94, 0x98, 0xa3)) > 100);
    }

    void accentButtonIsBlue()
    {
        QPushButton button(QStringLiteral("Pause"));
        // Set before the first drawing, because the sheet's "#accentButton" selector is matched by
        // object name when the widget is polished.
        button.setObjectName(QStringLiteral("accentButton"));
        QCOMPARE(backgroundInsideBorder(button), QColor(0x3b, 0x82, 0xf6));
    }

    void mutedLabelIsGreyOthersLight()
    {
        QLabel muted(solidText);
        muted.setObjectName(QStringLiteral("mutedLabel"));
        // Same text and type as the other label; only the object name differs, so the difference
        // in colour comes from the "#mutedLabel" rule.
        QLabel plain(solidText);
        // Enabled text is drawn opaque, so unlike the disabled button these colours can be
        // compared exactly.
        QCOMPARE(pixelAtCentre(muted), QColor(0x94, 0x98, 0xa3));
        QCOMPARE(pixelAtCentre(plain), QColor(0xe2, 0xe4, 0xe9));
    }
};

MIROVO_TEST_GUI_MAIN(TestTheme)
#include "tst_theme.moc"
