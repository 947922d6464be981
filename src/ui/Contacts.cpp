/*
 * Shows the stored contacts in a list and turns clicks, keys and menu commands on it into calls,
 * transfers, conversations and changes to the store. Rows come from the ContactStore through a
 * ContactsModel and an icon proxy; text typed in the filter box goes straight to the store.
 * Commands look up the selection at the moment they run. Presence reports enter at
 * presenceChanged(), which updates the store and runs a timer while there is something to blink.
 * Calls need setCallOperations() first and do nothing until then. Dialogs open without blocking,
 * so their work happens in the connected lambdas.
 */
#include "ui/Contacts.h"

#include "ui/FilteredListPage.h"

#include "app/LanguagePack.h"
#include "calls/CallOperations.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactsModel.h"
#include "contacts/ContactsTransfer.h"
#include "settings/AppSettings.h"
#include "ui/AddDlg.h"
#include "ui/CListCtrl_SortItemsEx.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include <array>

namespace {

constexpr std::array<int, ContactStore::ColumnCount> kDefaultColumnWidths{160, 100, 120};
constexpr int kIconSize = 16;
constexpr int kBlinkMs = 500;

// The store's rows with their presence image in the first column.
class PresenceIcons : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the picture of the name column is answered here; other roles and columns go to the
        // source model. An image number outside 0 to 7, the range of icons_, gives an empty icon
        // instead of reading past the array.
        if (role == Qt::DecorationRole && index.column() == ContactStore::NameColumn) {
            const int image = index.data(ContactsModel::ImageRole).toInt();
            return image >= 0 && image < int(icons_.size()) ? icons_[size_t(image)] : QIcon();
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // By PresenceImage; the blink phase shows nothing.
    const std::array<QIcon, 8> icons_{QIcon(QStringLiteral(":/icons/presence-unknown.svg")),
                                      QIcon(QStringLiteral(":/icons/presence-offline.svg")),
                                      QIcon(QStringLiteral(":/icons/presence-away.svg")),
                                      QIcon(QStringLiteral(":/icons/presence-online.svg")),
                                      QIcon(QStringLiteral(":/icons/presence-on-phone.svg")),
                                      QIcon(),
                                      QIcon(QStringLiteral(":/icons/presence-busy.svg")),
                                      QIcon(QStringLiteral(":/icons/presence-unsubscribed.svg"))};
};

// Returns a reference, so the constructor reads a width and rememberColumnWidth() writes it
// through the same lookup. The column is not checked here: callers must keep it from 0 to below
// ContactStore::ColumnCount.
int &columnWidthSetting(AppSettings &settings, int column)
{
    std::array<int *, ContactStore::ColumnCount> widths{&settings.contactsWidth0, &settings.contactsWidth1,
                                                        &settings.contactsWidth2};
    return *widths[size_t(column)];
}

}  // namespace

Contacts::Contacts(AppSettings &settings, ContactStore &store, QSize designedSize, QWidget *parent)
    : QWidget(parent), settings_(settings), store_(store)
{
    setObjectName(QStringLiteral("Contacts"));
    resize(designedSize);
    auto *icons = new PresenceIcons(this);
    icons->setSourceModel(new ContactsModel(store_, this));

    list_ = new CListCtrl_SortItemsEx(this);
    list_->setIconSize(QSize(kIconSize, kIconSize));
    list_->setModel(icons);
    for (int column = 0; column < ContactStore::ColumnCount; ++column) {
        const int stored = columnWidthSetting(settings_, column);
        list_->header()->resizeSection(column, stored > 0 ? stored : kDefaultColumnWidths[size_t(column)]);
    }
    // Connected only after the loop has set the widths, so that filling in a default does not
    // store it as if the user had chosen it.
    connect(list_->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { rememberColumnWidth(column, width); });
    connect(list_, &CListCtrl_SortItemsEx::defaultActionRequested, this, &Contacts::runDefaultAction);
    connect(list_, &CListCtrl_SortItemsEx::menuRequested, this, &Contacts::showMenu);
    list_->installEventFilter(this);

    auto *searchIcon = new QLabel(this);
    searchIcon->setPixmap(QIcon(QStringLiteral(":/icons/search.svg")).pixmap(kIconSize, kIconSize));
    filterBox_ = new QLineEdit(this);
    filterBox_->setObjectName(QStringLiteral("contactsFilter"));
    connect(filterBox_, &QLineEdit::textChanged, &store_, &ContactStore::setFilter);
    // The box only follows the store here. Without the blocker, clear() would emit textChanged and
    // call setFilter() once more.
    connect(&store_, &ContactStore::filterReset, this, [this] {
        const QSignalBlocker blocker(filterBox_);
        filterBox_->clear();
    });
    connect(&store_, &ContactStore::filterEnabledChanged, filterBox_, &QWidget::setEnabled);

    layOutFilteredList(this, designedSize, list_, searchIcon, filterBox_);
    setFocusProxy(list_);

    blinkTimer_.setInterval(kBlinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, &Contacts::blinkStep);
}

void Contacts::presenceChanged(int key, int image, bool ringing, const QString &statusText)
{
    if (!store_.applyPresence(key, image, ringing, statusText))
        return;
    // The first step runs at once instead of 500 ms later. start() comes second because
    // blinkStep() may stop the timer; with nothing to blink, the timer then fires once and that
    // step stops it.
    blinkStep();
    blinkTimer_.start();
}

void Contacts::blinkStep()
{
    if (!store_.blinkStep())
        blinkTimer_.stop();
}

void Contacts::rememberColumnWidth(int column, int width)
{
    // A width of 0 would be read by the constructor as nothing stored, so it is not kept. The
    // column check protects the unchecked lookup in columnWidthSetting().
    if (column < 0 || column >= ContactStore::ColumnCount || width <= 0)
        return;
    columnWidthSetting(settings_, column) = width;
    settings_.saveLater();
}

// Gives null for an empty selection, which the commands test before they act. The pointer leads to
// the store's own row, so use it at once and do not keep it across a change of the store.
const Contact *Contacts::firstSelected() const
{
    const QList<int> rows = list_->selectedRowNumbers();
    return rows.isEmpty() ? nullptr : &store_.row(rows.first());
}

// The first matching case wins: a ringing contact is picked up, then a call in the selected tab
// leads to a transfer request, and only then does the setting decide. With an empty defaultAction,
// single call mode calls and the other mode opens a conversation; "call" calls in both, and any
// other value opens a conversation.
void Contacts::runDefaultAction(int row)
{
    if (row < 0 || row >= store_.rowCount())
        return;
    const Contact &contact = store_.row(row);
    if (contact.ringing) {
        // For the number 101 this dials **101. It uses call() and not callContact(), so the single
        // call mode check does not hold back a pickup.
        call(QStringLiteral("**") + contact.number);
        return;
    }
    if (operations_ && operations_->selectedTabCallId() >= 0) {
        emit transferRequested(contact.number, contact.name);
        return;
    }
    const QString &action = settings_.defaultAction;
    if (action == u"call" || (action.isEmpty() && settings_.singleMode))
        callContact(contact);
    else
        emit openConversationRequested(contact.number, contact.name);
}

void Contacts::callContact(const Contact &contact)
{
    if (!operations_)
        return;
    if (settings_.singleMode && operations_->countActiveCalls() != 0) {
        emit phoneTabRequested();
        return;
    }
    call(contact.number);
}

void Contacts::call(const QString &number)
{
    if (operations_)
        operations_->makeCall(number, false);
}

void Contacts::callSelected()
{
    if (const Contact *contact = firstSelected())
        callContact(*contact);
}

void Contacts::callPickupSelected()
{
    if (const Contact *contact = firstSelected())
        call(QStringLiteral("**") + contact->number);
}

AddDlg &Contacts::contactDialog()
{
    if (!dialog_) {
        dialog_ = new AddDlg(store_, this);
        dialog_->setWindowFlag(Qt::Window);
    }
    return *dialog_;
}

void Contacts::addContact()
{
    contactDialog().showFor(Contact());
}

void Contacts::editSelected()
{
    if (const Contact *contact = firstSelected())
        contactDialog().showFor(*contact);
}

void Contacts::copySelected()
{
    if (const Contact *contact = firstSelected())
        QGuiApplication::clipboard()->setText(contact->number);
}

// Returns before the question is answered: open() does not block, and the box deletes itself on
// closing. No is the default button, so a stray Enter deletes nothing.
void Contacts::deleteSelected()
{
    if (list_->selectedRowNumbers().isEmpty())
        return;
    auto *question = new QMessageBox(QMessageBox::Question, Translate(QStringLiteral("Delete contact")),
                                     Translate(QStringLiteral("Are you sure you want to delete?")),
                                     QMessageBox::Yes | QMessageBox::No, this);
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        if (answer != QMessageBox::Yes)
            return;
        // The selection of the moment of the answer is what goes.
        QStringList numbers;
        // All numbers are gathered before anything is removed, because row numbers can shift once
        // a contact goes. The store is then told by number, not by row.
        for (int row : list_->selectedRowNumbers())
            numbers << store_.row(row).number;
        store_.removeNumbers(numbers);
    });
    question->open();
}

void Contacts::importFile()
{
    auto *dialog = new QFileDialog(this, QString(), QString(), QStringLiteral("CSV Files (*.csv)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // Only an unknown format is reported; any other import result ends without a message.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (ContactsTransfer::importCsv(store_, path) != ContactsTransfer::ImportResult::UnknownFormat)
            return;
        auto *box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("Unknown format"),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    dialog->open();
}

void Contacts::exportFile()
{
    const QString csvFilter = QStringLiteral("CSV Files (*.csv)");
    const QString xmlFilter = QStringLiteral("XML Files (*.xml)");
    auto *dialog = new QFileDialog(this, QString(), QStringLiteral("Contacts"), csvFilter + QStringLiteral(";;") + xmlFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The chosen name filter, not the typed name, decides the format. CSV is made from the store,
    // XML from the contacts file named in the settings. The dialog itself emits this signal, so
    // the captured pointer is still alive here.
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, xmlFilter](const QString &path) {
        if (dialog->selectedNameFilter() == xmlFilter)
            ContactsTransfer::exportXml(settings_.paths.contactsFile,
                                        ContactsTransfer::withExtension(path, QStringLiteral("xml")));
        else
            ContactsTransfer::exportCsv(store_, ContactsTransfer::withExtension(path, QStringLiteral("csv")));
    });
    dialog->open();
}

void Contacts::showMenu(const QPoint &globalPosition)
{
    // Used only while the menu is built. popup() returns at once, and the commands look up the
    // selection again when triggered.
    const Contact *contact = firstSelected();
    const bool selected = contact != nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (selected && contact->ringing)
        menu->addAction(Translate(QStringLiteral("Call Pickup")), this, &Contacts::callPickupSelected);
    menu->addAction(Translate(QStringLiteral("Call")), this, &Contacts::callSelected)->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(Translate(QStringLiteral("Add")), this, &Contacts::addContact);
    menu->addAction(Translate(QStringLiteral("Edit")), this, &Contacts::editSelected)->setEnabled(selected);
    menu->addAction(Translate(QStringLiteral("Copy")), this, &Contacts::copySelected)->setEnabled(selected);
    menu->addAction(Translate(QStringLiteral("Delete")), this, &Contacts::deleteSelected)->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(Translate(QStringLiteral("Import")), this, &Contacts::importFile);
    menu->addAction(Translate(QStringLiteral("Export")), this, &Contacts::exportFile);
    menu->popup(globalPosition);
}

// Delete in the list asks to delete the selected contacts.
bool Contacts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be empty: Shift+Delete and the keypad's Delete, which carries
        // KeypadModifier, stay with the list. Returning true keeps the list from handling the key
        // as well.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The helper gets the key first; what it does not take goes on to the base class, which lets it
// reach the parent.
void Contacts::keyPressEvent(QKeyEvent *event)
{
    if (!handleFilteredListEscape(this, filterBox_, event))
        QWidget::keyPressEvent(event);
}
