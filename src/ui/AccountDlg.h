#pragma once

#include "settings/Account.h"

#include <QDialog>
#include <QPointer>

struct AppSettings;
class QCheckBox;
class QComboBox;
class QHostInfo;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

// The account dialog: edits one SIP account or the local account. It moves
// values between its controls and a working record; the main window stores
// the record and runs the account flows when asked by the signals. Modeless,
// of fixed size; it deletes itself when it closes.
class AccountDlg : public QDialog {
    Q_OBJECT
public:
    explicit AccountDlg(AppSettings &settings, QWidget *parent = nullptr);
    ~AccountDlg() override;

    // -1 for a new account, 0 for the local account, n for account n. An
    // account that does not load is edited as a new one.
    void load(int index);
    int index() const { return index_; }
    // The Password box gets the focus with the caret after its last character.
    void focusPassword();

signals:
    // Save passed the check of the required fields; the dialog has hidden
    // itself and goes once the receiver returns.
    void saveRequested(int index, const Account &account);
    // The user confirmed the removal of account n; the dialog goes as on Save.
    void removeRequested(int index);

private:
    QLineEdit *addTextBox(const char *name);
    void fillPublicAddresses(const QHostInfo &host);
    void showControls();
    void readControls();
    void displayPassword();
    void save();
    void askToRemove();

    AppSettings &settings_;
    int index_ = -1;
    Account account_;
    QLineEdit *label_, *server_, *proxy_, *username_, *domain_, *authID_, *password_, *displayName_,
        *voicemailNumber_, *dialingPrefix_, *dialPlan_, *registerRefresh_, *keepAlive_;
    QLabel *usernameMarker_, *domainMarker_, *passwordLink_;
    QCheckBox *hideCID_, *publish_, *allowRewrite_, *ICE_, *disableSessionTimer_;
    QComboBox *mediaEncryption_, *transport_, *publicAddr_;
    QPushButton *remove_;
    QPointer<QMessageBox> question_;
    int hostLookup_ = -1;
};
