// The main window's side of the phone book: the store, its page, and the
// name lookups of the call windows.
#include "ui/CmainDlg.h"

#include "app/Log.h"
#include "calls/CallTarget.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactStoreLookup.h"
#include "engine/EngineController.h"
#include "settings/AppSettings.h"
#include "ui/AnchorLayout.h"
#include "ui/CListCtrl_SortItemsEx.h"
#include "ui/Contacts.h"

void CmainDlg::createContacts()
{
    contactStore_ = new ContactStore(settings_.paths.contactsFile, &settings_.file(), this);
    contactStore_->setNumberToUri([this](const QString &number) {
        const CallTargetContext context{settings_.account,          settings_.accountId,
                                        int(engine_->transportKind()), engine_->isStarted(),
                                        engine_->activeAccountId(),  engine_->localAccountId()};
        return DialStringToUri(context, number);
    });
    contacts_ = std::make_unique<ContactStoreLookup>(*contactStore_);

    contactsPage_ = new Contacts(settings_, *contactStore_, pageAnchors_->minimumSize(), pageArea_);
    contactsPage_->list()->sortBy(ContactStore::NameColumn, Qt::AscendingOrder);
    contactStore_->load();
    setContactsPage(contactsPage_);
}

void CmainDlg::connectContacts()
{
    contactsPage_->setCallOperations(operations_);
    connect(contactsPage_, &Contacts::phoneTabRequested, this, [this] { selectTab(PhoneTab); });
    connect(contactsPage_, &Contacts::openConversationRequested, this, &CmainDlg::openConversationRequested);
    connect(contactsPage_, &Contacts::transferRequested, this,
            [] { Log::write(3, "mainDlg", QStringLiteral("Call transfer is not available yet")); });
}
