#pragma once

#include <QTabBar>

// A tab bar whose tabs each carry a close button; a middle click on a tab
// closes it too. Closing is only asked for: the owner removes the tab.
class CClosableTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CClosableTabCtrl(QWidget *parent = nullptr);

signals:
    void closeRequested(int index);
    void doubleClicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
