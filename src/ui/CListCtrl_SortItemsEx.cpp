/*
 * Turns a tree view into a flat list that does its own header sorting, activation and menu
 * requests. A header click goes to onHeaderClicked(), which picks the order and hands it to
 * sortBy(); that remembers it, sets the arrow and lets the model sort. Double-click and Enter both
 * end in defaultActionRequested, mouse and keyboard menus both in menuRequested, so an owner needs
 * one handler for each.
 */
#include "ui/CListCtrl_SortItemsEx.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include <algorithm>

namespace {

// Where a menu opened from the keyboard appears.
constexpr QPoint kBesideSelectedRow(40, 8);
constexpr QPoint kBesideTopLeft(10, 26);

}  // namespace

CListCtrl_SortItemsEx::CListCtrl_SortItemsEx(QWidget *parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideRight);
    // Moving a column changes only where it is shown: the header's signals and sortBy() use its
    // logical number, which stays the same.
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &CListCtrl_SortItemsEx::onHeaderClicked);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { emit defaultActionRequested(index.row()); });
}

void CListCtrl_SortItemsEx::sortBy(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    // Qt's header draws a descending indicator as an up arrow; ours points
    // up for ascending, as the arrows beside sorted columns always have.
    header()->setSortIndicator(column, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    header()->setSortIndicatorShown(true);
    if (model())
        model()->sort(column, order);
}

void CListCtrl_SortItemsEx::onHeaderClicked(int column)
{
    // Only a column already sorted ascending turns to descending: two clicks on column 2 give
    // ascending, then descending, and column 0 after that starts ascending. The initial -1 matches
    // no column.
    const bool again = column == sortColumn_;
    sortBy(column, again && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QList<int> CListCtrl_SortItemsEx::selectedRowNumbers() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model promises no order, and callers take the first entry as the topmost row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CListCtrl_SortItemsEx::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        emit menuRequested(event->globalPos());
        return;
    }
    const QList<int> rows = selectedRowNumbers();
    if (rows.isEmpty())
        emit menuRequested(mapToGlobal(kBesideTopLeft));
    else
        emit menuRequested(viewport()->mapToGlobal(visualRect(model()->index(rows.first(), 0)).topLeft()
                                                   + kBesideSelectedRow));
}

void CListCtrl_SortItemsEx::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Plain Enter is consumed even with nothing selected; with a modifier it goes on to the base
    // class.
    if (enter && event->modifiers() == Qt::NoModifier) {
        const QList<int> rows = selectedRowNumbers();
        if (!rows.isEmpty())
            emit defaultActionRequested(rows.first());
        return;
    }
    // The base class moves the current row first, so the check below acts only when that left
    // nothing selected.
    QTreeView::keyPressEvent(event);
    // A list takes the focus with a current row but none selected; an arrow
    // key that cannot move (one row, or the first row and Up) still selects it.
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (arrow && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool CListCtrl_SortItemsEx::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid() && !index.data(Qt::DisplayRole).toString().isEmpty()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        // The cell as wide as its whole text (with icon and margins) would need.
        if (itemDelegateForIndex(index)->sizeHint(option, index).width() > option.rect.width()) {
            // Given the cell's rectangle, Qt hides the tip once the mouse leaves that cell.
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), option.rect);
            return true;
        }
    }
    // Reached for empty space and for text that fits: a tip left over from another cell goes away.
    QToolTip::hideText();
    event->ignore();
    return true;
}
