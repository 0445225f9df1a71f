#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QWidget;

// The widgets of one catalog tab: a stack of the categories page and the entries page, whose
// entries are a table or a poster grid with its sort order.
struct CatalogTabPages {
    static constexpr int categoriesPage = 0;
    static constexpr int entriesPage = 1;

    QWidget* tabPage = nullptr;
    QStackedWidget* stack = nullptr;
    QListWidget* categoryList = nullptr;
    QLineEdit* searchAll = nullptr;
    QLabel* header = nullptr;
    QLineEdit* search = nullptr;
    QTableWidget* table = nullptr;
    QListWidget* grid = nullptr;
    QComboBox* sort = nullptr;
};

// `kind` is the header of the entries' column ("Channel", "Movie", "Show").
CatalogTabPages buildCatalogTabPages(QWidget* parent, const QString& kind, bool posters);

// Page 2 of "TV Shows": the seasons and episodes of one show.
QWidget* buildEpisodesPage(QWidget* parent, QPushButton** back, QLabel** label, QTreeWidget** tree);
