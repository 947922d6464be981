#pragma once

#include <QTreeView>

// A list of rows with columns, sorted by a click on a column header:
// ascending on the first click, the other way round on the next. The model
// does the comparing, so a column can sort by a value other than its text.
// Double-click and Enter ask for the default action; the context menu is
// asked for at the mouse, or from the keyboard beside the selected row.
// A cell whose text is cut off shows the whole text as its tooltip.
class CListCtrl_SortItemsEx : public QTreeView {
    Q_OBJECT
public:
    explicit CListCtrl_SortItemsEx(QWidget *parent = nullptr);

    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Selected rows, top to bottom.
    QList<int> selectedRowNumbers() const;

signals:
    void defaultActionRequested(int row);
    void menuRequested(const QPoint &globalPosition);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onHeaderClicked(int column);

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
