/*
 * Joins name and title only in the style option used for painting, leaving the model's data alone.
 */
#include "ui/nowtitledelegate.h"

QString NowTitleDelegate::shownText(const QModelIndex& index)
{
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString title = index.data(titleRole).toString();
    return title.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + title;
}

void NowTitleDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base call sets the text too, so the replacement must follow it.
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = shownText(index);
}
