#include "ui/WindowTranslator.h"

#include "app/LanguagePack.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <optional>

namespace {

// Empty when there is none, so widgets without one are left untouched.
std::optional<QString> translation(const QString &english)
{
    QString translated = Translate(english);
    if (translated == english)
        return std::nullopt;
    return translated;
}

// "Text\tAccel": only the part before the tab is looked up.
void translateAction(QAction *action)
{
    const QString text = action->text();
    const qsizetype tab = text.indexOf(u'\t');
    if (const auto translated = translation(text.left(tab)))
        action->setText(tab < 0 ? *translated : *translated + text.mid(tab));
}

// The set keeps a menu reachable twice from being translated twice, and a
// menu that contains itself from recursing forever.
void translateActions(const QList<QAction *> &actions, QSet<QAction *> &done)
{
    for (QAction *action : actions) {
        if (done.contains(action))
            continue;
        done.insert(action);
        translateAction(action);
        if (QMenu *submenu = action->menu())
            translateActions(submenu->actions(), done);
    }
}

}  // namespace

void WindowTranslator::translateWindow(QWidget *window)
{
    if (const auto title = translation(window->windowTitle()))
        window->setWindowTitle(*title);
}

void WindowTranslator::translateControls(QWidget *parent)
{
    for (QWidget *child : parent->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(child)) {
            if (const auto text = translation(label->text()))
                label->setText(*text);
        } else if (auto *button = qobject_cast<QAbstractButton *>(child)) {
            if (const auto text = translation(button->text()))
                button->setText(*text);
        } else if (auto *group = qobject_cast<QGroupBox *>(child)) {
            if (const auto title = translation(group->title()))
                group->setTitle(*title);
        } else if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            // A read-only spin box shows its value in a read-only line edit.
            if (!edit->isReadOnly() || qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
                continue;
            if (const auto text = translation(edit->text()))
                edit->setText(*text);
        }
    }
}

void WindowTranslator::translateMenu(QMenu *menu)
{
    QSet<QAction *> done{menu->menuAction()};
    translateActions(menu->actions(), done);
}

void WindowTranslator::translateMenuBar(QMenuBar *menuBar)
{
    QSet<QAction *> done;
    translateActions(menuBar->actions(), done);
}
