/*
 * Builds the accessibility interfaces through which Qt shows menu bars and menu items to assistive
 * technologies. The factory picks an interface by class name; from then on the interfaces reach
 * one another through QAccessible::queryAccessibleInterface, going down from a bar to its items
 * and their submenus, and back up from an item to its bar or menu. Both directions must agree on
 * one point: items of a bar sitting in another bar's corner belong to the outer bar. Nothing is
 * cached, so names, states and child lists are read from the live widgets and actions at each
 * call.
 */
#include "platform/menu_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWindow>
#include <vector>

namespace menu_accessible {

// Works on the part before the first tab, or on the whole text when there is none. "Save && E&xit"
// gives "Save & Exit".
QString itemName(const QString& text) {
    const QString label = text.section(QLatin1Char('\t'), 0, 0);
    QString out;
    out.reserve(label.size());
    for (int i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&')) {
            ++i;  // "&&" is one ampersand; "&x" is x
            // A lone mark at the very end has nothing to keep and is dropped.
            if (i >= label.size()) break;
        }
        out += label[i];
    }
    return out.trimmed();
}

// Reads the part after the first tab as a key sequence and returns it in Qt's portable spelling,
// so "^home" and "Ctrl+Home" both come out as "Ctrl+Home".
QString itemKey(const QString& text) {
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return QString();
    QString reminder = text.mid(tab + 1).trimmed();
    // A lone "^" is left as the character itself, since there is no key after it to combine with
    // Ctrl.
    if (reminder.startsWith(QLatin1Char('^')) && reminder.size() > 1)
        reminder = QStringLiteral("Ctrl+") + reminder.mid(1);
    const QKeySequence seq = QKeySequence::fromString(reminder, QKeySequence::PortableText);
    // Refuses an empty reminder (count 0) and a sequence of several strokes such as "Ctrl+K,
    // Ctrl+C" (count 2).
    if (seq.count() != 1) return QString();
    const QKeyCombination combination = seq[0];
    const int key = combination.key();
    // Text that names no key, such as "yy", still parses as one stroke, but with Key_unknown.
    if (key == Qt::Key_unknown || key == 0) return QString();
    // A character without Ctrl or Alt is typed into the text, not a key binding.
    const bool character = key < Qt::Key_Escape;
    // Qt numbers its non-character keys from Key_Escape up, so F1 and Esc pass without a modifier
    // while "F" does not. Shift is not in the mask: "Shift+F" is still typing.
    if (character && !(combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QString();
    return seq.toString(QKeySequence::PortableText);
}

}  // namespace menu_accessible

namespace {

// A bar in a corner of another bar (the Help menu's, at the right end) stands for that bar.
QWidget* outerBar(QWidget* owner) {
    if (auto* inner = qobject_cast<QMenuBar*>(owner))
        if (auto* outer = qobject_cast<QMenuBar*>(inner->parentWidget()))
            if (outer->cornerWidget(Qt::TopLeftCorner) == inner ||
                outer->cornerWidget(Qt::TopRightCorner) == inner)
                return outer;
    return owner;
}

// The menu or menu bar an action is an item of.
QWidget* ownerOf(QAction* action) {
    // The first menu or menu bar found wins; other kinds of widget showing the action are passed
    // over.
    for (QObject* o : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
        if (auto* bar = qobject_cast<QMenuBar*>(o)) return bar;
    }
    return nullptr;
}

// An item of a menu or of a menu bar.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QAction* action, QWidget* owner) : action_(action), owner_(owner) {}

    // Both pointers turn null when their object is destroyed. Other methods use them unchecked, so
    // this must hold before they are called.
    bool isValid() const override { return action_ && owner_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }

    // Must match MenuBarAccessible::children(), which lists the items of a corner bar under the
    // outer bar.
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(outerBar(owner_));
    }
    // The submenu, if there is one, is the only child.
    QAccessibleInterface* child(int index) const override {
        return index == 0 && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu())
                                             : nullptr;
    }
    int childCount() const override { return action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && action_->menu() && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* c = child(0);
        return c && c->rect().contains(x, y) ? c : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        const QString text = action_->text();
        if (t == QAccessible::Name) return menu_accessible::itemName(text);
        // The reminder's key comes first, then the action's shortcut, then the mnemonic:
        // "&Open\t:e" without a shortcut gives Alt+O, because ":e" is not a key.
        if (t == QAccessible::Accelerator) {
            const QString key = menu_accessible::itemKey(text);
            if (!key.isEmpty()) return key;
            if (!action_->shortcut().isEmpty()) return action_->shortcut().toString();
            const QKeySequence mnemonic = QKeySequence::mnemonic(text);
            return mnemonic.isEmpty() ? QString() : mnemonic.toString(QKeySequence::NativeText);
        }
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    // Uses the real owner, not outerBar(): actionGeometry is relative to the bar or menu that lays
    // the item out, and is then moved to screen coordinates.
    QRect rect() const override {
        QRect r;
        if (auto* bar = qobject_cast<QMenuBar*>(owner_))
            r = bar->actionGeometry(action_).translated(bar->mapToGlobal(QPoint(0, 0)));
        else if (auto* menu = qobject_cast<QMenu*>(owner_))
            r = menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)));
        return r;
    }
    QAccessible::Role role() const override {
        return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!owner_->isVisible() || !action_->isVisible()) s.invisible = true;
        if (auto* menu = qobject_cast<QMenu*>(owner_)) {
            if (menu->activeAction() == action_) s.focused = true;
        } else if (auto* bar = qobject_cast<QMenuBar*>(owner_)) {
            if (bar->activeAction() == action_) s.focused = true;
        }
        if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
        if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
        if (action_->isCheckable()) s.checkable = true;
        if (action_->isChecked()) s.checked = true;
        if (action_->menu()) s.hasPopup = true;
        return s;
    }

    // The cast matters: the action interface is the second base, so its address differs from that
    // of the object, and a void pointer cannot correct it later.
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // The names offered here are the ones doAction compares against.
    QStringList actionNames() const override {
        if (action_->isSeparator()) return {};
        return {action_->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!action_->isEnabled()) return;
        if (name == pressAction()) {
            action_->trigger();
        } else if (name == showMenuAction()) {
            // Works as a toggle: an open submenu is hidden, otherwise making the item active in
            // its owner opens it.
            if (action_->menu() && action_->menu()->isVisible()) {
                action_->menu()->hide();
            } else if (auto* bar = qobject_cast<QMenuBar*>(owner_)) {
                bar->setActiveAction(action_);
            } else if (auto* menu = qobject_cast<QMenu*>(owner_)) {
                menu->setActiveAction(action_);
            }
        }
    }
    QStringList keyBindingsForAction(const QString&) const override {
        const QString key = menu_accessible::itemKey(action_->text());
        if (!key.isEmpty()) return {key};
        return {};
    }

private:
    QPointer<QAction> action_;
    QPointer<QWidget> owner_;
};

// A menu bar: the button in its left corner, its menus and items, then what its right corner
// holds: a button, or the items of a bar of its own.
class MenuBarAccessible : public QAccessibleWidget {
public:
    explicit MenuBarAccessible(QMenuBar* bar) : QAccessibleWidget(bar, QAccessible::MenuBar) {}

    // Count, child and index all go through children(), so they follow the same order and the same
    // omissions.
    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QObject*> c = children();
        if (index < 0 || index >= static_cast<int>(c.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(c[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const std::vector<QObject*> c = children();
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] == child->object()) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->rect().contains(x, y)) return c;
        }
        return nullptr;
    }

private:
    // The cast holds because the constructor accepts nothing but a QMenuBar.
    QMenuBar* bar() const { return static_cast<QMenuBar*>(widget()); }
    // A corner bar is replaced by its items and does not appear itself; a missing or hidden corner
    // widget adds nothing.
    static void add(std::vector<QObject*>& out, QWidget* corner) {
        if (!corner || !corner->isVisible()) return;
        if (auto* inner = qobject_cast<QMenuBar*>(corner)) {
            addItems(out, inner);
            return;
        }
        out.push_back(corner);
    }
    static void addItems(std::vector<QObject*>& out, QMenuBar* bar) {
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->isVisible()) out.push_back(a);
    }
    // The order here sets the child indexes. With a button on the left, menus File and Edit, and a
    // right corner bar holding Help, they are 0, 1, 2 and 3.
    std::vector<QObject*> children() const {
        std::vector<QObject*> out;
        add(out, bar()->cornerWidget(Qt::TopLeftCorner));
        addItems(out, bar());
        add(out, bar()->cornerWidget(Qt::TopRightCorner));
        return out;
    }
};

}  // namespace

namespace menu_accessible {

// Qt calls this with the object's class name and then those of its base classes, so a subclass of
// QMenuBar is served too. Null means no interface from here, as for an action that is in no menu
// or menu bar.
QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (key == QLatin1String("QMenuBar")) {
        auto* bar = qobject_cast<QMenuBar*>(object);
        return bar ? new MenuBarAccessible(bar) : nullptr;
    }
    if (key == QLatin1String("QAction")) {
        auto* action = qobject_cast<QAction*>(object);
        QWidget* owner = action ? ownerOf(action) : nullptr;
        return owner ? new MenuItemAccessible(action, owner) : nullptr;
    }
    return nullptr;
}

}  // namespace menu_accessible
