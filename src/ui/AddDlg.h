#pragma once

#include "contacts/Contact.h"

#include <QDialog>

class ContactStore;
class QCheckBox;
class QLineEdit;

// The contact dialog: adds a contact or edits one. Modeless and kept;
// closing only hides it. While the user has not typed a name (or a
// number) of their own, it is made from the first and last name (or from
// the phone and mobile numbers).
class AddDlg : public QDialog {
    Q_OBJECT
public:
    explicit AddDlg(ContactStore &store, QWidget *parent = nullptr);

    // Shows the dialog filled from contact (empty to add one).
    void showFor(const Contact &contact);

    QLineEdit *edit(ContactField field) const;
    QCheckBox *presenceBox() const { return presence_; }

public slots:
    void accept() override;

private:
    void updateAutomaticName();
    void updateAutomaticNumber();
    void store(const Contact &contact);

    ContactStore &store_;
    QLineEdit *edits_[int(ContactField::Id)] = {};
    QCheckBox *presence_;
    QString previousNumber_;
    bool nameTyped_ = false;
    bool numberTyped_ = false;
};
