#include "ui/mainwindow.h"

#include "library/librarymatch.h"
#include "ui/catalogsearch.h"
#include "ui/sectionindex.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QtConcurrent/QtConcurrentRun>

namespace {

bool sameSection(const QList<MediaItem>& a, const QList<MediaItem>& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

struct SectionIndexes {
    std::shared_ptr<const SectionIndex> search;
    std::shared_ptr<const CatalogKeyIndex> keys;
};

} // namespace

void MainWindow::refilterTab(CatalogTab& tab)
{
    *tab.filtered = filteredEntries(tab);
    if (tab.table != nullptr)
        populateTable(tab.table, *tab.filtered);
    else
        populatePosterGrid(tab.grid, *tab.filtered);
}

ShownEntries MainWindow::filteredEntries(CatalogTab& tab)
{
    const QString query = tab.search->text();
    const QString& categoryId = *tab.categoryFilter;
    indexSection(tab);
    // The library's lists keep their own order.
    if (isLibraryCategory(categoryId))
        return ShownEntries(applyFilter(libraryEntries(tab, categoryId), QString(), query));
    const QString sortKey = tab.sort != nullptr ? tab.sort->currentData().toString() : QString();
    if (tab.index == nullptr) {
        QList<MediaItem> shown = applyFilter(*tab.items, categoryId, query);
        if (tab.sort != nullptr)
            sortItems(shown, query, sortKey);
        return ShownEntries(std::move(shown));
    }
    std::vector<int> positions = tab.sort != nullptr ? tab.index->filterSorted(categoryId, query, sortKey)
                                                     : tab.index->filter(categoryId, query);
    return ShownEntries(*tab.items, std::move(positions));
}

// A section is indexed once per load, off the GUI thread, for its search and for the library's
// keys; until its indexes are in, the tab filters with the reference functions and the library
// reads the whole section, which give the same rows.
void MainWindow::indexSection(CatalogTab& tab)
{
    if (!sameSection(tab.indexedSection, *tab.items) && forgetSectionIndexes(tab))
        buildSectionIndexes(tab, [](bool) {});
}

// A loader's section is shown once its indexes are in, under the cover: the reference functions
// over a whole large section would hold up the GUI thread for longer than a frame.
void MainWindow::showLoadedSection(QList<MediaItem>& shown, const QList<MediaItem>& items)
{
    CatalogTab& tab = tabShowing(shown);
    shown = items;
    if (!forgetSectionIndexes(tab)) {
        refilterTab(tab);
        return;
    }
    beginCatalogFetch(1);
    buildSectionIndexes(tab, [this, &tab](bool adopted) {
        // A section that took its place is shown by its own loader.
        if (adopted)
            refilterTab(tab);
        catalogFetchStepDone();
    });
}

MainWindow::CatalogTab& MainWindow::tabShowing(const QList<MediaItem>& shown)
{
    for (CatalogTab& tab : catalogTabs) {
        if (tab.items == &shown)
            return tab;
    }
    qFatal("a list of no catalog tab");
}

// True when the present section has entries to index.
bool MainWindow::forgetSectionIndexes(CatalogTab& tab)
{
    tab.indexedSection = *tab.items;
    tab.index.reset();
    tab.keys.reset();
    return !tab.items->isEmpty();
}

// `indexed` learns whether the indexes were taken, or dropped since another section took the
// tab's place meanwhile.
void MainWindow::buildSectionIndexes(CatalogTab& tab, std::function<void(bool adopted)> indexed)
{
    auto* watcher = new QFutureWatcher<SectionIndexes>(this);
    CatalogTab* const target = &tab;
    connect(watcher, &QFutureWatcherBase::finished, this,
        [watcher, target, section = tab.indexedSection, indexed = std::move(indexed)] {
            watcher->deleteLater();
            const bool adopted = sameSection(target->indexedSection, section);
            if (adopted) {
                const SectionIndexes built = watcher->result();
                target->index = std::make_shared<SectionSearch>(built.search);
                target->keys = built.keys;
            }
            indexed(adopted);
        });
    const bool account = isAccountSource(activeSource.type);
    watcher->setFuture(QtConcurrent::run([section = tab.indexedSection, account] {
        return SectionIndexes { std::make_shared<const SectionIndex>(section),
            std::make_shared<const CatalogKeyIndex>(section, account) };
    }));
}
