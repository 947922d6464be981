#pragma once

#include <QSize>

class QKeyEvent;
class QLineEdit;
class QWidget;

// The list pages' shape: the list above, a search icon and the filter box in
// a row along the bottom; the list grows with the page, the box in width.
void layOutFilteredList(QWidget *page, QSize designedSize, QWidget *list, QWidget *searchIcon, QWidget *filterBox);

// Escape in the filter box empties it and nothing more; elsewhere on the page
// it hides the main window. True when the key was Escape and is handled.
bool handleFilteredListEscape(QWidget *page, QLineEdit *filterBox, const QKeyEvent *event);
