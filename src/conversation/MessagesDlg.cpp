/*
 * Runs the conversation window: a tab bar, the call buttons of the selected tab and one log view
 * that the tabs share. conversations_ and the tab bar run in parallel by index, so a tab is added
 * to or removed from both, with the bar's signals blocked meanwhile. OpenTab finds or makes a
 * party's tab and ties a call to it; callEnded unties it again. A change of selection ends in
 * onTabSelected, which fills title, buttons and log from the conversation. Lines for tabs not
 * selected are just stored until then.
 */
#include "conversation/MessagesDlg.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "calls/SipAddress.h"
#include "contacts/ContactLookup.h"
#include "conversation/CClosableTabCtrl.h"
#include "conversation/Conversation.h"
#include "settings/AppSettings.h"
#include "ui/IconCache.h"
#include "ui/WindowTranslator.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>

#include <algorithm>
#include <optional>

namespace {

// The window's first size; it may not be made smaller.
constexpr QSize InitialSize(450, 120);
constexpr int HoldIcon = 163;
constexpr int HeldIcon = 213;

QIcon buttonIcon(const char *file)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1StringView(file)));
}

QPushButton *makeButton(const char *text, const QIcon &icon, QWidget *parent)
{
    auto *button = new QPushButton(icon, QString::fromLatin1(text), parent);
    button->setAutoDefault(false);
    return button;
}

// Copies the text under the lock, so the caller can use it after the lock is released. Without
// data it is empty, which gives a caption without a diverter.
QString diversionOf(const std::shared_ptr<CallData> &data)
{
    if (!data)
        return {};
    std::lock_guard guard(data->lock);
    return data->diversion;
}

}  // namespace

MessagesDlg::MessagesDlg(AppSettings &settings, CallOperations &calls, const ContactLookup &contacts,
                         bool hiddenMode, ConversationLog::Clock clock, QWidget *parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      calls_(calls),
      contacts_(contacts),
      hiddenMode_(hiddenMode),
      log_(std::move(clock))
{
    buildControls();
    WindowTranslator::translateControls(this);
    // Comes after building and translating, so that the final button texts count in the size hint.
    // The size reached here then becomes the smallest one allowed.
    resize(InitialSize.expandedTo(minimumSizeHint()));
    setMinimumSize(size());
}

MessagesDlg::~MessagesDlg() = default;

void MessagesDlg::buildControls()
{
    tabs_ = new CClosableTabCtrl(this);
    lastCallButton_ = makeButton("Last Call", buttonIcon("last-call"), this);
    closeAllButton_ = makeButton("Close All", buttonIcon("close-all"), this);
    callButton_ = makeButton("Call", buttonIcon("call"), this);
    videoCallButton_ = makeButton("Video Call", buttonIcon("video-call"), this);
    holdButton_ = makeButton("Hold", IconResources::icon(HoldIcon), this);
    holdButton_->setCheckable(true);
    transferButton_ = makeButton("Transfer", IconResources::icon(196), this);
    conferenceButton_ = makeButton("Conference", buttonIcon("conference"), this);
    endCallButton_ = makeButton("End Call", buttonIcon("call-end"), this);
    // Video calls are not offered.
    for (QPushButton *hidden : {videoCallButton_, holdButton_, transferButton_, conferenceButton_, endCallButton_})
        hidden->hide();

    logView_ = new QTextEdit(this);
    logView_->setObjectName(QStringLiteral("Messages List"));
    logView_->setReadOnly(true);
    logView_->setUndoRedoEnabled(false);
    logView_->setFont(ConversationLog::defaultFont());
    logView_->setContextMenuPolicy(Qt::NoContextMenu);  // the window's own menu serves it
    ConversationLog::prepareDocument(*logView_->document());

    // The tabs get a row of their own: beside the buttons the names would
    // not fit. The buttons belong to the selected tab and sit under it.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {lastCallButton_, closeAllButton_, callButton_, videoCallButton_, holdButton_,
                                transferButton_, conferenceButton_, endCallButton_})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    layout->addWidget(logView_, 1);

    // Fires for choices made in the bar itself. Code that adds, removes or selects tabs blocks the
    // signal and calls onTabSelected on its own where the selection needs it.
    connect(tabs_, &CClosableTabCtrl::currentChanged, this, [this] { onTabSelected(nullptr); });
    connect(tabs_, &CClosableTabCtrl::closeRequested, this, [this](int index) { closeTab(index, false); });
    connect(lastCallButton_, &QPushButton::clicked, this, &MessagesDlg::lastCall);
    connect(closeAllButton_, &QPushButton::clicked, this, &MessagesDlg::closeAllTabs);
    connect(callButton_, &QPushButton::clicked, this, &MessagesDlg::onCallClicked);
    connect(endCallButton_, &QPushButton::clicked, this, &MessagesDlg::onEndCallClicked);
    connect(holdButton_, &QPushButton::clicked, this, &MessagesDlg::onHoldClicked);
    connect(transferButton_, &QPushButton::clicked, this,
            [this] { showCallMenu(false, transferButton_->mapToGlobal(QPoint(0, transferButton_->height()))); });
    connect(conferenceButton_, &QPushButton::clicked, this,
            [this] { showCallMenu(true, conferenceButton_->mapToGlobal(QPoint(0, conferenceButton_->height()))); });
}

bool MessagesDlg::hasActiveAccount() const
{
    return settings_.accountId != 0;
}

// Looks the party up by its normalised key and adds a tab if there is none. Null comes back in two
// cases: the tab already holds a different call, or findOnly is set and no tab exists. A name
// passed in wins over any lookup; without one, a tab that already had a call keeps its name, while
// an idle tab is named afresh.
Conversation *MessagesDlg::OpenTab(const QString &address, const QString &name, bool select, const CallInfo *call,
                                   const std::shared_ptr<CallData> &data, bool stayHidden, bool findOnly)
{
    SipAddress parsed = ParseSipAddress(address);
    const bool incoming = call && call->role == CallRole::Callee;
    ConversationRules::normaliseHost(parsed, incoming, {settings_.accountId, settings_.account.domain});
    const QString key = ConversationRules::tabKey(parsed);

    const auto found = std::find_if(conversations_.begin(), conversations_.end(),
                                    [&key](const auto &conversation) { return conversation->address == key; });
    Conversation *conversation = found == conversations_.end() ? nullptr : found->get();
    // Noted before callId is set below, because the later steps need to know whether the tab was
    // idle on entry.
    const bool hadNoCall = conversation && conversation->callId == -1;
    if (conversation && call && conversation->callId != call->id) {
        if (!hadNoCall) {
            // A tab holds one call: the party's second call is refused.
            if (call->state != CallState::Disconnected)
                calls_.postAnswerCall(call->id, -486);
            return nullptr;
        }
        conversation->callId = call->id;
    }
    if (!conversation && findOnly)
        return nullptr;

    QString partyName = name;
    if (partyName.isEmpty())
        partyName = conversation && !hadNoCall
                        ? conversation->name
                        : ConversationRules::partyName(parsed, key, settings_.account, settings_.accountId, contacts_);
    const QString caption = ConversationRules::caption(partyName, diversionOf(data));

    if (!conversation) {
        auto created = std::make_unique<Conversation>();
        created->name = partyName;
        created->address = key;
        created->uriParameters = parsed.parameters;
        created->callId = call ? call->id : -1;
        conversation = created.get();
        // The vector owns each conversation through a pointer, so the address returned to callers
        // stays valid while the vector grows. It ends when closeTab erases the entry.
        conversations_.push_back(std::move(created));
        // The bar makes its first tab current by itself, but silently here as its signals are
        // blocked, so onTabSelected is called by hand below.
        const bool first = tabs_->count() == 0;
        {
            const QSignalBlocker blocker(tabs_);
            tabs_->setTabToolTip(tabs_->addTab(caption), caption);
        }
        // A hidden tab bar does not tell the layout that its height changed.
        tabs_->updateGeometry();
        if (first)
            onTabSelected(call);
    } else {
        // An idle tab takes the parameters of the new address; a tab with a call keeps those it
        // has.
        if (hadNoCall)
            conversation->uriParameters = parsed.parameters;
        const bool selected = conversation == selectedConversation();
        if (partyName != conversation->name) {
            conversation->name = partyName;
            if (selected)
                setWindowTitle(partyName);
        }
        tabs_->setTabText(indexOf(conversation), caption);
        tabs_->setTabToolTip(indexOf(conversation), caption);
        // A tab that is already selected does not pass through selectTab below, so its buttons are
        // brought up to date here.
        if (selected && call)
            applyCallButtons(conversation->callId != -1, call);
    }

    if (call)
        UpdateTabIcon(*conversation, call, data.get());
    const int index = indexOf(conversation);
    // Skipped for the current tab, whose log would otherwise be redrawn for nothing.
    if (select && index != tabs_->currentIndex())
        selectTab(index, call);
    if (isHidden() && !stayHidden && !hiddenMode_)
        show();
    return conversation;
}

void MessagesDlg::AddLogLine(Conversation &conversation, const QString &text, bool quiet)
{
    // Comes first, so that a quick repeat neither adds a line nor pulls the window to the front.
    if (!log_.takeEvent(conversation, text))
        return;
    if (isVisible() && !quiet) {
        raise();
        activateWindow();
    }
    // Reuses the time takeEvent has just set, so the line and the repeat check rest on one clock
    // reading.
    conversation.log.push_back({conversation.lastEventTime, text});
    if (&conversation == selectedConversation()) {
        ConversationLog::appendLine(*logView_->document(), conversation.log.back());
        scrollLogToEnd();
    }
}

void MessagesDlg::setCallStatus(Conversation &conversation, const QString &text, bool ringing)
{
    // Ringing goes in as quiet: the line is logged, but the window does not take the focus.
    AddLogLine(conversation, text, ringing);
}

void MessagesDlg::UpdateTabIcon(const Conversation &conversation, const CallInfo *call, const CallData *data)
{
    const int index = indexOf(&conversation);
    if (index < 0)
        return;
    // No call, or a state without an icon, leads to -1 and so clears the tab's icon.
    const int icon = call ? ConversationRules::tabIconIndex(*call, data) : -1;
    tabs_->setTabIcon(index, icon < 0 ? QIcon()
                                      : IconResources::icon(ConversationRules::tabIconNumber(icon)));
}

void MessagesDlg::checkCallTab(int callId)
{
    const Conversation *conversation = conversationOfCall(callId);
    const std::optional<CallInfo> call = calls_.callInfo(callId);
    // When the call cannot be read the icon stays as it is; passing a null call on would clear it.
    if (conversation && call)
        UpdateTabIcon(*conversation, &*call, calls_.callData(callId).get());
}

// Unties the call from its tab but keeps the tab and its log. callId has to be cleared before
// lastCall runs, since lastCall looks for tabs with a call and could otherwise settle on the one
// that has just ended.
void MessagesDlg::callEnded(const CallInfo &call)
{
    if (Conversation *conversation = conversationOfCall(call.id)) {
        lastCallConversation_ = conversation;
        conversation->callId = -1;
        if (conversation == selectedConversation()) {
            applyCallButtons(false, nullptr);
            emit selectedCallEnded();
        }
    }
    lastCall();
}

// Selects the first tab in tab order, other than the current one, that holds a call. With calls in
// tabs 1 and 2, repeated use goes from 1 to 2 and back to 1. If only the current tab has a call,
// the selection stays. If no tab has one, the tab whose call ended last is selected.
void MessagesDlg::lastCall()
{
    const int selected = tabs_->currentIndex();
    bool anyCall = false;
    for (int index = 0; index < tabCount(); ++index) {
        if (conversations_[size_t(index)]->callId == -1)
            continue;
        anyCall = true;
        if (index != selected) {
            selectTab(index);
            break;
        }
    }
    if (anyCall) {
        // selectTab has refreshed controls_ by now, so it describes the tab just selected, or the
        // current one if the selection stayed.
        if (controls_.holdEnabled && controls_.holdPressed)
            onHoldClicked();  // resumes it
        return;
    }
    // Gives -1 for null, which is the value until a call has ended and again after closeTab has
    // removed that tab.
    const int last = indexOf(lastCallConversation_);
    if (last >= 0 && last != selected)
        selectTab(last);
}

// An index of -1 means the current tab. With spare set, a tab that holds a call is left alone and
// the result is false; otherwise its call is hung up first. True means that a tab was removed.
bool MessagesDlg::closeTab(int index, bool spare)
{
    if (index == -1)
        index = tabs_->currentIndex();
    Conversation *conversation = conversationAt(index);
    if (!conversation)
        return false;
    if (conversation->callId != -1) {
        if (spare)
            return false;
        calls_.hangUpCall(conversation->callId);
    }
    // Cleared before the conversation is destroyed below, so that lastCall does not keep a
    // dangling pointer.
    if (lastCallConversation_ == conversation)
        lastCallConversation_ = nullptr;

    // Read before the removal, because the bar then changes its current index by itself.
    const int previous = tabs_->currentIndex();
    {
        // Until the erase below, the bar and conversations_ differ by one entry, and a selection
        // signal in between would show the wrong conversation.
        const QSignalBlocker blocker(tabs_);
        tabs_->removeTab(index);
    }
    tabs_->updateGeometry();
    conversations_.erase(conversations_.begin() + index);
    if (tabCount() > 0) {
        // Keeps the selected position, cut to the last tab: with four tabs, closing the selected
        // tab 3 gives min(3, 2) and selects tab 2.
        selectTab(std::min(previous, tabCount() - 1));
        return true;
    }
    // With no tab left onTabSelected would return at once, so the log and the title are emptied
    // here.
    logView_->clear();
    setWindowTitle({});
    hideAndHangUp();
    emit lastTabClosed();
    return true;
}

void MessagesDlg::closeAllTabs()
{
    int index = 0;
    // A closed tab pulls the next one to its index, so the index moves on only past a tab that is
    // kept. With three tabs and a call in the middle one, the first goes, the call's tab is then
    // kept at 0, and the last goes from 1.
    while (index < tabCount()) {
        if (!closeTab(index, true))
            ++index;
    }
}

void MessagesDlg::showCallButtons(bool hasCall)
{
    const Conversation *conversation = selectedConversation();
    std::optional<CallInfo> call;
    if (hasCall && conversation && conversation->callId != -1)
        call = calls_.callInfo(conversation->callId);
    applyCallButtons(hasCall, call ? &*call : nullptr);
}

// hasCall and call are separate because a tab may hold a call whose state cannot be read. End Call
// is then still shown, while hold, transfer and conference are hidden.
void MessagesDlg::applyCallButtons(bool hasCall, const CallInfo *call)
{
    callButton_->setVisible(!hasCall);
    endCallButton_->setVisible(hasCall);
    refreshControls(hasCall ? call : nullptr);
}

Conversation *MessagesDlg::selectedConversation() const
{
    return conversationAt(tabs_->currentIndex());
}

Conversation *MessagesDlg::conversationOfCall(int callId) const
{
    // Idle tabs store -1, so a search for it would return the first idle tab.
    if (callId == -1)
        return nullptr;
    for (const auto &conversation : conversations_) {
        if (conversation->callId == callId)
            return conversation.get();
    }
    return nullptr;
}

int MessagesDlg::tabCount() const
{
    return int(conversations_.size());
}

Conversation *MessagesDlg::conversationAt(int index) const
{
    return index >= 0 && index < tabCount() ? conversations_[size_t(index)].get() : nullptr;
}

int MessagesDlg::indexOf(const Conversation *conversation) const
{
    for (int index = 0; index < tabCount(); ++index) {
        if (conversations_[size_t(index)].get() == conversation)
            return index;
    }
    return -1;
}

// Calls onTabSelected itself instead of leaving it to the signal. It thus runs once, gets the call
// the caller already has, and also runs when the index is already current and the bar would stay
// silent.
void MessagesDlg::selectTab(int index, const CallInfo *call)
{
    {
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(index);
    }
    onTabSelected(call);
}

void MessagesDlg::onTabSelected(const CallInfo *call)
{
    const Conversation *conversation = selectedConversation();
    if (!conversation)
        return;
    // Declared at this level because call may point into it until the function ends.
    std::optional<CallInfo> read;
    if (conversation->callId != -1 && !call) {
        read = calls_.callInfo(conversation->callId);
        if (read)
            call = &*read;
    }
    setWindowTitle(conversation->name);
    applyCallButtons(conversation->callId != -1, call);
    // In single mode the dialer follows the tab: an idle tab clears it, and an outgoing or
    // answered call puts its number there. An incoming call that still rings leaves the dialer as
    // it is.
    if (settings_.singleMode) {
        if (conversation->callId == -1) {
            emit dialerClearRequested();
        } else if (call
                   && (call->role == CallRole::Caller || call->state == CallState::Connecting
                       || call->state == CallState::Confirmed)) {
            const SipAddress address = ParseSipAddress(conversation->address);
            // On the account's own domain the user part is enough: with the domain "pbx",
            // "100@pbx" gives "100", while "100@other" is passed on whole.
            emit dialerNumberRequested(hasActiveAccount() && address.host == settings_.account.domain
                                           ? address.user
                                           : conversation->address);
        }
    }
    showLog(*conversation);
}

void MessagesDlg::showLog(const Conversation &conversation)
{
    ConversationLog::showLines(*logView_->document(), conversation);
    scrollLogToEnd();
}

void MessagesDlg::scrollLogToEnd()
{
    logView_->moveCursor(QTextCursor::End);
    logView_->ensureCursorVisible();
}

// Works out the button states once, keeps them in controls_ for lastCall and onHoldClicked, and
// passes the same values to listeners. A null call turns everything off.
void MessagesDlg::refreshControls(const CallInfo *call)
{
    const Conversation *conversation = selectedConversation();
    const bool recording = call && conversation && calls_.isRecording(conversation->callId);
    controls_ = ConversationRules::callControls(call, recording);
    holdButton_->setVisible(controls_.holdEnabled);
    transferButton_->setVisible(controls_.transferEnabled);
    conferenceButton_->setVisible(controls_.transferEnabled);
    // setChecked does not emit clicked, so this does not run onHoldClicked.
    holdButton_->setChecked(controls_.holdPressed);
    holdButton_->setIcon(IconResources::icon(controls_.holdPressed ? HeldIcon : HoldIcon));
    emit callControlsChanged(controls_);
}

void MessagesDlg::onCallClicked()
{
    const Conversation *conversation = selectedConversation();
    if (conversation && conversation->callId == -1)
        calls_.callFromTab(false, nullptr);
}

void MessagesDlg::onEndCallClicked()
{
    const Conversation *conversation = selectedConversation();
    if (conversation && conversation->callId != -1)
        calls_.hangUpCallAndConference(conversation->callId);
}

void MessagesDlg::onHoldClicked()
{
    // The button shows the engine's state; it changes when the media does.
    holdButton_->setChecked(controls_.holdPressed);
    const Conversation *conversation = selectedConversation();
    if (!conversation || conversation->callId == -1)
        return;
    // Read anew, as the call may have left Confirmed since the buttons were last drawn.
    const std::optional<CallInfo> call = calls_.callInfo(conversation->callId);
    if (call && call->state == CallState::Confirmed)
        calls_.toggleHold(conversation->callId);
}

// Hides the window only when no tab holds a call. If the selected tab is idle, lastCall brings up
// a tab with a call if there is one, and the window then stays open on it. The selection has to be
// read again after that, as it may have moved.
bool MessagesDlg::closeByUser()
{
    const Conversation *conversation = selectedConversation();
    if (conversation && conversation->callId != -1)
        return false;
    lastCall();
    conversation = selectedConversation();
    if (conversation && conversation->callId != -1)
        return false;
    hideAndHangUp();
    return true;
}

void MessagesDlg::hideAndHangUp()
{
    calls_.hangUpAllCalls(false);
    hide();
    emit mainWindowToFrontRequested();
}

void MessagesDlg::closeEvent(QCloseEvent *event)
{
    // The window lives as long as the main window; closing only hides it.
    event->ignore();
    // A spontaneous close comes from the window system, so it is the user's and is refused while a
    // tab holds a call. A close made by the program goes ahead and hangs up.
    if (event->spontaneous())
        closeByUser();
    else
        hideAndHangUp();
}

void MessagesDlg::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        closeByUser();
        break;
    // Accepted without doing anything, so that the key does not travel on to a parent widget.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MessagesDlg::contextMenuEvent(QContextMenuEvent *event)
{
    // Shown without waiting for the choice: the menu goes when it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Translate(QStringLiteral("Last Call")), this, &MessagesDlg::lastCall);
    menu->addAction(Translate(QStringLiteral("Close All")), this, &MessagesDlg::closeAllTabs);
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // A menu asked for by key opens near the widget with the focus, since the mouse may be
        // somewhere else.
        const QWidget *focused = focusWidget() ? focusWidget() : this;
        at = focused->mapToGlobal(QPoint(10, 10));
    }
    menu->popup(at);
}

void MessagesDlg::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Positions taken while hidden, maximised or minimised would overwrite the normal one.
    if (!isVisible() || isMaximized() || isMinimized())
        return;
    settings_.messagesX = x();
    settings_.messagesY = y();
    emit settingsChanged();
}

void MessagesDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Lines may have come in while the window was hidden, so the newest is brought into view.
    scrollLogToEnd();
}

void MessagesDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Any special window state, full screen included, is skipped so that the stored size remains
    // that of the normal window.
    if (!isVisible() || windowState() != Qt::WindowNoState)
        return;
    settings_.messagesW = width();
    settings_.messagesH = height();
    emit settingsChanged();
}
