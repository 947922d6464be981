/*
 * Builds the main menu as plain data from the settings and the stored accounts, and maps shortcut
 * keys to the same commands. The account entries come first and vary with the number of accounts
 * and the active one; the fixed entries follow.
 */
#include "ui/MainMenuModel.h"

#include "settings/AccountStore.h"
#include "settings/AppSettings.h"

#include <QStringList>

namespace MainMenuModel {
namespace {

struct Shortcut {
    int command;
    char key;
};

// Read in both directions: by command to label an item, by key to find its command. One row
// therefore keeps the label and the key in step.
constexpr Shortcut kShortcuts[] = {
    {ExitCommand, 'Q'},          {VisitWebsiteCommand, 'W'},          {SettingsCommand, 'P'},
    {EditLocalAccountCommand, 'L'}, {EditAccountCommand, 'M'},
};

// The label with the accelerator of its command, as the menu shows it.
MainMenuItem withShortcut(const QString &label, int command)
{
    for (const Shortcut &shortcut : kShortcuts) {
        if (shortcut.command == command)
            return {QStringLiteral("%1\tCtrl+%2").arg(label, QChar(shortcut.key)), command};
    }
    return {label, command};
}

// Account1, Account2, ... up to the first one missing.
QStringList accountTitles(AppSettings &settings)
{
    // Accounts count from 1 and the list from 0, so the title of account n stands at index n - 1.
    AccountStore store(settings.file(), settings.passwordProtection());
    QStringList titles;
    Account account;
    while (store.load(titles.size() + 1, account))
        titles << accountTitle(account);
    return titles;
}

}  // namespace

std::vector<MainMenuItem> build(AppSettings &settings)
{
    // A default item has an empty text, which marks a separator.
    const MainMenuItem separator;
    const QStringList titles = accountTitles(settings);
    std::vector<MainMenuItem> menu;
    std::vector<MainMenuItem> editSubmenu;
    for (int number = 1; number <= titles.size(); ++number) {
        const QString &title = titles[number - 1];
        const QString label = titles.size() == 1 ? QStringLiteral("Make Active") : title;
        // The command carries the account: number 3 gives 40000 + 3 - 1 = 40002, and 40102 in the
        // edit submenu.
        menu.push_back({label, MakeActiveCommand + number - 1, settings.accountId == number});
        editSubmenu.push_back({title, EditAccountCommand + number - 1});
    }
    const MainMenuItem editAccount = withShortcut(QStringLiteral("Edit Account"), EditAccountCommand);
    if (titles.size() == 1)
        menu.push_back(editAccount);
    // Without accounts nothing has been added yet, so no separator is put at the top. With
    // several, a single edit item is enough while one is active; with none active (accountId 0)
    // the user picks from the submenu, whose own entry needs no command.
    if (titles.size() > 1) {
        menu.push_back(separator);
        if (settings.accountId != 0)
            menu.push_back(editAccount);
        else
            menu.push_back({QStringLiteral("Edit Account"), 0, false, true, editSubmenu});
    }

    menu.push_back({QStringLiteral("Add Account..."), AddAccountCommand});
    if (settings.enableLocalAccount)
        menu.push_back(withShortcut(QStringLiteral("Edit Local Account"), EditLocalAccountCommand));
    menu.push_back(withShortcut(QStringLiteral("Settings"), SettingsCommand));
    menu.push_back(separator);
    menu.push_back({QStringLiteral("Always on Top"), AlwaysOnTopCommand, settings.alwaysOnTop});
    menu.push_back({QStringLiteral("View Log File"), ViewLogFileCommand, false, settings.enableLog});
    menu.push_back(separator);
    menu.push_back(withShortcut(QStringLiteral("Visit Website"), VisitWebsiteCommand));
    menu.push_back(separator);
    menu.push_back(withShortcut(QStringLiteral("Exit"), ExitCommand));
    return menu;
}

QString accountTitle(const Account &account)
{
    if (!account.label.isEmpty())
        return account.label;
    return QStringLiteral("%1@%2").arg(account.username, account.domain);
}

// Takes Qt's key code, which for the letters equals the upper-case character stored in the table.
int shortcutCommand(int key)
{
    for (const Shortcut &shortcut : kShortcuts) {
        if (shortcut.key == key)
            return shortcut.command;
    }
    return 0;
}

}  // namespace MainMenuModel
