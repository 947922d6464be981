#pragma once

#include "calls/CallerIdentity.h"

#include <QDialog>

struct AppSettings;
struct CallData;
struct CallInfo;
class CallOperations;
class ContactLookup;
class QLabel;
class QLineEdit;
class QPushButton;

// The small window of one ringing incoming call: who calls, Answer and
// Decline. Closing it ignores the call (the caller keeps hearing the ring),
// or declines it when the user may not ignore calls (noIgnoreCall). The window
// deletes itself when it closes.
class RinginDlg : public QDialog {
    Q_OBJECT
public:
    RinginDlg(AppSettings &settings, CallOperations &calls, const ContactLookup &contacts, int callId,
              const CallInfo &info, const CallData &data, QWidget *parent = nullptr);

    // -1 once the popup no longer stands for its call.
    int callId() const { return callId_; }
    const CallerIdentity &caller() const { return caller_; }
    bool isAnswering() const { return answering_; }

    QPushButton *answerButton() const { return answerButton_; }
    QPushButton *declineButton() const { return declineButton_; }
    QLabel *nameLabel() const { return nameLabel_; }
    QLineEdit *numberBox() const { return numberBox_; }
    QLabel *ignoreHint() const { return ignoreHint_; }

    void answer();
    // Refuses the call with 486 Busy Here and closes the popup.
    void decline();
    // The call stopped ringing: the popup closes without touching the call.
    void endRinging();

    void reject() override;

signals:
    // The user closed or declined the popup; emitted before it goes.
    void closed(int callId);
    // The call was refused here; a repeated INVITE with this Call-ID must not ring again.
    void declined(const QString &sipCallId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void refuse();
    void dismiss();

    AppSettings &settings_;
    CallOperations &calls_;
    int callId_;
    const QString sipCallId_;
    const CallerIdentity caller_;
    bool answering_ = false;
    QLabel *nameLabel_;
    QLineEdit *numberBox_;
    QPushButton *answerButton_;
    QPushButton *declineButton_;
    QLabel *ignoreHint_;
};
