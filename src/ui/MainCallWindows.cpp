/*
 * Carries the call handling's requests to the conversation window, the dialer and the
 * incoming-call popups. A request names a tab by address or call id, which is resolved to a
 * Conversation on the spot; lookups answer with a CallTab, so no Conversation pointer leaves
 * through the public methods. Wherever a widget is needed, its pointer is tested first: without
 * it, queries answer nullopt or false and actions do nothing.
 */
#include "ui/MainCallWindows.h"

#include "calls/CallStateText.h"
#include "conversation/Conversation.h"
#include "conversation/MessagesDlg.h"
#include "ui/Dialer.h"
#include "ui/RinginPopups.h"

#include <QApplication>

namespace
{
// Passes a null conversation on as nullopt, so the lookups below can hand over their result
// unchecked.
std::optional<CallTab> snapshot(const Conversation *conversation)
{
    if (!conversation)
        return std::nullopt;
    return CallTab{conversation->name, conversation->address, conversation->uriParameters, conversation->tail,
                   conversation->callId};
}
}  // namespace

MainCallWindows::MainCallWindows(MessagesDlg *messages, Dialer *dialer, RinginPopups *popups, QWidget *mainWindow,
                                 QObject *parent)
    : QObject(parent), messages_(messages), dialer_(dialer), popups_(popups), mainWindow_(mainWindow)
{
}

// Walks the tabs in order and returns the first whose address equals the given one exactly, or
// null. A result other than null also proves that messages_ is still there, which is why callers
// use messages_ afterwards without testing it again.
Conversation *MainCallWindows::find(const QString &address) const
{
    for (int index = 0; messages_ && index < messages_->tabCount(); ++index) {
        if (Conversation *conversation = messages_->conversationAt(index); conversation->address == address)
            return conversation;
    }
    return nullptr;
}

std::optional<CallTab> MainCallWindows::openTab(const QString &address, const QString &name, bool select,
                                                const CallInfo *call, const std::shared_ptr<CallData> &data,
                                                bool stayHidden)
{
    if (!messages_)
        return std::nullopt;
    return snapshot(messages_->OpenTab(address, name, select, call, data, stayHidden, false));
}

std::optional<CallTab> MainCallWindows::selectedTab() const
{
    return snapshot(messages_ ? messages_->selectedConversation() : nullptr);
}

std::optional<CallTab> MainCallWindows::tabOf(const QString &address) const
{
    return snapshot(find(address));
}

std::optional<CallTab> MainCallWindows::tabOfCall(int callId) const
{
    return snapshot(messages_ ? messages_->conversationOfCall(callId) : nullptr);
}

void MainCallWindows::setTail(const QString &address, const QString &tail)
{
    if (Conversation *conversation = find(address))
        conversation->tail = tail;
}

// Ties the tab to a call. The id is stored before the buttons are refreshed, so the refresh
// already finds the new one; a tab in the background needs no refresh, as the buttons are redrawn
// for the selected conversation only.
void MainCallWindows::setTabCall(const QString &address, int callId)
{
    Conversation *conversation = find(address);
    if (!conversation)
        return;
    conversation->callId = callId;
    if (conversation == messages_->selectedConversation())
        messages_->showCallButtons(true);
}

void MainCallWindows::setCallStatus(const QString &address, const QString &text, bool ringing)
{
    if (Conversation *conversation = find(address))
        messages_->setCallStatus(*conversation, text, ringing);
}

// The text depends on the new status and on the one before it, so lastMediaStatus may be
// overwritten only after MediaStatusText has run. It is updated even when the text comes back
// empty; in that case the status already shown stays.
void MainCallWindows::showMediaStatus(int callId, MediaStatus media)
{
    Conversation *conversation = messages_ ? messages_->conversationOfCall(callId) : nullptr;
    if (!conversation)
        return;
    const QString text = MediaStatusText(media, conversation->lastMediaStatus);
    conversation->lastMediaStatus = media;
    if (!text.isEmpty())
        messages_->setCallStatus(*conversation, text, false);
}

void MainCallWindows::checkCallTab(int callId)
{
    if (messages_)
        messages_->checkCallTab(callId);
}

void MainCallWindows::refreshCallControls()
{
    if (messages_)
        messages_->showCallButtons(true);
}

void MainCallWindows::callEnded(const CallInfo &call)
{
    if (messages_)
        messages_->callEnded(call);
}

void MainCallWindows::clearDialerNumber()
{
    if (dialer_)
        dialer_->clearNumberBox();
}

void MainCallWindows::updateDialerCallButtons()
{
    if (dialer_)
        dialer_->updateCallButtons();
}

void MainCallWindows::startLevelMeter()
{
    if (dialer_)
        dialer_->startLevelMeter();
}

bool MainCallWindows::popupsOpen() const
{
    return popups_ && !popups_->isEmpty();
}

void MainCallWindows::openPopup(int callId)
{
    if (popups_)
        popups_->open(callId);
}

void MainCallWindows::closePopup(int callId)
{
    if (popups_)
        popups_->closeForCall(callId);
}

// Qt reports an active window only while one of this program's own windows has the focus, dialogs
// and popups included.
bool MainCallWindows::programActive() const
{
    return QApplication::activeWindow() != nullptr;
}

// Qt still counts a minimized window as visible, hence the separate test.
bool MainCallWindows::mainWindowVisible() const
{
    return mainWindow_ && mainWindow_->isVisible() && !mainWindow_->isMinimized();
}
