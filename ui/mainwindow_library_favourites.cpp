/*
 * Adds the favourite star to each catalog tab's view, through a context menu, a shortcut and
 * dragging. The menu and the shortcut both end in toggleFavourite, and a drag ends in
 * moveFavourite; each turns a view row into a library change and refilters the tab if it shows the
 * favourites. Rows are positions in the tab's filtered list, so they hold only until the next
 * refilter.
 */
#include "ui/mainwindow.h"

#include "library/librarystore.h"
#include "ui/librarycategories.h"
#include "ui/rowdragreorder.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

namespace {

const QKeySequence toggleFavouriteKey(Qt::CTRL | Qt::Key_D);
constexpr int starIconSize = 16;

QIcon starIcon(bool filled)
{
    QPixmap pixmap(starIconSize, starIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0xe0, 0xa0, 0x00));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, filled ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    return QIcon(pixmap);
}

} // namespace

// Every row and tile: a context menu with the star, Ctrl+D, and dragging within "Favourites".
void MainWindow::createFavouriteControls()
{
    for (std::size_t i = 0; i < catalogTabs.size(); ++i) {
        QAbstractItemView* view = catalogTabs.at(i).view;
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The handlers keep the index and look the tab up when they run, so they see its current
        // filter and rows.
        connect(view, &QWidget::customContextMenuRequested, this, [this, i](const QPoint& at) {
            const CatalogTab& tab = catalogTabs.at(i);
            const int row = tab.view->indexAt(at).row();
            // indexAt gives row -1 over empty space, where no menu opens.
            if (row < 0 || row >= tab.filtered->size())
                return;
            QMenu menu(this);
            fillEntryMenu(menu, tab, row);
            menu.exec(tab.view->viewport()->mapToGlobal(at));
        });
        auto* shortcut = new QShortcut(toggleFavouriteKey, view);
        // Each view has a shortcut on the same keys. Limiting it to the view and its children lets
        // the focus decide which one fires and keeps them from being ambiguous.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
            [this, i] { toggleFavourite(catalogTabs.at(i), catalogTabs.at(i).view->currentIndex().row()); });
        // Dragging is allowed only while the rows are the full favourites list. Under a search,
        // row 1 could be the fifth favourite, and moveFavourite passes rows on as list positions.
        auto* drag = new RowDragReorder(view, [this, i] {
            const CatalogTab& tab = catalogTabs.at(i);
            return *tab.categoryFilter == LibraryCategories::favourites && tab.search->text().isEmpty();
        });
        connect(drag, &RowDragReorder::rowMoved, this,
            [this, i](int from, int to) { moveFavourite(catalogTabs.at(i), from, to); });
    }
}

void MainWindow::fillEntryMenu(QMenu& menu, const CatalogTab& tab, int row)
{
    const LibraryEntry entry = libraryEntryFor(tab.filtered->at(row), tab.section);
    const LibraryEntry* stored = library->find(entry.source, entry.section, entry.key);
    const bool favourite = stored != nullptr && stored->favouriteRank > 0;
    // The icon shows what the click will bring: a filled star for an entry that is not a favourite
    // yet.
    QAction* star
        = menu.addAction(starIcon(!favourite), favourite ? tr("Remove from Favourites") : tr("Add to Favourites"));
    star->setShortcut(toggleFavouriteKey);
    connect(star, &QAction::triggered, this, [this, &tab, row] { toggleFavourite(tab, row); });
}

void MainWindow::toggleFavourite(const CatalogTab& tab, int row)
{
    if (row < 0 || row >= tab.filtered->size())
        return;
    const LibraryEntry entry = libraryEntryFor(tab.filtered->at(row), tab.section);
    const LibraryEntry* stored = library->find(entry.source, entry.section, entry.key);
    // A rank of 0 or a missing record means not a favourite, so both turn it on; a rank of 3 turns
    // it off.
    library->setFavourite(entry, stored == nullptr || stored->favouriteRank == 0);
    if (*tab.categoryFilter == LibraryCategories::favourites)
        (this->*tab.refilter)();
}

void MainWindow::moveFavourite(const CatalogTab& tab, int from, int to)
{
    if (*tab.categoryFilter != LibraryCategories::favourites)
        return;
    library->moveFavourite(activeSource.name, tab.section, from, to);
    (this->*tab.refilter)();
}
