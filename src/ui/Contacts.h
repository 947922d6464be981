#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>

struct AppSettings;
struct Contact;
class AddDlg;
class CallOperations;
class CListCtrl_SortItemsEx;
class ContactStore;
class QLineEdit;

// The Contacts page of the main window: the phone book in a sortable list
// with presence images, a filter box below it, the contact dialog, import
// and export. Ringing contacts blink and can be picked up.
class Contacts : public QWidget {
    Q_OBJECT
public:
    Contacts(AppSettings &settings, ContactStore &store, QSize designedSize, QWidget *parent = nullptr);

    void setCallOperations(CallOperations *operations) { operations_ = operations; }

    CListCtrl_SortItemsEx *list() const { return list_; }
    QLineEdit *filterBox() const { return filterBox_; }
    // Built the first time a contact is added or edited; hidden ever after.
    AddDlg &contactDialog();

    // A subscription reported a new state for the contact.
    void presenceChanged(int key, int image, bool ringing, const QString &statusText);

    // The commands of the page, on the selected rows.
    void callSelected();
    void callPickupSelected();
    void addContact();
    void editSelected();
    void copySelected();
    // Asks first; the answer arrives later.
    void deleteSelected();
    void importFile();
    void exportFile();

signals:
    void openConversationRequested(const QString &number, const QString &name);
    // In single call mode with a call running, calling only shows the Phone tab.
    void phoneTabRequested();
    // Double-click while the conversation's call runs: transfer it to number.
    void transferRequested(const QString &number, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runDefaultAction(int row);
    void call(const QString &number);
    void callContact(const Contact &contact);
    void showMenu(const QPoint &globalPosition);
    void rememberColumnWidth(int column, int width);
    void blinkStep();
    const Contact *firstSelected() const;

    AppSettings &settings_;
    ContactStore &store_;
    CallOperations *operations_ = nullptr;
    CListCtrl_SortItemsEx *list_;
    QLineEdit *filterBox_;
    AddDlg *dialog_ = nullptr;
    QTimer blinkTimer_;  // 1310
};
