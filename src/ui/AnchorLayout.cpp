/*
 * Places child widgets by scaling the parent's growth since the layout was created. addAnchor()
 * records a rectangle and its shares, and setGeometry() runs each record through place() whenever
 * the parent is laid out. The layout owns the items, not the widgets behind them.
 */
#include "ui/AnchorLayout.h"

#include <QWidget>

AnchorLayout::AnchorLayout(QWidget *parent) : QLayout(parent), designedSize_(parent->size())
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::~AnchorLayout()
{
    for (const Entry &entry : entries_)
        delete entry.item;
}

void AnchorLayout::addAnchor(QWidget *child, Anchor anchor)
{
    addAnchor(child, child->geometry(), anchor);
}

void AnchorLayout::addAnchor(QWidget *child, const QRect &designed, Anchor anchor)
{
    addChildWidget(child);
    entries_.push_back({new QWidgetItem(child), anchor, designed});
    invalidate();
}

// Moves first, then stretches the right and bottom edges. For a parent grown from 200x100 to
// 300x150, kBottomFullWidth turns a 180x15 rectangle at (10, 80) into 280x15 at (10, 130). Integer
// division drops fractions of a pixel.
QRect AnchorLayout::place(const QRect &designed, Anchor anchor, QSize designedParent, QSize parentSize)
{
    const int dx = parentSize.width() - designedParent.width();
    const int dy = parentSize.height() - designedParent.height();
    QRect placed = designed.translated(dx * anchor.xMove / 100, dy * anchor.yMove / 100);
    placed.setRight(placed.right() + dx * anchor.widthGrow / 100);
    placed.setBottom(placed.bottom() + dy * anchor.heightGrow / 100);
    return placed;
}

// Widgets are anchored through addAnchor(), which knows their rectangle.
void AnchorLayout::addItem(QLayoutItem *item)
{
    entries_.push_back({item, kFixed, item->geometry()});
}

int AnchorLayout::count() const
{
    return int(entries_.size());
}

QLayoutItem *AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? entries_[index].item : nullptr;
}

// Ownership of the item passes to the caller, since the destructor deletes only what is still
// listed.
QLayoutItem *AnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = entries_[index].item;
    entries_.erase(entries_.begin() + index);
    return item;
}

QSize AnchorLayout::sizeHint() const
{
    return designedSize_;
}

QSize AnchorLayout::minimumSize() const
{
    return designedSize_;
}

// Hidden children are placed too (a layout item would skip them), so that a
// page shown later by its tab has the right size at once.
void AnchorLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    for (const Entry &entry : entries_) {
        // Computed from the designed rectangle, not the present one, so rounding does not add up
        // over many resizes.
        const QRect placed = place(entry.designed, entry.anchor, designedSize_, rect.size()).translated(rect.topLeft());
        if (QWidget *widget = entry.item->widget())
            widget->setGeometry(placed);
        else
            entry.item->setGeometry(placed);
    }
}
