/*
 * Builds the main menu from settings text and compares it, flattened to lines, with what a user
 * reads. The flattened form leaves command numbers out, so separate tests check the numbers behind
 * the account items and behind the Ctrl shortcuts. For a menu, settings are written through the
 * fixture, loaded into AppSettings and handed to build(), in that order, since the menu reflects
 * whatever was loaded.
 */
#include "ui/MainMenuModel.h"

#include "settings/SettingsFixture.h"

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the item's own
// namespace. Moved into the unnamed namespace below it would be missed, and a failed comparison
// would no longer show the text and command.
void PrintTo(const MainMenuItem &item, std::ostream *os)
{
    *os << '"' << item.text.toStdString() << "\" " << item.command;
}

namespace {

using namespace MainMenuModel;

// The menu as the user reads it: "---" for separators, " [x]" for a check
// mark, " (greyed)" for a disabled item, a submenu's items indented.
QStringList shown(const std::vector<MainMenuItem> &items, const QString &indent = {})
{
    QStringList lines;
    for (const MainMenuItem &item : items) {
        // An empty text marks a separator. Leaving the loop body here keeps the separator's flags
        // and submenu out of the listing.
        if (item.text.isEmpty()) {
            lines << indent + QStringLiteral("---");
            continue;
        }
        // The suffixes come in a fixed order, check mark, greyed, submenu arrow, and the expected
        // strings have to follow it.
        lines << indent + item.text + (item.checked ? QStringLiteral(" [x]") : QString())
                     + (item.enabled ? QString() : QStringLiteral(" (greyed)"))
                     + (item.submenu.empty() ? QString() : QStringLiteral(" >"));
        // An item without a submenu adds nothing, because the call returns an empty list. Each
        // level indents by two more spaces, so "Edit Account >" is followed by "  Work".
        lines << shown(item.submenu, indent + QStringLiteral("  "));
    }
    return lines;
}

const QString kWork = QStringLiteral("[Account1]\r\nlabel=Work\r\ndomain=example.org\r\nusername=alice\r\n");
const QString kUnnamed = QStringLiteral("[Account2]\r\ndomain=example.net\r\nusername=bob\r\n");

// The tail of the menu when the settings mention neither alwaysOnTop nor enableLog: no check mark,
// and the log item greyed. A case that sets either has to spell out its own tail.
const QStringList kCommonEnd{
    QStringLiteral("Settings\tCtrl+P"), QStringLiteral("---"), QStringLiteral("Always on Top"),
    QStringLiteral("View Log File (greyed)"), QStringLiteral("---"), QStringLiteral("Visit Website\tCtrl+W"),
    QStringLiteral("---"), QStringLiteral("Exit\tCtrl+Q"),
};

// The name also becomes the suffix of the generated test's name, so it has to be unique and made
// of letters, digits or underscores.
struct MenuCase {
    const char *name;
    QString settings;
    QStringList expected;
};

void PrintTo(const MenuCase &menuCase, std::ostream *os)
{
    *os << menuCase.name;
}

class MainMenuModelTest : public testing::TestWithParam<MenuCase>, protected SettingsFixture {};

TEST_P(MainMenuModelTest, ListsWhatTheUserSees)
{
    // The settings have to be written before load() reads them. For NoAccount the text is empty,
    // so the menu comes from the defaults.
    writeSettings(GetParam().settings);
    AppSettings settings = load();
    EXPECT_EQ(shown(build(settings)), GetParam().expected);
}

// One account gives a single "Make Active" item, two give an item per account and a separator.
// "Edit Account" turns into a submenu when there are two accounts and none is active; with
// accountId=2 it is a plain item again.
INSTANTIATE_TEST_SUITE_P(
    Accounts, MainMenuModelTest,
    testing::Values(
        MenuCase{"NoAccount", QString(), QStringList{QStringLiteral("Add Account...")} + kCommonEnd},
        MenuCase{"OneInactive", QStringLiteral("[Settings]\r\naccountId=0\r\nenableLocalAccount=1\r\n") + kWork,
                 QStringList{QStringLiteral("Make Active"), QStringLiteral("Edit Account\tCtrl+M"),
                             QStringLiteral("Add Account..."), QStringLiteral("Edit Local Account\tCtrl+L")}
                     + kCommonEnd},
        MenuCase{"OneActive", QStringLiteral("[Settings]\r\naccountId=1\r\n") + kWork,
                 QStringList{QStringLiteral("Make Active [x]"), QStringLiteral("Edit Account\tCtrl+M"),
                             QStringLiteral("Add Account...")}
                     + kCommonEnd},
        MenuCase{"TwoNoneActive",
                 QStringLiteral("[Settings]\r\naccountId=0\r\nenableLocalAccount=1\r\n") + kWork + kUnnamed,
                 QStringList{QStringLiteral("Work"), QStringLiteral("bob@example.net"), QStringLiteral("---"),
                             QStringLiteral("Edit Account >"), QStringLiteral("  Work"),
                             QStringLiteral("  bob@example.net"), QStringLiteral("Add Account..."),
                             QStringLiteral("Edit Local Account\tCtrl+L")}
                     + kCommonEnd},
        MenuCase{"TwoSecondActive", QStringLiteral("[Settings]\r\naccountId=2\r\n") + kWork + kUnnamed,
                 QStringList{QStringLiteral("Work"), QStringLiteral("bob@example.net [x]"), QStringLiteral("---"),
                             QStringLiteral("Edit Account\tCtrl+M"), QStringLiteral("Add Account...")}
                     + kCommonEnd},
        // Account3 follows a gap: the list ends at the first account missing.
        MenuCase{"EndsAtFirstMissing",
                 QStringLiteral("[Settings]\r\nalwaysOnTop=1\r\nenableLog=1\r\n") + kWork
                     + QStringLiteral("[Account3]\r\ndomain=example.com\r\n"),
                 QStringList{QStringLiteral("Make Active"), QStringLiteral("Edit Account\tCtrl+M"),
                             QStringLiteral("Add Account..."), QStringLiteral("Settings\tCtrl+P"),
                             QStringLiteral("---"), QStringLiteral("Always on Top [x]"),
                             QStringLiteral("View Log File"), QStringLiteral("---"),
                             QStringLiteral("Visit Website\tCtrl+W"), QStringLiteral("---"),
                             QStringLiteral("Exit\tCtrl+Q")}}),
    [](const testing::TestParamInfo<MenuCase> &info) { return std::string(info.param.name); });

class MainMenuCommandsTest : public testing::Test, protected SettingsFixture {};

TEST_F(MainMenuCommandsTest, AccountItemsCarryTheirNumbers)
{
    // Two accounts with none active make "Edit Account" a submenu. It sits at index 3, after the
    // two accounts and the separator.
    writeSettings(QStringLiteral("[Settings]\r\naccountId=0\r\nenableLocalAccount=1\r\n") + kWork + kUnnamed);
    AppSettings settings = load();
    const std::vector<MainMenuItem> menu = build(settings);
    const QString unnamed = QStringLiteral("bob@example.net");
    // Account sections count from 1 but command offsets from 0, so Account2 is MakeActiveCommand +
    // 1, and likewise EditAccountCommand + 1 in the submenu.
    EXPECT_EQ(menu[0], (MainMenuItem{QStringLiteral("Work"), MakeActiveCommand}));
    EXPECT_EQ(menu[1], (MainMenuItem{unnamed, MakeActiveCommand + 1}));
    EXPECT_EQ(menu[3].submenu, (std::vector<MainMenuItem>{{QStringLiteral("Work"), EditAccountCommand},
                                                          {unnamed, EditAccountCommand + 1}}));
}

TEST(MainMenuShortcutsTest, CtrlKeysPostTheCommandsShownAsAccelerators)
{
    EXPECT_EQ(shortcutCommand(Qt::Key_Q), ExitCommand);
    EXPECT_EQ(shortcutCommand(Qt::Key_W), VisitWebsiteCommand);
    EXPECT_EQ(shortcutCommand(Qt::Key_P), SettingsCommand);
    EXPECT_EQ(shortcutCommand(Qt::Key_L), EditLocalAccountCommand);
    EXPECT_EQ(shortcutCommand(Qt::Key_M), EditAccountCommand);
    // Zero means that the key has no command.
    EXPECT_EQ(shortcutCommand(Qt::Key_A), 0);
}

}  // namespace
