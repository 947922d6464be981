#include "conversation/CClosableTabCtrl.h"

#include <QMouseEvent>

namespace {

// Letters a tab keeps besides the ellipsis before the bar scrolls instead.
constexpr int kReadableLetters = 10;

}  // namespace

CClosableTabCtrl::CClosableTabCtrl(QWidget *parent) : QTabBar(parent)
{
    setTabsClosable(true);
    setMovable(false);  // the owner keeps its conversations in tab order
    setExpanding(false);
    setElideMode(Qt::ElideMiddle);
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

QSize CClosableTabCtrl::minimumTabSizeHint(int index) const
{
    const QSize full = tabSizeHint(index);
    // The toolkit's smallest tab already shows three letters and the ellipsis.
    const int readable = QTabBar::minimumTabSizeHint(index).width()
                         + fontMetrics().averageCharWidth() * (kReadableLetters - 4);
    const int share = width() / qMax(1, count());
    return QSize(qMin(full.width(), qMax(readable, share)), full.height());
}
