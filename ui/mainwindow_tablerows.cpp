#include "ui/mainwindow.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// Rows are made this far above and below the visible ones, and the first ones always, so that a
// table not shown yet opens with its first screen made.
constexpr int rowsMadeAround = 100;

// A table row answers its name from the shown list it was made from, until a text is set in its
// place: it touches none of its entry's strings and carries no list of values of its own.
class EntryRow : public QTableWidgetItem {
public:
    EntryRow(const ShownEntries& entries, qsizetype row)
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
    ShownEntries entries;
    qsizetype row;
};

std::pair<int, int> rowsToMake(const QTableWidget* table)
{
    const int count = table->rowCount();
    const int top = table->rowAt(0);
    const int bottom = table->rowAt(table->viewport()->height() - 1);
    const int first = top < 0 ? 0 : qMax(0, top - rowsMadeAround);
    const int last = qMin(count - 1, (bottom < 0 ? qMax(top, 0) : bottom) + rowsMadeAround);
    return { first, last };
}

} // namespace

// Rebuilt on every keystroke over whole sections, whose tables may hold a million rows: the row
// count is set at once, and rows are made as they come into view. Nothing sorts or measures per row.
void MainWindow::populateTable(QTableWidget* table, const ShownEntries& entries)
{
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(int(entries.size()));
    tableTabOf(table).tableRows = entries;
    makeVisibleRows(table);
    table->setUpdatesEnabled(true);
    scheduleNowColumnFill();
}

void MainWindow::makeVisibleRows(QTableWidget* table)
{
    const ShownEntries& entries = tableTabOf(table).tableRows;
    const auto [first, last] = rowsToMake(table);
    const int made = qMin(last, int(entries.size()) - 1);
    // The model's per-item change signal has one listener, the view, which is repainted below.
    const QSignalBlocker blocker(table->model());
    const auto makeRows = [table, &entries](int from, int to) {
        for (int row = from; row <= to; ++row) {
            if (table->item(row, 0) == nullptr)
                table->setItem(row, 0, new EntryRow(entries, row));
        }
    };
    makeRows(0, qMin(made, rowsMadeAround));
    makeRows(first, made);
    table->viewport()->update();
}

MainWindow::CatalogTab& MainWindow::tableTabOf(const QTableWidget* table)
{
    for (CatalogTab& tab : catalogTabs) {
        if (tab.table == table)
            return tab;
    }
    qFatal("a table of no catalog tab");
}
