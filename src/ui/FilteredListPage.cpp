/*
 * Lays out a list page at its designed size, gives the three widgets anchors for later resizing,
 * and handles Escape for such pages.
 */
#include "ui/FilteredListPage.h"

#include "ui/AnchorLayout.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {
constexpr int kIconSize = 16;
constexpr int kFilterGap = 4;
}

void layOutFilteredList(QWidget *page, QSize designedSize, QWidget *list, QWidget *searchIcon, QWidget *filterBox)
{
    const int boxHeight = filterBox->sizeHint().height();
    const int boxTop = designedSize.height() - boxHeight;
    // With a designed height of 300 and a box 24 high, the box starts at 276 and the list ends at
    // 272, leaving the gap of 4.
    list->setGeometry(0, 0, designedSize.width(), boxTop - kFilterGap);
    searchIcon->setGeometry(kFilterGap, boxTop, kIconSize, boxHeight);
    const int boxLeft = 2 * kFilterGap + kIconSize;
    filterBox->setGeometry(boxLeft, boxTop, designedSize.width() - boxLeft, boxHeight);
    auto *anchors = new AnchorLayout(page);
    anchors->addAnchor(list, AnchorLayout::kGrowBoth);
    anchors->addAnchor(searchIcon, {0, 100, 0, 0});
    anchors->addAnchor(filterBox, AnchorLayout::kBottomFullWidth);
}

bool handleFilteredListEscape(QWidget *page, QLineEdit *filterBox, const QKeyEvent *event)
{
    // Escape with a modifier returns false, so the caller can treat it as any other key.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    // An already empty box still uses up the key, so Escape there does not hide the window.
    if (page->focusWidget() == filterBox)
        filterBox->clear();
    else
        page->window()->hide();
    return true;
}
