#pragma once

#include <QString>

#include <vector>

struct Account;
struct AppSettings;

// One entry of the main menu. Texts are English, translated when shown; an
// accelerator follows a tab.
struct MainMenuItem {
    QString text;  // empty for a separator
    int command = 0;
    bool checked = false;
    bool enabled = true;
    std::vector<MainMenuItem> submenu{};

    bool operator==(const MainMenuItem &) const = default;
};

// What the main menu offers, built fresh each time it opens.
namespace MainMenuModel {

// Command ids of the items and of the keys that post them.
enum Command : int {
    AddAccountCommand = 32771,
    AlwaysOnTopCommand = 32776,
    ExitCommand = 32784,
    ViewLogFileCommand = 32786,
    SettingsCommand = 32789,
    VisitWebsiteCommand = 32791,
    EditLocalAccountCommand = 32808,
    MakeActiveCommand = 40000,   // + account number - 1
    EditAccountCommand = 40100,  // + account number - 1
};

std::vector<MainMenuItem> build(AppSettings &settings);

// An account as menus show it: its name, else user@domain.
QString accountTitle(const Account &account);

// The command that Ctrl with this key posts, or 0.
int shortcutCommand(int key);

}  // namespace MainMenuModel
