#pragma once

class QMenu;
class QMenuBar;
class QWidget;

// Puts the installed language pack's texts into windows built with English
// texts. The English text as shown, "&" mnemonics included, is the key.
namespace WindowTranslator {

void translateWindow(QWidget *window);

// Labels, buttons, group boxes and read-only line edits below parent. Text the
// user edits or picks (editable line edits, combo boxes, lists) stays as it is.
void translateControls(QWidget *parent);

// Every item, submenus included. An accelerator shown after a tab is kept.
void translateMenu(QMenu *menu);
void translateMenuBar(QMenuBar *menuBar);

}  // namespace WindowTranslator
