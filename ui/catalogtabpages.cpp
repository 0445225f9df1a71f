/*
 * Builds the widget trees for a catalog tab and for the episodes page, and connects what needs no
 * catalog data: the back button of the entries page and the moves of the entries widget. A tab is
 * made in order: the stack with its two pages, then a poster grid or a table on the second page,
 * then the connections that carry this one widget between the pages. Lists, grid, table and tree
 * are returned empty. Qt parents own the widgets, so the pointers handed out last only as long as
 * the page they belong to.
 */
#include "ui/catalogtabpages.h"

#include "ui/mainwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Width by height, 2:3 as for an upright poster.
constexpr QSize posterIconSize(140, 210);
constexpr int posterSpacing = 10;
constexpr int boldWeight = 700;
// A grid of a million tiles is laid out a batch at a time between events, the first screen first.
constexpr int tilesLaidOutPerBatch = 2000;

QLabel* makeBoldLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Category and show names come from the catalog.
    label->setTextFormat(Qt::PlainText);
    // Changes a copy of the label's own font, so family and size stay as they were.
    QFont font = label->font();
    font.setWeight(QFont::Weight(boldWeight));
    label->setFont(font);
    return label;
}

// The parts of the two pages that the builders and the move handlers need but the caller does not
// get. The handlers capture it by value, so it may go out of scope once the tab is built.
struct PageLayouts {
    QWidget* categories = nullptr;
    QVBoxLayout* categoriesLayout = nullptr;
    QLabel* selectLabel = nullptr;
    QWidget* entries = nullptr;
    QVBoxLayout* entriesLayout = nullptr;
};

// Fills in the stack, both pages and their common widgets. pages.search is created but put in no
// layout, because its place depends on whether a sort box stands beside it; the caller has to add
// it.
PageLayouts buildStack(CatalogTabPages& pages, QWidget* parent, const QString& kind)
{
    PageLayouts layouts;
    pages.tabPage = new QWidget(parent);
    auto* tabLayout = new QVBoxLayout(pages.tabPage);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    pages.stack = new QStackedWidget(pages.tabPage);
    tabLayout->addWidget(pages.stack);

    layouts.categories = new QWidget(pages.stack);
    layouts.categoriesLayout = new QVBoxLayout(layouts.categories);
    pages.searchAll = new QLineEdit(layouts.categories);
    //: %1 is the tab's column header in lower case: "channel", "movie" or "show".
    pages.searchAll->setPlaceholderText(MainWindow::tr("Search all %1s...").arg(kind.toLower()));
    layouts.categoriesLayout->addWidget(pages.searchAll);
    layouts.selectLabel = new QLabel(MainWindow::tr("Select a category:"), layouts.categories);
    layouts.categoriesLayout->addWidget(layouts.selectLabel);
    pages.categoryList = new QListWidget(layouts.categories);
    layouts.categoriesLayout->addWidget(pages.categoryList, 1);
    // The order of the two addWidget() calls on the stack sets the page indexes: this page gets 0
    // and the entries page 1, as categoriesPage and entriesPage expect.
    pages.stack->addWidget(layouts.categories);

    layouts.entries = new QWidget(pages.stack);
    layouts.entriesLayout = new QVBoxLayout(layouts.entries);
    auto* backRow = new QHBoxLayout;
    auto* backButton = new QPushButton(MainWindow::tr("< Back to Categories"), layouts.entries);
    backRow->addWidget(backButton, 0);
    pages.header = makeBoldLabel(layouts.entries);
    backRow->addWidget(pages.header, 1);
    layouts.entriesLayout->addLayout(backRow);
    pages.search = new QLineEdit(layouts.entries);
    pages.search->setPlaceholderText(MainWindow::tr("Search..."));
    pages.stack->addWidget(layouts.entries);

    // The lambda captures this pointer by value, since `pages` is a reference to the caller's
    // object, which may be gone when the button is clicked.
    QStackedWidget* stack = pages.stack;
    QObject::connect(
        backButton, &QPushButton::clicked, stack, [stack] { stack->setCurrentIndex(CatalogTabPages::categoriesPage); });
    return layouts;
}

QTableWidget* buildTable(const PageLayouts& layouts, const QString& kind)
{
    auto* table = new QTableWidget(0, 1, layouts.entries);
    table->setHorizontalHeaderLabels({ kind });
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // Rows of one height need no measuring: a million of them are counted, not laid out.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return table;
}

// Each item carries an untranslated key as its data, in the terms sortItems() uses, so the choice
// can be read whatever language the text is in.
QComboBox* buildSortCombo(QWidget* parent)
{
    auto* sort = new QComboBox(parent);
    sort->addItem(MainWindow::tr("Name (A-Z)"), QStringLiteral("name"));
    sort->addItem(MainWindow::tr("Recently Added"), QStringLiteral("added"));
    sort->addItem(MainWindow::tr("Rating"), QStringLiteral("rating"));
    return sort;
}

QListWidget* buildGrid(QWidget* parent)
{
    auto* grid = new QListWidget(parent);
    grid->setViewMode(QListView::IconMode);
    grid->setResizeMode(QListView::Adjust);
    grid->setMovement(QListView::Static);
    grid->setWrapping(true);
    // The view takes one tile's size for all, which spares it measuring each one.
    grid->setUniformItemSizes(true);
    grid->setLayoutMode(QListView::Batched);
    grid->setBatchSize(tilesLaidOutPerBatch);
    grid->setIconSize(posterIconSize);
    grid->setSpacing(posterSpacing);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setWordWrap(true);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return grid;
}

// The entries widget lives on the entries page, and visits the categories page to show the
// results of a search across all categories. Connected before any handler of the search-all
// field's owner, so the layout has changed when those run.
void wireEntriesWidgetMoves(const CatalogTabPages& pages, const PageLayouts& layouts, QWidget* entriesWidget)
{
    // Opening a category after a search brings the widget back. Typing "a" moves it to the
    // categories page and clearing the field hides it there, so it needs show() as well as the
    // move.
    QObject::connect(pages.stack, &QStackedWidget::currentChanged, entriesWidget, [layouts, entriesWidget](int index) {
        if (index == CatalogTabPages::entriesPage && entriesWidget->parentWidget() != layouts.entries) {
            layouts.entriesLayout->addWidget(entriesWidget, 1);
            entriesWidget->show();
        }
    });
    QListWidget* categoryList = pages.categoryList;
    QObject::connect(pages.searchAll, &QLineEdit::textChanged, entriesWidget,
        [layouts, categoryList, entriesWidget](const QString& text) {
            layouts.selectLabel->setVisible(text.isEmpty());
            categoryList->setVisible(text.isEmpty());
            // An emptied search hides the results but leaves them on their present page; the
            // category list takes their place.
            if (text.isEmpty()) {
                entriesWidget->hide();
                return;
            }
            // Only the first character typed moves the widget; for later ones it is already here.
            if (entriesWidget->parentWidget() != layouts.categories)
                layouts.categoriesLayout->addWidget(entriesWidget, 1);
            // Needed even without a move: after "a", an empty field and then "b", the widget is
            // still on this page but hidden.
            entriesWidget->show();
        });
}

} // namespace

// With `posters` set, grid and sort are created and table stays null; otherwise it is the other
// way round, so callers must use the members that fit the flag they passed.
CatalogTabPages buildCatalogTabPages(QWidget* parent, const QString& kind, bool posters)
{
    CatalogTabPages pages;
    const PageLayouts layouts = buildStack(pages, parent, kind);
    QWidget* entriesWidget = nullptr;
    if (posters) {
        auto* searchRow = new QHBoxLayout;
        searchRow->addWidget(pages.search, 1);
        pages.sort = buildSortCombo(layouts.entries);
        searchRow->addWidget(pages.sort, 0);
        layouts.entriesLayout->addLayout(searchRow);
        entriesWidget = pages.grid = buildGrid(layouts.entries);
    } else {
        layouts.entriesLayout->addWidget(pages.search);
        entriesWidget = pages.table = buildTable(layouts, kind);
    }
    // Added after the search field, so it lies below it, and its stretch of 1 gives it the spare
    // height.
    layouts.entriesLayout->addWidget(entriesWidget, 1);
    wireEntriesWidgetMoves(pages, layouts, entriesWidget);
    return pages;
}

// Writes all three out parameters without a check, so none may be null. The back button is not
// connected here, and the page is in no stack until the caller adds it.
QWidget* buildEpisodesPage(QWidget* parent, QPushButton** back, QLabel** label, QTreeWidget** tree)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* backRow = new QHBoxLayout;
    *back = new QPushButton(MainWindow::tr("< Back to Shows"), page);
    backRow->addWidget(*back, 0);
    *label = makeBoldLabel(page);
    backRow->addWidget(*label, 1);
    layout->addLayout(backRow);
    *tree = new QTreeWidget(page);
    (*tree)->setHeaderHidden(true);
    layout->addWidget(*tree, 1);
    return page;
}
