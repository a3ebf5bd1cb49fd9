// What assistive technologies are told of the menus: a menu bar's children are its corner
// button (the system menu), its menus and those of a bar in its corner (Help), separators left
// out; an item is named by its text without the mnemonic mark, the spaces around it and the
// reminder after its tab, and a reminder that is a key of its own (F1, Ctrl+Home, written
// "^Home" in a menu) is its key binding.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace menu_accessible {

// The name of an item of text "&New File...    \t:e": "New File...".
QString itemName(const QString& text);
// The key binding the reminder of an item gives ("F1", "Ctrl+Home", "Esc"), or "" when the
// reminder is a command typed in the text (":e", "yy", "F") or there is none.
QString itemKey(const QString& text);

// The factory of the interfaces of menu bars and of the items of menus and menu bars.
QAccessibleInterface* factory(const QString& key, QObject* object);

}  // namespace menu_accessible
