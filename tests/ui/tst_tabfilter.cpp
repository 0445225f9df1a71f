/*
 * Fills tabs of the real window with large random sections, types queries into the search field
 * and compares the shown entries, by id and in order, with what applyFilter() and sortItems() give
 * for the same section. The random helpers build the sections from a seed, expectedIds() works out
 * the reference and rowsAgree() checks the view against the shown list. Further tests replace a
 * section while a query stands and look at when table rows come into being. Every test gets a new
 * window, and waits for sectionIndexed() where the search index has to be in use.
 */
#include "catalogentries.h"
#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "testenv.h"
#include "testmain.h"

#include "ui/catalogsearch.h"
#include "ui/mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>

#include <memory>

// The tabs reach what they show through a search index and shown lists of positions; the
// reference functions say what that must be. Large random sections, typed into the real window,
// compared entry by entry.

namespace {

using Tab = MainWindowTestAccess::Tab;

// The mix aims at hard cases of case-insensitive search: letters whose other case has a different
// length ("ß", "İ"), a letter with a combining accent, a character made of two UTF-16 units, and a
// lone blank or hyphen.
const QStringList syllables = { QStringLiteral("sky"), QStringLiteral("Sport"), QStringLiteral("news"),
    QStringLiteral("ST"), QStringLiteral("a"), QStringLiteral("Ärger"), QStringLiteral("straße"), QStringLiteral("Ψ"),
    QStringLiteral("ıi"), QStringLiteral("İ"), QStringLiteral("д"), QStringLiteral("😀"), QStringLiteral("e\u0301"),
    QStringLiteral("_x"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral(" "), QStringLiteral("HD"),
    QStringLiteral("ß"), QStringLiteral("tv") };

QString randomName(QRandomGenerator& random)
{
    QString name;
    // The bound is exclusive, so a name has 0 to 4 syllables and about one in five is empty.
    const int parts = int(random.bounded(5));
    for (int i = 0; i < parts; ++i)
        name += syllables.at(int(random.bounded(qsizetype(syllables.size()))));
    return name;
}

// The same seed and count give the same section again. Each id is the entry's position, so entries
// stay distinct even where their names repeat, and a comparison of ids also reveals a wrong order.
QList<MediaItem> randomSection(quint32 seed, int count, MediaType type)
{
    QRandomGenerator random(seed);
    QList<MediaItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The first three draws are statements of their own, which fixes their order. C++ leaves
        // the order of evaluating arguments open, so drawing them all inside the call could turn
        // one seed into different sections.
        const QString name = randomName(random);
        const QString categoryId = QString::number(random.bounded(4));
        // Only six ratings are possible, 0 to 2.5 in steps of 0.5. Thousands of entries tie in a
        // large section, so the order among equals is compared as well.
        const double rating = double(random.bounded(6)) / 2.0;
        MediaItem item = catalogEntry(name, categoryId, rating, qint64(random.bounded(50)));
        item.type = type;
        item.id = QString::number(i);
        items.append(item);
    }
    return items;
}

QStringList idsOf(const QList<MediaItem>& items)
{
    QStringList ids;
    for (const MediaItem& item : items)
        ids << item.id;
    return ids;
}

QStringList shownIds(const MainWindowTestAccess& access, Tab tab)
{
    return idsOf(access.filtered(tab).toList());
}

// Category and sort order are read from the window, while the query is passed in. A tab without a
// sort box keeps the order of its section.
QStringList expectedIds(const MainWindowTestAccess& access, Tab tab, const QString& query)
{
    QList<MediaItem> expected = applyFilter(access.items(tab), access.categoryFilter(tab), query);
    if (QComboBox* sort = access.widgets(tab).sort)
        sortItems(expected, query, sort->currentData().toString());
    return idsOf(expected);
}

// The rows the view holds agree with the shown list: their number, and the texts of those made.
bool rowsAgree(const MainWindowTestAccess& access, Tab tab)
{
    const MainWindowTestAccess::TabWidgets w = access.widgets(tab);
    const ShownEntries& shown = access.filtered(tab);
    const int count = w.table != nullptr ? w.table->rowCount() : w.grid->count();
    if (count != shown.size())
        return false;
    // At most the first 50 rows are compared, which keeps the check cheap enough to run after
    // every query.
    for (int row = 0; row < qMin(count, 50); ++row) {
        const QString text = w.table != nullptr ? w.table->item(row, 0)->text() : w.grid->item(row)->text();
        if (text != shown.at(row).name)
            return false;
    }
    return true;
}

// The order matters, since each text replaces the one before: the queries grow ("s", "st", "str"),
// shrink back to "st", become empty and change case. Two name nothing in a random section: no
// syllable has a "q" or "z" for "qz", and the long run of "tv" needs more than the four syllables
// a name can have. The last entry returns to the unfiltered list.
const QStringList typedQueries
    = { QStringLiteral("s"), QStringLiteral("st"), QStringLiteral("str"), QStringLiteral("st"), QStringLiteral(""),
          QStringLiteral("S"), QStringLiteral("Sp"), QStringLiteral("ä"), QStringLiteral("Ä"), QStringLiteral("ss"),
          QStringLiteral("ß"), QStringLiteral("i"), QStringLiteral("İ"), QStringLiteral("😀"), QStringLiteral("e"),
          QStringLiteral("_"), QStringLiteral("-s"), QStringLiteral(" "), QStringLiteral("sky sport"),
          QStringLiteral("tv"), QStringLiteral("tvtvtvtvtvtvtvtvtvtvtvtv"), QStringLiteral("qz"), QStringLiteral("") };

} // namespace

class TestTabFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestEnv::wipe();
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(*window);
        // Set up before the window is shown, so that a dialog opened at the start is turned away.
        // The wait at the end lets the test begin only when no modal dialog is left to block
        // input.
        ModalTesting::rejectDialogsOf(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void cleanup()
    {
        // The access object refers to the window, so it goes first.
        access.reset();
        window.reset();
    }

    void typingShowsWhatTheReferenceGives_data()
    {
        // An empty category means no category filter, and a sortIndex of -1 leaves the sort box
        // alone. Random entries have the category ids "0" to "3", so a named category holds about
        // a quarter of the section, some 7500 of 30000.
        QTest::addColumn<Tab>("tab");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("sortIndex");
        QTest::newRow("Live TV, all") << Tab::Live << QString() << -1;
        QTest::newRow("Live TV, a category") << Tab::Live << QStringLiteral("2") << -1;
        QTest::newRow("Channels, all") << Tab::Channels << QString() << -1;
        QTest::newRow("Movies by name") << Tab::Movies << QString() << 0;
        QTest::newRow("Movies recently added") << Tab::Movies << QString() << 1;
        QTest::newRow("Movies by rating, a category") << Tab::Movies << QStringLiteral("1") << 2;
        QTest::newRow("TV Shows by name, a category") << Tab::Series << QStringLiteral("3") << 0;
    }

    void typingShowsWhatTheReferenceGives()
    {
        QFETCH(Tab, tab);
        QFETCH(QString, category);
        QFETCH(int, sortIndex);
        // Each run draws a new section. The logged seed, put in place of this draw, brings a
        // failing one back.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        const MediaType type = tab == Tab::Movies ? MediaType::Movie
            : tab == Tab::Series                  ? MediaType::Series
                                                  : MediaType::Live;
        access->showTab(tab);
        access->fill(tab, {}, randomSection(seed, 30000, type));
        // Until the index is ready the tab filters with the reference functions, and the
        // comparison below would only set them against themselves.
        QTRY_VERIFY_WITH_TIMEOUT(access->sectionIndexed(tab), 30000);
        access->setCategoryFilter(tab, category);
        const MainWindowTestAccess::TabWidgets w = access->widgets(tab);
        if (sortIndex >= 0)
            w.sort->setCurrentIndex(sortIndex);
        for (const QString& query : typedQueries) {
            w.search->setText(query);
            // The shown list is compared straight after setText(), without waiting, so it has to
            // be up to date by the time that call returns. The view may follow later, hence the
            // wait before its rows are checked.
            QCOMPARE(shownIds(*access, tab), expectedIds(*access, tab, query));
            QTRY_VERIFY(access->gridSettled(tab));
            QVERIFY2(rowsAgree(*access, tab), qPrintable(query));
        }
    }

    // A new section is filtered at once, with the reference functions while its index is built.
    void aNewSectionIsShownBeforeItsIndexIsBuilt()
    {
        access->showTab(Tab::Channels);
        access->fill(Tab::Channels, {}, randomSection(7, 30000, MediaType::Live));
        QTRY_VERIFY_WITH_TIMEOUT(access->sectionIndexed(Tab::Channels), 30000);
        access->widgets(Tab::Channels).search->setText(QStringLiteral("sky"));
        // The query "sky" still stands in the search field when the new section arrives, so the
        // comparison below would fail if the old section's index or shown list were still used.
        access->fill(Tab::Channels, {}, randomSection(8, 30000, MediaType::Live));
        QCOMPARE(shownIds(*access, Tab::Channels), expectedIds(*access, Tab::Channels, QStringLiteral("sky")));
        QTRY_VERIFY_WITH_TIMEOUT(access->sectionIndexed(Tab::Channels), 30000);
        // A changed text makes the tab filter once more, this time with the new section's index.
        access->widgets(Tab::Channels).search->setText(QStringLiteral("sk"));
        QCOMPARE(shownIds(*access, Tab::Channels), expectedIds(*access, Tab::Channels, QStringLiteral("sk")));
    }

    // Rows are made where they are seen: far rows have none until they are scrolled to.
    void tableRowsAreMadeAsTheyComeIntoView()
    {
        access->showTab(Tab::Channels);
        access->fill(Tab::Channels, {}, randomSection(9, 30000, MediaType::Live));
        // Rows are made as they come into view, so the page with the table has to be the one on
        // show.
        access->widgets(Tab::Channels).stack->setCurrentIndex(1);
        QTableWidget* table = access->widgets(Tab::Channels).table;
        // The row count covers the whole section from the start; only the items are made late.
        // Rows count from 0, so 29999 is the last.
        QCOMPARE(table->rowCount(), 30000);
        QVERIFY(table->item(0, 0) != nullptr);
        QVERIFY(table->item(29999, 0) == nullptr);
        table->scrollToBottom();
        QTRY_VERIFY(table->item(29999, 0) != nullptr);
        QCOMPARE(table->item(29999, 0)->text(), access->filtered(Tab::Channels).at(29999).name);
    }

private:
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

MIROVO_TEST_GUI_MAIN(TestTabFilter)
#include "tst_tabfilter.moc"
