#pragma once

#include <QList>
#include <QObject>

struct AppSettings;
class CallOperations;
class ContactLookup;
class QWidget;
class RinginDlg;

// The open incoming-call popups in the order they were opened, one per ringing
// call, kept by the main window. Places each new popup, brings it forward as
// the settings ask, and tells when the last one has gone. It and the popups
// are children of the main window.
class RinginPopups : public QObject {
    Q_OBJECT
public:
    // mainWindow: the popups' owner, brought forward with them.
    RinginPopups(AppSettings &settings, CallOperations &calls, const ContactLookup &contacts,
                 QWidget &mainWindow);

    // Presents a call that rings; null when the engine has stopped or no longer
    // knows the call.
    RinginDlg *open(int callId);
    // The call left the ringing states: its popup closes, the call is untouched.
    void closeForCall(int callId);
    // Shows every popup again in its normal state (the main window came back).
    void showAll();

    bool isEmpty() const { return popups_.isEmpty(); }
    const QList<RinginDlg *> &popups() const { return popups_; }
    // The oldest popup, which media keys and the headset answer; null when none.
    RinginDlg *first() const { return popups_.value(0); }
    // The newest popup, which the headset declines; null when none.
    RinginDlg *newest() const { return popups_.isEmpty() ? nullptr : popups_.last(); }
    RinginDlg *find(int callId) const;

signals:
    // No popup is left open, or none could be opened while none was: the ring stops.
    void ringSoundStopRequested();
    // The user dismissed a popup: the main window's status line shows this.
    void statusChanged(const QString &text, int icon);
    // The program is not in front and does not come forward: a notice tells who calls.
    void noticeRequested(const QString &title, const QString &text);
    // A popup refused its call; forwarded from RinginDlg::declined.
    void declined(const QString &sipCallId);

private:
    void place(RinginDlg &popup);
    void present(RinginDlg &popup);
    void remove(RinginDlg *popup);

    AppSettings &settings_;
    CallOperations &calls_;
    const ContactLookup &contacts_;
    QWidget &mainWindow_;
    QList<RinginDlg *> popups_;
};
