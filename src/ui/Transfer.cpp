/*
 * Builds a dialog around one editable combo box that serves both the contact list and free typing.
 * openFor() refills it for a mode and shows it without waiting; the keypad types into the same
 * field, and accept() reads the result through target() and reports it with the mode by signal.
 */
#include "ui/Transfer.h"

#include "app/LanguagePack.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// The keypad as a telephone shows it.
constexpr char kKeys[] = "123456789*0#";
}  // namespace

Transfer::Transfer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Transfer"));
    target_ = new QComboBox(this);
    target_->setObjectName(QStringLiteral("Number"));
    target_->setEditable(true);
    // Otherwise Enter in the field would add the typed text to the contact list.
    target_->setInsertPolicy(QComboBox::NoInsert);
    QFont keyFont = font();
    // Sixteen pixels at 96 dpi, scaled with the screen: 120 dpi gives 20.
    keyFont.setPixelSize(16 * logicalDpiY() / 96);
    target_->setFont(keyFont);

    auto *keypad = new QGridLayout;
    // Ends at the string's terminating null. Three keys go to a row, so index 10, the 0, lands in
    // row 3, column 1, between * and #.
    for (int index = 0; kKeys[index]; ++index) {
        const QChar key = QLatin1Char(kKeys[index]);
        auto *button = new QPushButton(QString(key), this);
        button->setFont(keyFont);
        // Push buttons in a dialog are auto-default, so Enter could otherwise press a digit
        // instead of OK.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, key] { typeKey(key); });
        keypad->addWidget(button, index / 3, index % 3);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &Transfer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Transfer::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Translate(QStringLiteral("Number")), this));
    layout->addWidget(target_);
    layout->addLayout(keypad);
    layout->addWidget(buttons);
}

void Transfer::openFor(Mode mode, const Contacts &contacts, const QString &preselected)
{
    mode_ = mode;
    setWindowTitle(Translate(mode == Mode::Transfer ? QStringLiteral("Call Transfer")
                                                    : QStringLiteral("Invite to Conference")));
    target_->clear();
    for (const auto &[name, number] : contacts)
        target_->addItem(name, number);
    // A number no contact has gives -1 here and is then put into the field as if typed.
    target_->setCurrentIndex(preselected.isEmpty() ? -1 : target_->findData(preselected));
    if (target_->currentIndex() < 0)
        target_->setEditText(preselected);
    show();
    raise();
    activateWindow();
}

QString Transfer::target() const
{
    // A name typed over a picked contact is the typed text.
    const int index = target_->currentIndex();
    if (index >= 0 && target_->itemText(index) == target_->currentText())
        return target_->itemData(index).toString();
    return target_->currentText().trimmed();
}

void Transfer::typeKey(QChar key)
{
    QLineEdit *edit = target_->lineEdit();
    // Moves the cursor to the end and drops the selection, so the key is appended and never
    // replaces marked text.
    edit->end(false);
    edit->insert(QString(key));
}

void Transfer::accept()
{
    // Read before closing and reported after it, so receivers find the dialog hidden. An empty
    // target closes it without a signal.
    const QString chosen = target();
    QDialog::accept();
    if (!chosen.isEmpty())
        emit targetChosen(mode_, chosen);
}
