#pragma once

#include "conversation/ConversationLog.h"
#include "conversation/ConversationRules.h"

#include <QWidget>

#include <memory>
#include <vector>

class CallOperations;
class CClosableTabCtrl;
class ContactLookup;
class QPushButton;
class QTextEdit;
struct AppSettings;
struct CallData;
struct CallInfo;
struct Conversation;

// The conversation window: one tab per remote party with its call buttons and
// its event log. Created hidden at start; closing it hides it.
class MessagesDlg : public QWidget {
    Q_OBJECT
public:
    MessagesDlg(AppSettings &settings, CallOperations &calls, const ContactLookup &contacts, bool hiddenMode,
                ConversationLog::Clock clock = {}, QWidget *parent = nullptr);
    ~MessagesDlg() override;

    // Finds or opens the tab of the party at address and gives it the call, if
    // one is given. Null when findOnly finds nothing, or when the party's tab
    // already has another call: that call is then refused with 486.
    Conversation *OpenTab(const QString &address, const QString &name, bool select, const CallInfo *call = nullptr,
                          const std::shared_ptr<CallData> &data = nullptr, bool stayHidden = false,
                          bool findOnly = false);

    // Writes an event line to the tab's log; unless quiet, a visible window
    // comes to the front.
    void AddLogLine(Conversation &conversation, const QString &text, bool quiet);
    // The call's state as its tab shows it; ringing states stay quiet.
    void setCallStatus(Conversation &conversation, const QString &text, bool ringing);

    // Sets the tab's icon for the call's state; call null removes it.
    void UpdateTabIcon(const Conversation &conversation, const CallInfo *call, const CallData *data);
    // The icon of the call's tab, from what the engine now tells of the call.
    void checkCallTab(int callId);
    // Detaches the ended call from its tab, then moves to another call's tab.
    void callEnded(const CallInfo &call);
    // Selects a tab with a call, resuming it when held, else the tab of the
    // call that ended last.
    void lastCall();
    // index -1: the selected tab. With spare, a tab with a call stays (false).
    bool closeTab(int index, bool spare);
    void closeAllTabs();
    // Call or End Call for the selected tab, and its call controls as the
    // engine now reports the call (also after a hold or media change).
    void showCallButtons(bool hasCall);
    // The Transfer or Conference menu of the selected tab's call, at a screen position.
    void showCallMenu(bool conference, const QPoint &at);

    Conversation *selectedConversation() const;
    Conversation *conversationOfCall(int callId) const;
    int tabCount() const;
    Conversation *conversationAt(int index) const;
    CClosableTabCtrl *tabs() const { return tabs_; }
    QTextEdit *logView() const { return logView_; }

signals:
    void callControlsChanged(const ConversationRules::CallControls &controls);
    void dialerNumberRequested(const QString &number);
    void dialerClearRequested();
    void mainWindowToFrontRequested();
    void settingsChanged();
    void lastTabClosed();
    // The transfer dialog, for a blind transfer or a conference invitation.
    void transferDialogRequested(bool invite);
    // The call of the selected tab has ended.
    void selectedCallEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    // call: what is known of the selected tab's call, null to ask the engine.
    void onTabSelected(const CallInfo *call);
    void applyCallButtons(bool hasCall, const CallInfo *call);
    void refreshControls(const CallInfo *call);
    void selectTab(int index, const CallInfo *call = nullptr);
    void showLog(const Conversation &conversation);
    void scrollLogToEnd();
    int indexOf(const Conversation *conversation) const;
    bool hasActiveAccount() const;
    void onHoldClicked();
    void onCallClicked();
    void onEndCallClicked();
    // Esc and the title bar: the window stays while the selected tab has a call.
    bool closeByUser();
    void hideAndHangUp();

    AppSettings &settings_;
    CallOperations &calls_;
    const ContactLookup &contacts_;
    const bool hiddenMode_;
    ConversationLog log_;
    std::vector<std::unique_ptr<Conversation>> conversations_;  // in tab order
    Conversation *lastCallConversation_ = nullptr;
    ConversationRules::CallControls controls_;

    CClosableTabCtrl *tabs_ = nullptr;
    QPushButton *lastCallButton_ = nullptr;
    QPushButton *closeAllButton_ = nullptr;
    QPushButton *callButton_ = nullptr;
    QPushButton *videoCallButton_ = nullptr;
    QPushButton *holdButton_ = nullptr;
    QPushButton *transferButton_ = nullptr;
    QPushButton *conferenceButton_ = nullptr;
    QPushButton *endCallButton_ = nullptr;
    QTextEdit *logView_ = nullptr;
};
