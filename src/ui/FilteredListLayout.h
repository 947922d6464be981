#pragma once

#include <QSize>

class QWidget;

// The list pages' shape: the list above, a search icon and the filter box in
// a row along the bottom; the list grows with the page, the box in width.
void layOutFilteredList(QWidget *page, QSize designedSize, QWidget *list, QWidget *searchIcon, QWidget *filterBox);
