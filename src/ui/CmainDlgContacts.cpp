// The main window's side of the phone book: the store, its page, the name
// lookups of the call windows and the contacts' presence subscriptions.
#include "ui/CmainDlg.h"

#include "app/LanguagePack.h"
#include "app/Log.h"
#include "app/Product.h"
#include "calls/CallTarget.h"
#include "calls/ErrorText.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactStoreLookup.h"
#include "contacts/ContactSubscriptions.h"
#include "contacts/UsersDirectory.h"
#include "engine/EngineController.h"
#include "engine/WindowMessage.h"
#include "settings/AppSettings.h"
#include "ui/AnchorLayout.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/Contacts.h"

#include <QMessageBox>

// Runs before the call manager is created, which needs `contacts_`. The page takes its size and
// parent from `pageAnchors_` and `pageArea_`, so the tabs must exist already.
void CmainDlg::createContacts()
{
    contactStore_ = new ContactStore(settings_.paths.contactsFile, &settings_.file(), this);
    // The context is built at each conversion, not once, so a number is always turned into an
    // address with the account, transport and engine state of that moment.
    contactStore_->setNumberToUri([this](const QString &number) {
        const CallTargetContext context{settings_.account,          settings_.accountId,
                                        int(engine_->transportKind()), engine_->isStarted(),
                                        engine_->activeAccountId(),  engine_->localAccountId()};
        return DialStringToUri(context, number);
    });
    // The window keeps ownership and the store gets a plain pointer, so replacing this object
    // means calling setSubscriptions() again.
    contactSubscriptions_ = std::make_unique<ContactSubscriptions>(settings_, *engine_);
    contactStore_->setSubscriptions(contactSubscriptions_.get());
    contacts_ = std::make_unique<ContactStoreLookup>(*contactStore_);

    contactsPage_ = new Contacts(settings_, *contactStore_, pageAnchors_->minimumSize(), pageArea_);
    contactsPage_->list()->sortBy(ContactStore::NameColumn, Qt::AscendingOrder);
    // Loaded only after the number conversion, the subscriptions and the page's sort order are
    // set, so that all of them are in place for the contacts read.
    contactStore_->load();
    setContactsPage(contactsPage_);
}

void CmainDlg::connectContacts()
{
    // Needs setCallOperations() to have run, which is why this half of the setup waits for the
    // call manager.
    contactsPage_->setCallOperations(operations_);
    connect(contactsPage_, &Contacts::phoneTabRequested, this, [this] { selectTab(PhoneTab); });
    // Signal to signal: the page's request leaves as the window's own and is answered by the
    // handler connected in createCallHandling().
    connect(contactsPage_, &Contacts::openConversationRequested, this, &CmainDlg::openConversationRequested);
    connect(contactsPage_, &Contacts::transferRequested, this,
            [this](const QString &number) { openTransferDialog(false, number); });

    // The presence subscriptions follow the engine and the active account: switching accounts ends
    // them through activeAccountLeaving, and the next registration asks for them again.
    connect(engine_, &EngineController::started, contactStore_, &ContactStore::forgetSubscriptions);
    connect(engine_, &EngineController::stopping, contactStore_, &ContactStore::unsubscribeAll);
    connect(engine_, &EngineController::activeAccountLeaving, contactStore_, &ContactStore::unsubscribeAll);
    connect(engine_, &EngineController::registered, contactStore_, &ContactStore::subscribeAll);
    connect(engine_, &EngineController::engineEvent, this, [this](const EngineEvent &event) {
        // Other engine events are ignored. `lParam` packs two things: the mask 0xff keeps the low
        // byte, a state from 0 to 255, and the ringing flag is tested on its own.
        if (event.message == UM_ON_BUDDY_STATE)
            contactsPage_->presenceChanged(event.wParam, event.lParam & 0xff,
                                           (event.lParam & SipEngine::kBuddyRinging) != 0, event.text);
    });
    // The shared phone book: an address of its own is loaded when the stack
    // comes up, one made from the account at each registration.
    auto *directory = new UsersDirectory(settings_, *contactStore_, this);
    // This test and the one in the next handler are opposites, so for a given address only one of
    // the two events loads the directory.
    connect(engine_, &EngineController::started, directory, [this, directory] {
        if (!DirectoryDocument::dependsOnAccount(settings_.usersDirectory))
            directory->load();
    });
    connect(engine_, &EngineController::registrationReported, directory, [this, directory](int statusCode) {
        if (statusCode == 200 && DirectoryDocument::dependsOnAccount(settings_.usersDirectory))
            directory->load();
    });

    connect(contactStore_, &ContactStore::subscribeFailed, this, [this](int status) {
        // open() returns at once, so the box must outlive this lambda: it is created on the heap
        // and deletes itself when closed. Each failure reported opens a box of its own.
        auto *box = new QMessageBox(QMessageBox::Critical, Translate(kProductName),
                                    Translate(QStringLiteral("Presence Subscription error")) + QStringLiteral(": ")
                                        + ErrorText(status),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}
