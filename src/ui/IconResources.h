#pragma once

#include <QString>

// The program's icons by number, as the windows name them, and the resource
// file drawn for each.
namespace IconResources {

enum Number : int {
    ApplicationIcon = 127,
    MissedCallIcon = 211,
    MenuIcon = 201,
    PhoneTabIcon = 197,
    LogsTabIcon = 198,
    ContactsTabIcon = 199,
};

// ":/icons/<file>.svg"; empty for a number without an icon.
QString path(int number);

// The tray draws the application icon from its own file, made for the
// notification area's 24 px grid.
QString trayPath(int number);

}  // namespace IconResources
