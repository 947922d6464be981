#pragma once

#include <QTabBar>

// A tab bar whose tabs each carry a close button; a middle click on a tab
// closes it too. Closing is only asked for: the owner removes the tab.
// A tab's tooltip shows its full text.
class CClosableTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CClosableTabCtrl(QWidget *parent = nullptr);

signals:
    void closeRequested(int index);
    void doubleClicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Tabs share the bar rather than shrink to a few letters; names too long
    // for their share lose their middle, and scroll buttons come before
    // names become unreadable.
    QSize minimumTabSizeHint(int index) const override;
};
