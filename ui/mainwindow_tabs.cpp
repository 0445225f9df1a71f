#include "ui/mainwindow.h"

#include "ui/catalogsearch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Pages of a tab's stack.
constexpr int categoriesPage = 0;
constexpr int entriesPage = 1;

constexpr QSize posterIconSize(140, 210);
constexpr int posterSpacing = 10;
constexpr int boldWeight = 700;

// A table row answers its name from the shown list it was built from, until a text is set in its
// place: a table of 200,000 rows is refilled on every keystroke of its search, and this way a new
// row touches none of its entry's strings and carries no list of values of its own.
class EntryRow : public QTableWidgetItem {
public:
    EntryRow(const QList<MediaItem>& entries, qsizetype row)
        : entries(entries)
        , row(row)
    {
    }

    QVariant data(int role) const override
    {
        QVariant value = QTableWidgetItem::data(role);
        if (value.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return value;
        return entries.at(row).name;
    }

    QTableWidgetItem* clone() const override { return new EntryRow(*this); }

private:
    QList<MediaItem> entries;
    qsizetype row;
};

QLabel* makeBoldLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Category and show names come from the catalog.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::Weight(boldWeight));
    label->setFont(font);
    return label;
}

// What both skeletons share: the tab page with its stack, the categories page, and the entries
// page up to its back-button row. The entries widget (table or grid) is added by the caller.
struct TabPages {
    QWidget* tabPage = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* categories = nullptr;
    QVBoxLayout* categoriesLayout = nullptr;
    QLabel* selectLabel = nullptr;
    QListWidget* categoryList = nullptr;
    QLineEdit* searchAll = nullptr;
    QWidget* entries = nullptr;
    QVBoxLayout* entriesLayout = nullptr;
    QLabel* header = nullptr;
    QLineEdit* search = nullptr;
};

TabPages buildTabPages(QWidget* parent, const QString& kind)
{
    TabPages pages;
    pages.tabPage = new QWidget(parent);
    auto* tabLayout = new QVBoxLayout(pages.tabPage);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    pages.stack = new QStackedWidget(pages.tabPage);
    tabLayout->addWidget(pages.stack);

    pages.categories = new QWidget(pages.stack);
    pages.categoriesLayout = new QVBoxLayout(pages.categories);
    pages.searchAll = new QLineEdit(pages.categories);
    //: %1 is the tab's column header in lower case: "channel", "movie" or "show".
    pages.searchAll->setPlaceholderText(MainWindow::tr("Search all %1s...").arg(kind.toLower()));
    pages.categoriesLayout->addWidget(pages.searchAll);
    pages.selectLabel = new QLabel(MainWindow::tr("Select a category:"), pages.categories);
    pages.categoriesLayout->addWidget(pages.selectLabel);
    pages.categoryList = new QListWidget(pages.categories);
    pages.categoriesLayout->addWidget(pages.categoryList, 1);
    pages.stack->addWidget(pages.categories);

    pages.entries = new QWidget(pages.stack);
    pages.entriesLayout = new QVBoxLayout(pages.entries);
    auto* backRow = new QHBoxLayout;
    auto* backButton = new QPushButton(MainWindow::tr("< Back to Categories"), pages.entries);
    backRow->addWidget(backButton, 0);
    pages.header = makeBoldLabel(pages.entries);
    backRow->addWidget(pages.header, 1);
    pages.entriesLayout->addLayout(backRow);
    pages.search = new QLineEdit(pages.entries);
    pages.search->setPlaceholderText(MainWindow::tr("Search..."));
    pages.stack->addWidget(pages.entries);

    QStackedWidget* stack = pages.stack;
    QObject::connect(backButton, &QPushButton::clicked, stack, [stack] { stack->setCurrentIndex(categoriesPage); });
    return pages;
}

// The entries widget lives on the entries page, and visits the categories page to show the
// results of a search across all categories. Connected before any handler of the search-all
// field's owner, so the layout has changed when those run.
void wireEntriesWidgetMoves(const TabPages& pages, QWidget* entriesWidget)
{
    QObject::connect(pages.stack, &QStackedWidget::currentChanged, entriesWidget, [pages, entriesWidget](int index) {
        if (index == entriesPage && entriesWidget->parentWidget() != pages.entries) {
            pages.entriesLayout->addWidget(entriesWidget, 1);
            entriesWidget->show();
        }
    });
    QObject::connect(
        pages.searchAll, &QLineEdit::textChanged, entriesWidget, [pages, entriesWidget](const QString& text) {
            pages.selectLabel->setVisible(text.isEmpty());
            pages.categoryList->setVisible(text.isEmpty());
            if (text.isEmpty()) {
                entriesWidget->hide();
                return;
            }
            if (entriesWidget->parentWidget() != pages.categories)
                pages.categoriesLayout->addWidget(entriesWidget, 1);
            entriesWidget->show();
        });
}

void storePages(const TabPages& pages, QStackedWidget** stack, QListWidget** categoryList, QLineEdit** searchAll,
    QLabel** header, QLineEdit** search)
{
    *stack = pages.stack;
    *categoryList = pages.categoryList;
    *searchAll = pages.searchAll;
    *header = pages.header;
    *search = pages.search;
}

QWidget* buildTabSkeleton(QWidget* parent, QStackedWidget** stack, QListWidget** categoryList, QLineEdit** searchAll,
    QLabel** header, QLineEdit** search, QTableWidget** table, const QString& kind)
{
    const TabPages pages = buildTabPages(parent, kind);
    pages.entriesLayout->addWidget(pages.search);

    auto* entriesTable = new QTableWidget(0, 1, pages.entries);
    entriesTable->setHorizontalHeaderLabels({ kind });
    entriesTable->horizontalHeader()->setStretchLastSection(true);
    entriesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entriesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    entriesTable->verticalHeader()->hide();
    pages.entriesLayout->addWidget(entriesTable, 1);

    wireEntriesWidgetMoves(pages, entriesTable);
    storePages(pages, stack, categoryList, searchAll, header, search);
    *table = entriesTable;
    return pages.tabPage;
}

QWidget* buildPosterTabSkeleton(QWidget* parent, QStackedWidget** stack, QListWidget** categoryList,
    QLineEdit** searchAll, QLabel** header, QLineEdit** search, QComboBox** sort, QListWidget** grid,
    const QString& kind)
{
    const TabPages pages = buildTabPages(parent, kind);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(pages.search, 1);
    auto* sortCombo = new QComboBox(pages.entries);
    sortCombo->addItem(MainWindow::tr("Name (A-Z)"), QStringLiteral("name"));
    sortCombo->addItem(MainWindow::tr("Recently Added"), QStringLiteral("added"));
    sortCombo->addItem(MainWindow::tr("Rating"), QStringLiteral("rating"));
    searchRow->addWidget(sortCombo, 0);
    pages.entriesLayout->addLayout(searchRow);

    auto* posterGrid = new QListWidget(pages.entries);
    posterGrid->setViewMode(QListView::IconMode);
    posterGrid->setResizeMode(QListView::Adjust);
    posterGrid->setMovement(QListView::Static);
    posterGrid->setWrapping(true);
    posterGrid->setUniformItemSizes(true);
    posterGrid->setIconSize(posterIconSize);
    posterGrid->setSpacing(posterSpacing);
    posterGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    posterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    posterGrid->setFrameShape(QFrame::NoFrame);
    posterGrid->setWordWrap(true);
    posterGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    posterGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    pages.entriesLayout->addWidget(posterGrid, 1);

    wireEntriesWidgetMoves(pages, posterGrid);
    storePages(pages, stack, categoryList, searchAll, header, search);
    *sort = sortCombo;
    *grid = posterGrid;
    return pages.tabPage;
}

// Page 2 of "TV Shows": the seasons and episodes of one show.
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

void wireCategorySearch(QLineEdit* searchAll, QString* categoryFilter, QLabel* header, QLineEdit* search,
    const std::function<void()>& refilter)
{
    QObject::connect(searchAll, &QLineEdit::textChanged, searchAll, [=](const QString& text) {
        categoryFilter->clear();
        header->setText(text.isEmpty() ? MainWindow::tr("All Categories") : MainWindow::tr("Search: \"%1\"").arg(text));
        {
            // The entries page's own search handler must not run: one refilter is enough.
            const QSignalBlocker blocker(search);
            search->setText(text);
        }
        refilter();
    });
}

void addActivateKeyShortcuts(QWidget* widget, QObject* context, const std::function<void()>& action)
{
    for (const int key : { int(Qt::Key_Return), int(Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(QKeySequence(key), widget);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, context, action);
    }
}

void resetTabFilterState(
    QString& categoryFilter, QListWidget* categoryList, QLabel* header, QLineEdit* searchAll, QLineEdit* search)
{
    categoryFilter.clear();
    categoryList->clearSelection();
    header->clear();
    searchAll->clear();
    search->clear();
}

bool isShownRow(int row, const QList<MediaItem>& shown)
{
    return row >= 0 && row < shown.size();
}

} // namespace

QWidget* MainWindow::buildLiveTab()
{
    QWidget* page = buildTabSkeleton(this, &liveStack, &liveCategoryList, &liveSearchAllEdit, &liveHeaderLabel,
        &liveSearchEdit, &liveTable, tr("Channel"));
    connect(liveCategoryList, &QListWidget::itemClicked, this, &MainWindow::selectLiveCategory);
    connect(liveSearchEdit, &QLineEdit::textChanged, this, &MainWindow::filterLive);
    connect(liveTable, &QTableWidget::cellClicked, this, &MainWindow::playLiveRow);
    wireCategorySearch(
        liveSearchAllEdit, &liveCategoryFilter, liveHeaderLabel, liveSearchEdit, [this] { filterLive(); });
    addActivateKeyShortcuts(liveCategoryList, this, [this] { selectLiveCategory(liveCategoryList->currentItem()); });
    addActivateKeyShortcuts(liveTable, this, [this] {
        const int row = liveTable->currentRow();
        if (isShownRow(row, liveFiltered))
            playLiveRow(row, 0);
    });
    return page;
}

QWidget* MainWindow::buildMoviesTab()
{
    QWidget* page = buildPosterTabSkeleton(this, &movieStack, &movieCategoryList, &movieSearchAllEdit,
        &movieHeaderLabel, &movieSearchEdit, &movieSortCombo, &movieGrid, tr("Movie"));
    connect(movieCategoryList, &QListWidget::itemClicked, this, &MainWindow::selectMovieCategory);
    connect(movieSearchEdit, &QLineEdit::textChanged, this, &MainWindow::filterMovies);
    connect(movieSortCombo, &QComboBox::currentIndexChanged, this, &MainWindow::filterMovies);
    connect(movieGrid, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = movieGrid->row(item);
        if (isShownRow(row, movieFiltered))
            playMovieRow(row, 0);
    });
    wireCategorySearch(
        movieSearchAllEdit, &movieCategoryFilter, movieHeaderLabel, movieSearchEdit, [this] { filterMovies(); });
    addActivateKeyShortcuts(movieCategoryList, this, [this] { selectMovieCategory(movieCategoryList->currentItem()); });
    addActivateKeyShortcuts(movieGrid, this, [this] {
        const int row = movieGrid->currentRow();
        if (isShownRow(row, movieFiltered))
            playMovieRow(row, 0);
    });
    connect(
        movieGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadVisibleThumbnails(movieGrid); });
    return page;
}

QWidget* MainWindow::buildSeriesTab()
{
    QWidget* page = buildPosterTabSkeleton(this, &seriesStack, &seriesCategoryList, &seriesSearchAllEdit,
        &seriesHeaderLabel, &seriesSearchEdit, &seriesSortCombo, &seriesGrid, tr("Show"));
    const auto openShowAt = [this](int row) {
        if (!isShownRow(row, seriesFiltered))
            return;
        const MediaItem show = seriesFiltered.at(row);
        showEpisodesInline(show.id, show.name);
    };
    connect(seriesCategoryList, &QListWidget::itemClicked, this, &MainWindow::selectSeriesCategory);
    connect(seriesSearchEdit, &QLineEdit::textChanged, this, &MainWindow::filterSeries);
    connect(seriesSortCombo, &QComboBox::currentIndexChanged, this, &MainWindow::filterSeries);
    connect(seriesGrid, &QListWidget::itemClicked, this,
        [this, openShowAt](QListWidgetItem* item) { openShowAt(seriesGrid->row(item)); });
    wireCategorySearch(
        seriesSearchAllEdit, &seriesCategoryFilter, seriesHeaderLabel, seriesSearchEdit, [this] { filterSeries(); });
    addActivateKeyShortcuts(
        seriesCategoryList, this, [this] { selectSeriesCategory(seriesCategoryList->currentItem()); });
    addActivateKeyShortcuts(seriesGrid, this, [this, openShowAt] { openShowAt(seriesGrid->currentRow()); });
    connect(seriesGrid->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this] { loadVisibleThumbnails(seriesGrid); });

    QPushButton* backToShows = nullptr;
    seriesStack->addWidget(buildEpisodesPage(seriesStack, &backToShows, &seriesEpisodesLabel, &seriesEpisodeTree));
    connect(backToShows, &QPushButton::clicked, this, [this] { seriesStack->setCurrentIndex(entriesPage); });
    connect(seriesEpisodeTree, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem* item) { playEpisodeTreeItem(item); });
    addActivateKeyShortcuts(seriesEpisodeTree, this, [this] { playEpisodeTreeItem(seriesEpisodeTree->currentItem()); });
    return page;
}

QWidget* MainWindow::buildChannelsTab()
{
    QWidget* page = buildTabSkeleton(this, &channelStack, &channelCategoryList, &channelSearchAllEdit,
        &channelHeaderLabel, &channelSearchEdit, &channelTable, tr("Channel"));
    connect(channelCategoryList, &QListWidget::itemClicked, this, &MainWindow::selectChannelCategory);
    connect(channelSearchEdit, &QLineEdit::textChanged, this, &MainWindow::filterChannels);
    connect(channelTable, &QTableWidget::cellClicked, this, &MainWindow::playChannelRow);
    wireCategorySearch(channelSearchAllEdit, &channelCategoryFilter, channelHeaderLabel, channelSearchEdit,
        [this] { filterChannels(); });
    addActivateKeyShortcuts(
        channelCategoryList, this, [this] { selectChannelCategory(channelCategoryList->currentItem()); });
    addActivateKeyShortcuts(channelTable, this, [this] {
        const int row = channelTable->currentRow();
        if (isShownRow(row, channelFiltered))
            playChannelRow(row, 0);
    });
    return page;
}

void MainWindow::resetAllTabFilters()
{
    resetTabFilterState(liveCategoryFilter, liveCategoryList, liveHeaderLabel, liveSearchAllEdit, liveSearchEdit);
    resetTabFilterState(movieCategoryFilter, movieCategoryList, movieHeaderLabel, movieSearchAllEdit, movieSearchEdit);
    resetTabFilterState(
        seriesCategoryFilter, seriesCategoryList, seriesHeaderLabel, seriesSearchAllEdit, seriesSearchEdit);
    resetTabFilterState(
        channelCategoryFilter, channelCategoryList, channelHeaderLabel, channelSearchAllEdit, channelSearchEdit);
}

void MainWindow::populateCategoryList(QListWidget* list, const QList<Category>& categories)
{
    list->clear();
    auto* all = new QListWidgetItem(tr("All Categories"), list);
    all->setData(Qt::UserRole, QString());
    addLibraryCategories(list);
    for (const Category& category : categories) {
        auto* item = new QListWidgetItem(category.name, list);
        item->setData(Qt::UserRole, category.id);
    }
}

// Rebuilt on every keystroke over whole sections: the old items go in one model reset, and the new
// ones are set without the model's per-item change signal, whose only listener is the view; it is
// not repainted during the fill and is repainted whole afterwards. Nothing sorts or measures per
// item.
void MainWindow::populateTable(QTableWidget* table, const QList<MediaItem>& items)
{
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(int(items.size()));
    {
        const QSignalBlocker blocker(table->model());
        for (int row = 0; row < items.size(); ++row)
            table->setItem(row, 0, new EntryRow(items, row));
    }
    table->setUpdatesEnabled(true);
    scheduleNowColumnFill();
}

void MainWindow::filterLive()
{
    liveFiltered = filterCategory(liveItems, liveCategoryFilter, liveSearchEdit->text(), LibrarySection::live);
    populateTable(liveTable, liveFiltered);
}

void MainWindow::filterChannels()
{
    channelFiltered
        = filterCategory(channelItems, channelCategoryFilter, channelSearchEdit->text(), LibrarySection::channels);
    populateTable(channelTable, channelFiltered);
}

void MainWindow::filterMovies()
{
    const QString text = movieSearchEdit->text();
    movieFiltered = filterCategory(movieItems, movieCategoryFilter, text, LibrarySection::movie);
    // The library's lists keep their own order.
    if (!isLibraryCategory(movieCategoryFilter))
        sortItems(movieFiltered, text, movieSortCombo->currentData().toString());
    populatePosterGrid(movieGrid, movieFiltered);
}

void MainWindow::filterSeries()
{
    const QString text = seriesSearchEdit->text();
    seriesFiltered = filterCategory(seriesItems, seriesCategoryFilter, text, LibrarySection::series);
    if (!isLibraryCategory(seriesCategoryFilter))
        sortItems(seriesFiltered, text, seriesSortCombo->currentData().toString());
    populatePosterGrid(seriesGrid, seriesFiltered);
}

void MainWindow::selectLiveCategory(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    liveCategoryFilter = item->data(Qt::UserRole).toString();
    liveHeaderLabel->setText(item->text());
    filterLive();
    liveStack->setCurrentIndex(entriesPage);
}

void MainWindow::selectMovieCategory(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    movieCategoryFilter = item->data(Qt::UserRole).toString();
    movieHeaderLabel->setText(item->text());
    filterMovies();
    movieStack->setCurrentIndex(entriesPage);
}

void MainWindow::selectSeriesCategory(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    seriesCategoryFilter = item->data(Qt::UserRole).toString();
    seriesHeaderLabel->setText(item->text());
    filterSeries();
    seriesStack->setCurrentIndex(entriesPage);
}

void MainWindow::selectChannelCategory(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    channelCategoryFilter = item->data(Qt::UserRole).toString();
    channelHeaderLabel->setText(item->text());
    filterChannels();
    channelStack->setCurrentIndex(entriesPage);
}
