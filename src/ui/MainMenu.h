#pragma once

#include "ui/MainMenuModel.h"

class QMenu;
class QWidget;

// Shows the main menu's items as a translated popup menu. Each action
// carries its command as data; the menu deletes itself once closed.
namespace MainMenu {

QMenu *create(const std::vector<MainMenuItem> &items, QWidget *parent);

}  // namespace MainMenu
