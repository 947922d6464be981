#pragma once

#include <QSize>
#include <QWidget>

struct AppSettings;
class CallHistory;
class CallHistoryModel;
class CallOperations;
class CListCtrl_SortItemsEx;
class QLineEdit;

// The Logs page of the main window: the call history in a sortable list,
// with a filter box below it. Calling back goes through the call
// operations; opening a conversation is asked of the main window.
class Calls : public QWidget {
    Q_OBJECT
public:
    // designedSize: the page's size in the window as designed; the list and
    // the filter box grow from there.
    Calls(AppSettings &settings, CallHistory &history, QSize designedSize, QWidget *parent = nullptr);

    void setCallOperations(CallOperations *operations) { operations_ = operations; }

    CListCtrl_SortItemsEx *list() const { return list_; }
    QLineEdit *filterBox() const { return filterBox_; }

    // The commands of the page, on the selected rows.
    void callSelected();
    void messageSelected();
    void copySelected();
    void deleteSelected();

signals:
    void openConversationRequested(const QString &number, const QString &name);
    // In single call mode with a call running, calling back only shows the Phone tab.
    void phoneTabRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runDefaultAction(int row);
    void call(int row);
    void message(int row);
    void showMenu(const QPoint &globalPosition);
    void rememberColumnWidth(int column, int width);
    int firstSelectedRow() const;

    AppSettings &settings_;
    CallHistory &history_;
    CallOperations *operations_ = nullptr;
    CallHistoryModel *model_;
    CListCtrl_SortItemsEx *list_;
    QLineEdit *filterBox_;
};
