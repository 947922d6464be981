// The Transfer and Conference menus of the conversation window.
#include "conversation/MessagesDlg.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "conversation/Conversation.h"

#include <QMenu>

// Acts on the selected tab's call and shows nothing when that tab has no call. Which entries
// appear enabled comes from one callMenus() answer taken at opening; a change in the call while
// the menu is up does not update it.
void MessagesDlg::showCallMenu(bool conference, const QPoint &at)
{
    const Conversation *conversation = selectedConversation();
    if (!conversation || conversation->callId == -1)
        return;
    const int callId = conversation->callId;
    const ConferenceRules::Menus offered = calls_.callMenus(callId);
    // Built anew each time; it goes when it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Both helpers copy the action into the connection, because the entries are triggered after
    // this method has returned and its locals are gone. Each submenu entry also carries the id of
    // the other call it stands for.
    const auto addEntries = [this, menu](const QString &title, const QList<ConferenceRules::MenuEntry> &entries,
                                         auto action) {
        QMenu *submenu = menu->addMenu(Translate(title));
        for (const ConferenceRules::MenuEntry &entry : entries) {
            const QString label = entry.label.isEmpty() ? Translate(QStringLiteral("Conference")) : entry.label;
            const int other = entry.callId;
            connect(submenu->addAction(label), &QAction::triggered, this, [action, other] { action(other); });
        }
        // With no entries the title stays in the menu, greyed out, so the menu keeps the same
        // layout for every call.
        submenu->setEnabled(!entries.isEmpty());
    };
    const auto addAction = [this, menu](const QString &title, bool enabled, auto action) {
        QAction *item = menu->addAction(Translate(title));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, action);
    };
    if (conference) {
        // The call id is captured by value: merging still concerns the call the menu was opened
        // for if another tab is selected meanwhile.
        addEntries(QStringLiteral("Merge"), offered.merge, [this, callId](int other) { calls_.mergeCalls(callId, other); });
        addAction(QStringLiteral("Merge All"), !offered.merge.isEmpty(), [this, callId] { calls_.mergeAll(callId); });
        addAction(QStringLiteral("Invite to Conference"), offered.inviteToConference,
                  [this] { emit transferDialogRequested(true); });
        menu->addSeparator();
        addAction(QStringLiteral("Separate"), offered.separate, [this, callId] { calls_.separate(callId); });
        addAction(QStringLiteral("Separate All"), offered.separate, [this, callId] { calls_.separateAll(callId); });
        addAction(QStringLiteral("Disconnect"), offered.separate, [this, callId] { calls_.hangUpCall(callId); });
    } else {
        addAction(QStringLiteral("Call Transfer"), offered.callTransfer, [this] { emit transferDialogRequested(false); });
        addEntries(QStringLiteral("Attended Transfer"), offered.attendedTransfer,
                   [this, callId](int other) { calls_.attendedTransfer(callId, other); });
    }
    // popup() returns at once and does not wait for a choice.
    menu->popup(at);
}
