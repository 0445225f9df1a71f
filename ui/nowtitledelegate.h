#pragma once

#include <QStyledItemDelegate>

// Shows a channel row as "Name — Title" when the row holds the title of the programme on now. The
// title sits in a role of its own, so the row's text, its search and its order stay the name.
class NowTitleDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int titleRole = Qt::UserRole + 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the row is drawn with.
    static QString shownText(const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
