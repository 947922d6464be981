#pragma once

#include <QDialog>

#include <utility>
#include <vector>

class QComboBox;

// The small window that asks for the target of a blind transfer or of a
// conference invitation: a contact to pick, a number to type, a keypad.
// It stays open beside the conversation window until OK or Cancel.
class Transfer : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Transfer, Invite };
    Q_ENUM(Mode)
    // A contact offered: its name shown, its number taken.
    using Contacts = std::vector<std::pair<QString, QString>>;

    explicit Transfer(QWidget *parent = nullptr);

    // Switches to the mode, with its title, offers the contacts and comes
    // forward; the contact with the `preselected` number is picked.
    void openFor(Mode mode, const Contacts &contacts, const QString &preselected = QString());
    Mode mode() const { return mode_; }

    // What OK hands over: the picked contact's number, else the typed text, trimmed.
    QString target() const;
    QComboBox *targetBox() const { return target_; }

signals:
    // OK with a target; the dialog has closed.
    void targetChosen(Transfer::Mode mode, const QString &target);

private:
    void typeKey(QChar key);
    void accept() override;

    Mode mode_ = Mode::Transfer;
    QComboBox *target_ = nullptr;
};
