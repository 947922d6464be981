/*
 * Shows one account as a form and hands the edited copy on through signals. The constructor builds
 * the controls and starts a lookup of the machine's own addresses; load() has to follow, as it
 * fills account_ and the controls from the store. save() reads the controls back into account_,
 * checks the required fields and emits saveRequested; removal goes through a question box and
 * emits removeRequested. index_ tells which account is shown and travels with both signals. The
 * dialog writes nothing to the store itself and deletes itself once it is done or closed.
 */
#include "ui/AccountDlg.h"

#include "app/LanguagePack.h"
#include "settings/AccountStore.h"
#include "settings/AppSettings.h"
#include "ui/AccountFields.h"
#include "ui/IconCache.h"
#include "ui/WindowTranslator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wide enough for a SIP address or a host name with its port.
constexpr int kFieldWidthInCharacters = 30;
constexpr int kNumberWidthInCharacters = 6;

// Both the list entry and the comparison in readControls() take the text from here; if they
// differed, the translated word would be saved as an address.
QString autoEntry()
{
    return Translate(QStringLiteral("Auto"));
}

}  // namespace

AccountDlg::AccountDlg(AppSettings &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    // Closing or cancelling destroys the dialog, so it has to be created with new and not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Account"));
    setWindowIcon(IconResources::icon(IconResources::ApplicationIcon));
    if (const LanguagePack *pack = LanguagePack::installed(); pack && pack->isRightToLeft())
        setLayoutDirection(Qt::RightToLeft);

    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(2, fontMetrics().averageCharWidth() * kFieldWidthInCharacters);
    int row = 0;
    // A row of the one column: right-aligned label, the "*" marker place, the field.
    const auto addRow = [&](const char *caption, QWidget *field, QLabel *marker = nullptr) {
        // Check boxes and the password link come without a caption and leave the label column
        // empty.
        if (caption) {
            auto *label = new QLabel(QString::fromLatin1(caption), this);
            label->setBuddy(field);
            grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        if (marker)
            grid->addWidget(marker, row, 1);
        // The row number moves on only here, so that label, marker and field share one row.
        grid->addWidget(field, row++, 2);
    };
    const auto marker = [this] { return new QLabel(QStringLiteral("*"), this); };
    const auto checkBox = [this](const char *name, const char *caption) {
        auto *box = new QCheckBox(QString::fromLatin1(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto comboBox = [this](const char *name) {
        auto *box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    addRow("Account Name", label_ = addTextBox("label"));
    addRow("SIP Server", server_ = addTextBox("server"));
    addRow("SIP Proxy", proxy_ = addTextBox("proxy"));
    usernameMarker_ = marker();
    addRow("Username", username_ = addTextBox("username"), usernameMarker_);
    domainMarker_ = marker();
    addRow("Domain", domain_ = addTextBox("domain"), domainMarker_);
    addRow("Login", authID_ = addTextBox("authID"));
    addRow("Password", password_ = addTextBox("password"));
    password_->setEchoMode(QLineEdit::Password);
    // The label shows rich text, so a "<" or "&" in the translated words has to be escaped or it
    // would be taken as markup.
    passwordLink_ = new QLabel(
        QStringLiteral("<a href=\"#\">%1</a>").arg(Translate(QStringLiteral("display password")).toHtmlEscaped()), this);
    passwordLink_->setObjectName(QStringLiteral("displayPassword"));
    passwordLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(passwordLink_, &QLabel::linkActivated, this, &AccountDlg::displayPassword);
    addRow(nullptr, passwordLink_);
    addRow("Display Name", displayName_ = addTextBox("displayName"));
    addRow("Voicemail Number", voicemailNumber_ = addTextBox("voicemailNumber"));
    addRow("Dialing Prefix", dialingPrefix_ = addTextBox("dialingPrefix"));
    addRow("Dial Plan", dialPlan_ = addTextBox("dialPlan"));
    addRow(nullptr, hideCID_ = checkBox("hideCID", "Hide Caller ID"));

    mediaEncryption_ = comboBox("SRTP");
    // The entries are known by their position: the order has to agree with mediaEncryptionIndex()
    // and mediaEncryptionValue() in AccountFields.
    mediaEncryption_->addItems({Translate(QStringLiteral("Disabled")),
                                QStringLiteral("%1 SRTP (RTP/AVP)").arg(Translate(QStringLiteral("Optional"))),
                                QStringLiteral("%1 SRTP (RTP/SAVP)").arg(Translate(QStringLiteral("Mandatory")))});
    addRow("Media Encryption", mediaEncryption_);
    transport_ = comboBox("transport");
    // Position counts here too, for transportIndex() and transportValue().
    transport_->addItems({QStringLiteral("%1 (UDP & TCP)").arg(autoEntry()), QStringLiteral("UDP"),
                          QStringLiteral("TCP"), QStringLiteral("TLS")});
    addRow("Transport", transport_);
    publicAddr_ = comboBox("publicAddr");
    publicAddr_->setEditable(true);
    // Without this, pressing Enter on a typed address would add it to the list.
    publicAddr_->setInsertPolicy(QComboBox::NoInsert);
    // Has to stay entry 0, which showControls() selects for an account without an address of its
    // own. Addresses found by the lookup are appended after it.
    publicAddr_->addItem(autoEntry());
    // With a STUN server in use the public address comes from it.
    publicAddr_->setEnabled(!settings_.enableSTUN || settings_.STUN.isEmpty());
    addRow("Public Address", publicAddr_);
    // The host's name resolves on a thread of Qt's; the entries follow when it is done.
    // By the slot's name: a lookup aborted with a functor leaks Qt's slot object.
    hostLookup_ = QHostInfo::lookupHost(QHostInfo::localHostName(), this, SLOT(fillPublicAddresses(QHostInfo)));

    registerRefresh_ = addTextBox("registerRefresh");
    keepAlive_ = addTextBox("keepAlive");
    // Six digits wide, plus two average characters.
    const int numberWidth = fontMetrics().horizontalAdvance(QString(kNumberWidthInCharacters, u'0'))
                            + fontMetrics().averageCharWidth() * 2;
    registerRefresh_->setFixedWidth(numberWidth);
    keepAlive_->setFixedWidth(numberWidth);
    auto *keepAliveLabel = new QLabel(QStringLiteral("Keep-Alive"), this);
    keepAliveLabel->setBuddy(keepAlive_);
    // addRow() places a single widget, so the two number boxes and the second label are gathered
    // in one.
    auto *numbers = new QWidget(this);
    auto *numbersRow = new QHBoxLayout(numbers);
    numbersRow->setContentsMargins(0, 0, 0, 0);
    numbersRow->addWidget(registerRefresh_);
    numbersRow->addStretch(1);
    numbersRow->addWidget(keepAliveLabel);
    numbersRow->addWidget(keepAlive_);
    addRow("Register Refresh", numbers);
    setTabOrder(registerRefresh_, keepAlive_);

    addRow(nullptr, publish_ = checkBox("publish", "Publish Presence"));
    addRow(nullptr, allowRewrite_ = checkBox("allowRewrite", "Allow IP Rewrite"));
    addRow(nullptr, ICE_ = checkBox("ICE", "ICE"));
    addRow(nullptr, disableSessionTimer_ = checkBox("disableSessionTimer", "Disable Session Timers"));

    // Hidden until showControls() knows whether the account shown can be removed.
    remove_ = new QPushButton(QStringLiteral("x"), this);
    remove_->setObjectName(QStringLiteral("remove"));
    remove_->setFixedWidth(remove_->sizeHint().height());
    // Push buttons in a dialog become the default when they get the focus; Enter would then press
    // this one instead of Save.
    remove_->setAutoDefault(false);
    remove_->hide();
    connect(remove_, &QPushButton::clicked, this, &AccountDlg::askToRemove);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &AccountDlg::save);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(buttons);
    // Fixed: as large as its contents in the language shown, never resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Comes after the last control is made, since only the window is passed and later children
    // would be missed.
    WindowTranslator::translateWindow(this);
    WindowTranslator::translateControls(this);
}

// The dialog owns the box as its parent; the pointer returned is not to be deleted.
QLineEdit *AccountDlg::addTextBox(const char *name)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A dialog closed at once leaves no lookup behind on Qt's thread.
AccountDlg::~AccountDlg()
{
    QHostInfo::abortHostLookup(hostLookup_);
}

// Called when the lookup ends, possibly after load(). The list already holds an entry, so
// appending changes neither the selection nor a typed address. A failed lookup has no addresses
// and adds nothing.
void AccountDlg::fillPublicAddresses(const QHostInfo &host)
{
    for (const QHostAddress &address : host.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            publicAddr_->addItem(address.toString());
}

// Can be called again while the dialog is open, to switch it to another account.
void AccountDlg::load(int index)
{
    // An open question is about the account shown until now. Closing it does not count as Yes, so
    // nothing is removed.
    if (question_)
        question_->close();
    const bool sip = AccountFields::isSipAccount(index);
    usernameMarker_->setVisible(sip);
    domainMarker_->setVisible(sip);
    // Disabled fields are still filled by showControls() and read back by readControls(), so the
    // values loaded for them are kept on saving.
    for (QWidget *control : std::initializer_list<QWidget *>{server_, publish_, registerRefresh_, keepAlive_,
                                                             allowRewrite_})
        control->setEnabled(sip);

    index_ = index;
    // When the account cannot be loaded, index_ becomes -1: a save then carries -1, and
    // askToRemove() does nothing.
    if (!AccountStore(settings_.file(), settings_.passwordProtection()).load(index, account_))
        index_ = -1;
    // Credentials the user chose not to store live only in the active account.
    if (index_ >= 1 && index_ == settings_.accountId && !settings_.account.credentialsStored) {
        account_.username = settings_.account.username;
        account_.password = settings_.account.password;
    }
    showControls();
}

// Fills each control from account_, so that readControls() can later take all of them back without
// asking which were edited.
void AccountDlg::showControls()
{
    label_->setText(account_.label);
    server_->setText(account_.server);
    proxy_->setText(account_.proxy);
    username_->setText(account_.username);
    domain_->setText(account_.domain);
    authID_->setText(account_.authID);
    password_->setText(account_.password);
    // A password displayed for the account before must not stay readable for the next one, so the
    // echo mode and the link are set back on each load.
    password_->setEchoMode(QLineEdit::Password);
    passwordLink_->show();
    displayName_->setText(account_.displayName);
    voicemailNumber_->setText(account_.voicemailNumber);
    dialingPrefix_->setText(account_.dialingPrefix);
    dialPlan_->setText(account_.dialPlan);
    hideCID_->setChecked(account_.hideCID);
    mediaEncryption_->setCurrentIndex(AccountFields::mediaEncryptionIndex(account_.SRTP));
    transport_->setCurrentIndex(AccountFields::transportIndex(account_.transport));
    // Selecting entry 0 also replaces text typed earlier. The stored address then goes into the
    // edit field only, not into the list; with the field disabled the first entry stays.
    publicAddr_->setCurrentIndex(0);
    if (publicAddr_->isEnabled() && !account_.publicAddr.isEmpty())
        publicAddr_->setEditText(account_.publicAddr);
    registerRefresh_->setText(QString::number(account_.registerRefresh));
    keepAlive_->setText(QString::number(account_.keepAlive));
    publish_->setChecked(account_.publish);
    allowRewrite_->setChecked(account_.allowRewrite);
    ICE_->setChecked(account_.ICE);
    disableSessionTimer_->setChecked(account_.disableSessionTimer);
    // Uses index_ as load() left it, after a possible change to -1.
    remove_->setVisible(AccountFields::canRemove(index_, account_));
}

// Copies the controls into account_ and leaves its other members as loaded. Outer blanks are
// dropped from the account's texts, the password included.
void AccountDlg::readControls()
{
    account_.label = label_->text().trimmed();
    account_.server = server_->text().trimmed();
    account_.proxy = proxy_->text().trimmed();
    account_.username = username_->text().trimmed();
    account_.domain = domain_->text().trimmed();
    account_.authID = authID_->text().trimmed();
    account_.password = password_->text().trimmed();
    account_.displayName = displayName_->text().trimmed();
    account_.voicemailNumber = voicemailNumber_->text().trimmed();
    account_.dialingPrefix = dialingPrefix_->text().trimmed();
    account_.dialPlan = dialPlan_->text().trimmed();
    account_.hideCID = hideCID_->isChecked();
    account_.transport = AccountFields::transportValue(transport_->currentIndex());
    // Saving from this form turns storing on, even for an account whose credentials load() took
    // from the active one.
    account_.credentialsStored = true;
    account_.SRTP = AccountFields::mediaEncryptionValue(mediaEncryption_->currentIndex());
    account_.registerRefresh = AccountFields::registerRefreshFromText(registerRefresh_->text());
    account_.keepAlive = AccountFields::keepAliveFromText(keepAlive_->text());
    account_.publish = publish_->isChecked();
    account_.allowRewrite = allowRewrite_->isChecked();
    // A disabled field shows the automatic entry whatever the account holds; reading it would
    // erase the stored address.
    if (publicAddr_->isEnabled()) {
        const QString address = publicAddr_->currentText().trimmed();
        // Empty stands for automatic, the reverse of what showControls() does.
        account_.publicAddr = address == autoEntry() ? QString() : address;
    }
    account_.ICE = ICE_->isChecked();
    account_.disableSessionTimer = disableSessionTimer_->isChecked();
}

// Works one way: the password stays readable until the next load() hides it and brings the link
// back.
void AccountDlg::displayPassword()
{
    passwordLink_->hide();
    password_->setEchoMode(QLineEdit::Normal);
    focusPassword();
}

void AccountDlg::focusPassword()
{
    // With this reason the line edit does not select its text as it does on Tab, and end(false)
    // puts the cursor last, so typing adds to the password instead of replacing it.
    password_->setFocus(Qt::OtherFocusReason);
    password_->end(false);
}

void AccountDlg::save()
{
    readControls();
    // The check needs the values just read. When it fails the dialog stays open with everything
    // typed, and open() returns at once, the box deleting itself when closed.
    if (!AccountFields::hasRequiredFields(index_, account_)) {
        auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), AccountFields::requiredFieldsMessage(),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // Hidden first, so that the form is out of the way while receivers handle the signal. Hiding
    // is not closing and does not trigger the delete-on-close attribute, hence the deleteLater()
    // at the end; an immediate delete would destroy the button whose click is still being handled.
    hide();
    emit saveRequested(index_, account_);
    deleteLater();
}

void AccountDlg::askToRemove()
{
    // Index 0 and below, including the -1 of a failed load, cannot be removed.
    if (index_ < 1)
        return;
    auto *box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                Translate(QStringLiteral("Are you sure you want to remove?")),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    question_ = box;
    // The index is captured as it was when the question was asked. If it was asked for account 2
    // and load() has since switched to 3, the answer is dropped instead of removing the wrong one.
    // Passing the dialog as context ends the connection when the dialog goes first.
    connect(box, &QMessageBox::finished, this, [this, box, index = index_] {
        if (box->clickedButton() != box->button(QMessageBox::Yes) || index != index_)
            return;
        hide();
        emit removeRequested(index);
        deleteLater();
    });
    // Returns at once instead of running an event loop here; the answer arrives in the handler
    // above, which is why it has to be connected before.
    box->open();
}
