#pragma once

#include "ui/globalsearch.h"

#include <QFrame>

#include <functional>

class QLineEdit;
class QListView;
class GlobalSearchModel;

// The answers of the search over every source, in a list that hangs below its field inside the
// window: a heading per source and section, the first few matches of each, and a "show all" row
// that lists the whole group. The field keeps the focus while the user types; Down moves into the
// list, Enter activates a row, Escape closes the list. Every text is shown as plain text.
class GlobalSearchPopup : public QFrame {
    Q_OBJECT

public:
    // The heading of a section, by its cache key.
    using SectionTitle = std::function<QString(const QString& sectionKey)>;

    static constexpr int rowsPerGroup = 8;

    GlobalSearchPopup(QLineEdit* field, SectionTitle sectionTitle, QWidget* parent);

    // Shows `results` if they answer what the field holds and the user is still in the field or
    // the list; an empty query closes the list.
    void showResults(const GlobalSearchResults& results);
    QListView* resultList() const { return list; }

Q_SIGNALS:
    void entryActivated(const GlobalSearchEntry& entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleFieldKey(int key);
    bool handleListKey(int key);
    void activateRow(int row);
    // Moves the current row by `step` to the next row that can be activated; false when there is none.
    bool moveCurrent(int step);
    void open();
    void place();
    bool userIsHere() const;

    QLineEdit* field;
    QListView* list;
    GlobalSearchModel* model;
};
