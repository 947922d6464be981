/*
 * Builds the contact form from a table of rows and moves a contact between its controls and the
 * store. showFor() fills the controls and remembers the number the contact came with. accept()
 * reads them back, stops at an empty number, asks when a new or changed number is already in the
 * store, and ends in store(). Two flags tell whether changes in other rows may rewrite the name
 * and the number.
 */
#include "ui/AddDlg.h"

#include "app/LanguagePack.h"
#include "contacts/ContactStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct Row {
    ContactField field;
    const char *caption;
};

// The order here is the order on screen. The constructor, showFor() and accept() all loop over
// this table, so a text field added here is shown, filled and read back without further code.
constexpr Row kRows[] = {
    {ContactField::Name, "Name"},          {ContactField::Number, "Number"},
    {ContactField::Firstname, "First Name"}, {ContactField::Lastname, "Last Name"},
    {ContactField::Phone, "Phone Number"},   {ContactField::Mobile, "Mobile Number"},
    {ContactField::Email, "E-mail Address"}, {ContactField::Address, "Address"},
    {ContactField::City, "City"},            {ContactField::State, "State"},
    {ContactField::Zip, "Postal Code"},      {ContactField::Comment, "Comment"},
};

// Must name the field of each row above, plus Presence, which is a check box and so has no row.
// store() hands this set to the contact store with the contact.
constexpr ContactFields kDialogFields =
    fieldBit(ContactField::Name) | fieldBit(ContactField::Number) | fieldBit(ContactField::Firstname)
    | fieldBit(ContactField::Lastname) | fieldBit(ContactField::Phone) | fieldBit(ContactField::Mobile)
    | fieldBit(ContactField::Email) | fieldBit(ContactField::Address) | fieldBit(ContactField::City)
    | fieldBit(ContactField::State) | fieldBit(ContactField::Zip) | fieldBit(ContactField::Comment)
    | fieldBit(ContactField::Presence);

}  // namespace

AddDlg::AddDlg(ContactStore &store, QWidget *parent) : QDialog(parent), store_(store)
{
    setObjectName(QStringLiteral("AddDlg"));
    setWindowTitle(Translate(QStringLiteral("Contact")));
    auto *form = new QFormLayout;
    for (const Row &row : kRows) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(fieldName(row.field)));
        // Indexed by the field's enum value, so a field with a row must come before
        // ContactField::Id, the size of the array. A slot without a row stays null.
        edits_[int(row.field)] = edit;
        form->addRow(Translate(QString::fromLatin1(row.caption)), edit);
        // The check box sits right below the number, with an empty caption to line it up with the
        // edits. This branch is the one place that sets presence_, so the table needs its Number
        // row.
        if (row.field == ContactField::Number) {
            presence_ = new QCheckBox(Translate(QStringLiteral("Presence Subscription")), this);
            presence_->setObjectName(QStringLiteral("presence"));
            form->addRow(QString(), presence_);
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &AddDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Typing, not filling, decides whether the name and number are the user's own.
    connect(edit(ContactField::Name), &QLineEdit::textEdited, this,
            [this](const QString &text) { nameTyped_ = !text.isEmpty(); });
    // Clearing the box resets the flag, so the next change of the phone or mobile number fills it
    // again. The setText() calls in updateAutomaticNumber() do not emit textEdited and leave the
    // flag alone.
    connect(edit(ContactField::Number), &QLineEdit::textEdited, this,
            [this](const QString &text) { numberTyped_ = !text.isEmpty(); });
    for (ContactField field : {ContactField::Firstname, ContactField::Lastname})
        connect(edit(field), &QLineEdit::textChanged, this, &AddDlg::updateAutomaticName);
    for (ContactField field : {ContactField::Phone, ContactField::Mobile})
        connect(edit(field), &QLineEdit::textChanged, this, &AddDlg::updateAutomaticNumber);
}

QLineEdit *AddDlg::edit(ContactField field) const
{
    return edits_[int(field)];
}

void AddDlg::showFor(const Contact &contact)
{
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
    previousNumber_ = contact.number;
    for (const Row &row : kRows)
        edit(row.field)->setText(*contact.text(row.field));
    presence_->setChecked(contact.presence);
    nameTyped_ = !contact.name.isEmpty();
    numberTyped_ = !contact.number.isEmpty();
    edit(ContactField::Name)->setFocus();
}

void AddDlg::updateAutomaticName()
{
    if (nameTyped_)
        return;
    // Trimming drops the joining space when one part is empty: "Ann" and "" give "Ann", not "Ann
    // ".
    edit(ContactField::Name)
        ->setText((edit(ContactField::Firstname)->text() + u' ' + edit(ContactField::Lastname)->text()).trimmed());
}

void AddDlg::updateAutomaticNumber()
{
    if (numberTyped_)
        return;
    const QString phone = edit(ContactField::Phone)->text();
    const QString mobile = edit(ContactField::Mobile)->text();
    // The box being typed in wins and the other is the fallback. With phone 100 and mobile 200,
    // typing in Phone gives 100 and typing in Mobile gives 200; clearing Mobile then gives 100.
    const bool phoneFirst = edit(ContactField::Phone)->hasFocus();
    if (phoneFirst)
        edit(ContactField::Number)->setText(phone.isEmpty() ? mobile : phone);
    else
        edit(ContactField::Number)->setText(mobile.isEmpty() ? phone : mobile);
}

void AddDlg::accept()
{
    Contact contact;
    // Trimmed before the check below, so a number made only of spaces counts as empty and keeps
    // the dialog open.
    for (const Row &row : kRows)
        *contact.text(row.field) = edit(row.field)->text().trimmed();
    contact.presence = presence_->isChecked();
    if (contact.number.isEmpty()) {
        edit(ContactField::Number)->setFocus();
        return;
    }
    // An edited contact that keeps its number is not asked about, as the match would be itself.
    // Changing 100 to 200 asks only if 200 is already stored.
    if ((previousNumber_.isEmpty() || previousNumber_ != contact.number) && store_.findByNumber(contact.number)) {
        auto *question = new QMessageBox(
            QMessageBox::Question, Translate(QStringLiteral("Contact already exists")),
            Translate(QStringLiteral("Contact with the same primary number already exists. Do you want to overwrite?")),
            QMessageBox::Yes | QMessageBox::No, this);
        question->setDefaultButton(QMessageBox::No);
        question->setAttribute(Qt::WA_DeleteOnClose);
        // The contact is captured by value because accept() has returned by the time the user
        // answers. Any answer but Yes leaves the dialog open with its entries.
        connect(question, &QMessageBox::finished, this, [this, contact](int answer) {
            if (answer == QMessageBox::Yes)
                store(contact);
        });
        // open() does not wait for the answer, so the return below keeps the contact from being
        // stored at once.
        question->open();
        return;
    }
    store(contact);
}

void AddDlg::store(const Contact &contact)
{
    store_.addOrUpdate(contact, true, false, kDialogFields, previousNumber_);
    hide();
}
