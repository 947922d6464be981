/*
 * Turns the item list into a QMenu, descending into submenus, then translates the finished menu
 * once. The caller gets it unopened and reads the chosen command from the action's data.
 */
#include "ui/MainMenu.h"

#include "ui/WindowTranslator.h"

#include <QMenu>

namespace {

void addItems(QMenu *menu, const std::vector<MainMenuItem> &items)
{
    for (const MainMenuItem &item : items) {
        if (item.text.isEmpty()) {
            menu->addSeparator();
        } else if (!item.submenu.empty()) {
            addItems(menu->addMenu(item.text), item.submenu);
        } else {
            QAction *action = menu->addAction(item.text);
            action->setData(item.command);
            // Only a checked item is made checkable, so the others show no empty check box.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            action->setEnabled(item.enabled);
        }
    }
}

}  // namespace

QMenu *MainMenu::create(const std::vector<MainMenuItem> &items, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addItems(menu, items);
    WindowTranslator::translateMenu(menu);
    // Deleted later, so the triggered action is handled before the menu goes.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    return menu;
}
