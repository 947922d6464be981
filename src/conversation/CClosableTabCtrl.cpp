#include "conversation/CClosableTabCtrl.h"

#include <QMouseEvent>

CClosableTabCtrl::CClosableTabCtrl(QWidget *parent) : QTabBar(parent)
{
    setTabsClosable(true);
    setMovable(false);  // the owner keeps its conversations in tab order
    setExpanding(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    setIconSize(QSize(16, 16));
    connect(this, &QTabBar::tabCloseRequested, this, &CClosableTabCtrl::closeRequested);
    connect(this, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index >= 0)
            emit doubleClicked(index);
    });
}

void CClosableTabCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0) {
            emit closeRequested(index);
            return;
        }
    }
    QTabBar::mouseReleaseEvent(event);
}
