/*
 * Keeps menus as plain records and builds Qt menu bars, popups and shortcuts from them. Registered
 * template tables are turned into HMENU__ trees, which the Win32-style calls look up and change
 * through locate and makeItem. A change goes through rebuild, which refills a bar at once but only
 * marks a popup stale, to be refilled when it is about to show. A chosen item travels back up the
 * parent links to the owning window and reaches it as WM_COMMAND, or WM_SYSCOMMAND from the system
 * menu. The records are the truth and the widgets a copy, so state is changed in the records
 * first.
 */
#include "platform/menu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/menu_accessible.h"
#include "platform/window.h"
#include "platform/window_handle.h"

// One entry of a menu. kind decides which fields count: sub is set for a Popup, help matters for a
// Popup placed on a bar, and a Separator keeps the defaults of the rest. text is held as given,
// with its mnemonic mark and any tab before the reminder.
struct MenuItemRec {
    enum Kind { Item, Separator, Popup } kind = Item;
    UINT id = 0;
    std::string text;
    bool checked = false;
    bool grayed = false;
    bool help = false;
    HMENU sub = nullptr;
};

// A menu and its links to the widgets showing it. owner is set on the top menu (the bar or the
// system menu); popups below reach their window through parent. The widgets belong to their Qt
// parents and can be destroyed first, so they are held by QPointer, which then reads null.
struct HMENU__ {
    bool bar = false;
    bool system = false;
    std::vector<MenuItemRec> items;
    HWND owner = nullptr;
    HMENU parent = nullptr;
    QPointer<QMenu> qmenu;       // popups
    bool stale = false;          // qmenu's items are not yet made from items
    QPointer<QMenuBar> qbar;     // menu bars
    QPointer<QMenuBar> helpBar;  // holds the popup placed at the right end
};

// An accelerator table, a copy of the registered lines.
struct HACCEL__ {
    std::vector<AccelTemplateItem> items;
};

namespace {

// A function-local static is made at its first use, so tables can be registered during static
// initialisation in whatever order the source files start.
std::map<std::string, const MenuTemplateItem*>& menuResources() {
    static std::map<std::string, const MenuTemplateItem*> m;
    return m;
}
// Owns the accelerator tables; the HACCEL handles given out point into it.
std::map<std::string, std::unique_ptr<HACCEL__>>& accelResources() {
    static std::map<std::string, std::unique_ptr<HACCEL__>> m;
    return m;
}

// Climbs from a popup to the nearest menu with an owner. Null means that the menu is not attached
// to a window yet.
HWND rootOwner(HMENU m) {
    while (m && !m->owner) m = m->parent;
    return m ? m->owner : nullptr;
}

// Item texts are bytes in the local 8-bit encoding, not assumed to be Latin-1.
QString qtext(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }

// The accelerators installed in each window, for the items that show them.
std::map<HWND, HACCEL>& windowAccelerators() {
    static std::map<HWND, HACCEL> m;
    return m;
}

int qtKeyFor(int vk);

// Turns an accelerator line into Qt's form: 'S' with FCONTROL becomes Key_S joined with
// ControlModifier, shown as Ctrl+S. A key that qtKeyFor does not know gives an empty sequence,
// which callers skip.
QKeySequence sequenceOf(const AccelTemplateItem& a) {
    const int key = qtKeyFor(a.virtualKey);
    if (!key) return QKeySequence();
    int mods = 0;
    if (a.modifiers & FCONTROL) mods |= Qt::ControlModifier;
    if (a.modifiers & FSHIFT) mods |= Qt::ShiftModifier;
    if (a.modifiers & FALT) mods |= Qt::AltModifier;
    return QKeySequence(key | mods);
}

// An item's text as shown: the keys of its accelerator after the reminder, unless it names them.
QString shownText(HMENU m, const MenuItemRec& it) {
    QString text = qtext(it.text);
    auto found = windowAccelerators().find(rootOwner(m));
    if (found == windowAccelerators().end()) return text;
    // A command may have several accelerators, and each adds its keys in turn. With Ctrl+O and F3
    // for one command, "Open" first becomes "Open\tCtrl+O" and then "Open\tCtrl+O   F3": the first
    // adds the tab, the later ones follow after three spaces.
    for (const AccelTemplateItem& a : found->second->items) {
        if (static_cast<UINT>(a.command) != it.id) continue;
        const QString keys = sequenceOf(a).toString(QKeySequence::NativeText);
        const int tab = text.indexOf(QLatin1Char('\t'));
        // The search starts at the tab, so keys that merely occur in the item's name do not count
        // as already shown.
        if (keys.isEmpty() || (tab >= 0 && text.mid(tab).contains(keys))) continue;
        text += tab >= 0 ? QStringLiteral("   ") + keys : QLatin1Char('\t') + keys;
    }
    return text;
}

// Finds the window and the kind of message now, while the menu surely exists. The delayed call
// captures just these values and not the menu, which may be freed before it runs.
void sendCommand(HMENU menu, UINT id) {
    HWND w = rootOwner(menu);
    bool system = false;
    // The system mark sits on the top menu, so the whole parent chain is checked.
    for (HMENU m = menu; m; m = m->parent) system = system || m->system;
    if (!IsWindow(w)) return;
    // The menu closes before the command runs, as users expect.
    QTimer::singleShot(0, qApp, [w, id, system]() {
        // The window may have been destroyed between the choice and this call.
        if (!IsWindow(w)) return;
        SendMessage(w, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    });
}

void rebuild(HMENU m);
void fillMenu(QMenu* q, HMENU m);

// A popup's items are made when it is about to show, not at every change: most popups are never
// opened in a session, and a check mark changes at every switch of mode. A change marks the
// popup stale; one that is open now is made again at once.
void refill(HMENU m) {
    if (!m->stale || !m->qmenu) return;
    m->stale = false;
    fillMenu(m->qmenu, m);
}

void markStale(HMENU m) {
    m->stale = true;
    if (m->qmenu && m->qmenu->isVisible()) refill(m);
}

// A popup's title, which also names it for assistive technologies (without the spaces and the
// mnemonic mark of the title).
void titlePopup(QMenu* popup, const std::string& text) {
    const QString title = qtext(text);
    popup->setTitle(title);
    popup->setAccessibleName(menu_accessible::itemName(title));
}

// The popup of m, made once, under parent; its items are made before it first shows.
QMenu* popupOf(HMENU m, QWidget* parent) {
    if (!m->qmenu) {
        m->qmenu = new QMenu(parent);
        QObject::connect(m->qmenu, &QMenu::aboutToShow, m->qmenu, [m] { refill(m); });
    }
    return m->qmenu;
}

// Makes the actions of q anew from the records of m. clear() deletes the item actions, but a
// submenu's QMenu is a separate widget that survives it and is added again through popupOf. Nested
// popups are not filled here: each waits for its own showing.
void fillMenu(QMenu* q, HMENU m) {
    q->clear();
    for (MenuItemRec& it : m->items) {
        if (it.kind == MenuItemRec::Separator) {
            q->addSeparator();
        } else if (it.kind == MenuItemRec::Popup) {
            titlePopup(popupOf(it.sub, q), it.text);
            // A new popup starts with stale false, and refill would then leave it empty; the mark
            // is what gets it filled at its first showing.
            markStale(it.sub);
            q->addMenu(it.sub->qmenu);
        } else {
            QAction* a = q->addAction(shownText(m, it));
            a->setEnabled(!it.grayed);
            // Checkable only while checked, so that unchecked items show no empty check box.
            a->setCheckable(it.checked);
            a->setChecked(it.checked);
            UINT id = it.id;
            // Qt flips a checkable action by itself when it is clicked. The mark is set back to
            // what the record says, because it is the program that decides, through CheckMenuItem,
            // whether the command changes it. The action is also the connection's context, so the
            // connection goes with it at the next clear().
            QObject::connect(a, &QAction::triggered, a, [m, id, a](bool) {
                for (const MenuItemRec& r : m->items)
                    if (r.kind == MenuItemRec::Item && r.id == id) a->setChecked(r.checked);
                sendCommand(m, id);
            });
        }
    }
}

// The menu bars' look: the application's style, except that while a bar holds the keyboard (after
// Alt, or Escape out of one of its menus) its current item shows highlighted as when its menu is
// open, so that the keys it takes are never taken unseen.
class MenuBarStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuBarItem && widget && widget->hasFocus() && (option->state & State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                // The option is const, so the sunken state is added to a copy.
                QStyleOptionMenuItem keyed(*item);
                keyed.state |= State_Sunken;
                QProxyStyle::drawControl(element, &keyed, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// All bars share one style object. setStyle does not take ownership, so the application is made
// its parent; should that destroy it, the QPointer reads null and the next call makes a new one.
void styleMenuBar(QMenuBar* bar) {
    static QPointer<QStyle> style;
    if (!style) {
        style = new MenuBarStyle;
        style->setParent(qApp);
    }
    bar->setStyle(style);
}

// Refills the bar in place. Before attachMenuBar has made a bar there is nothing to do, so a
// loaded menu can be changed freely first. Separators have no branch here and are left out of a
// bar.
void fillBar(HMENU m) {
    QMenuBar* bar = m->qbar;
    if (!bar) return;
    bar->clear();
    for (MenuItemRec& it : m->items) {
        if (it.kind == MenuItemRec::Popup) {
            titlePopup(popupOf(it.sub, bar), it.text);
            markStale(it.sub);
            if (it.help) {
                // A small bar of its own at the right end, so that it looks like the others
                // (assistive technologies find its menu among the others of the bar).
                if (!m->helpBar) {
                    m->helpBar = new QMenuBar(bar);
                    m->helpBar->setNativeMenuBar(false);
                    styleMenuBar(m->helpBar);
                    bar->setCornerWidget(m->helpBar, Qt::TopRightCorner);
                }
                // The small bar is kept between refills, so the popup from the last one must be
                // cleared before it is added again.
                m->helpBar->clear();
                m->helpBar->addMenu(it.sub->qmenu);
                m->helpBar->show();
            } else {
                bar->addMenu(it.sub->qmenu);
            }
        } else if (it.kind == MenuItemRec::Item) {
            QAction* a = bar->addAction(qtext(it.text));
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, a, [m, id](bool) { sendCommand(m, id); });
        }
    }
}

// Brings the widgets in line after a change to the items of m. A popup that already has its QMenu
// is just marked stale, which leaves the bar alone. For a bar, or a popup not yet made, the work
// is done from the top of the parent chain.
void rebuild(HMENU m) {
    if (!m) return;
    HMENU top = m;
    if (m->qmenu && !m->bar) {
        markStale(m);
        return;
    }
    while (top->parent) top = top->parent;
    if (top->bar)
        fillBar(top);
    else if (top->qmenu)
        markStale(top);
}

// The handles of menus not yet freed. IsMenu looks a handle up here without reading through it, so
// it can be asked about a freed one.
std::unordered_set<HMENU>& liveMenus() {
    static std::unordered_set<HMENU> s;
    return s;
}

HMENU newMenu(bool bar) {
    HMENU m = new HMENU__;
    liveMenus().insert(m);
    m->bar = bar;
    return m;
}

// Finds an item by command (searching popups) or by position.
bool locate(HMENU m, UINT pos, UINT flags, HMENU* where, size_t* index) {
    if (!m) return false;
    if (flags & MF_BYPOSITION) {
        if (pos >= m->items.size()) return false;
        *where = m;
        *index = pos;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItemRec& it = m->items[i];
        if (it.kind == MenuItemRec::Item && it.id == pos) {
            *where = m;
            *index = i;
            return true;
        }
        if (it.kind == MenuItemRec::Popup && locate(it.sub, pos, flags, where, index)) return true;
    }
    return false;
}

// Makes a plain item or a separator, never a popup: popups come from build. MF_SEPARATOR wins over
// the other flags, and id and text are then dropped. MF_GRAYED and MF_DISABLED have the same
// effect.
MenuItemRec makeItem(UINT flags, UINT id, const char* text) {
    MenuItemRec r;
    if (flags & MF_SEPARATOR) {
        r.kind = MenuItemRec::Separator;
        return r;
    }
    r.kind = MenuItemRec::Item;
    r.id = id;
    r.text = text ? text : "";
    r.checked = (flags & MF_CHECKED) != 0;
    r.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    return r;
}

// Builds one menu level; p is a reference, so nested calls move the same cursor through the flat
// table. For POPUP, ITEM, END, END the outer call steps to ITEM, the nested call adds it and stops
// at the first END, and the outer loop's ++p passes that END and stops at the second. Each popup
// therefore needs an MI_END of its own besides the table's last one; without it the reading runs
// past the table.
HMENU build(const MenuTemplateItem*& p, bool bar) {
    HMENU m = newMenu(bar);
    for (; p->kind != MI_END; ++p) {
        if (p->kind == MI_POPUP) {
            MenuItemRec r;
            r.kind = MenuItemRec::Popup;
            r.text = p->text ? p->text : "";
            r.help = (p->flags & MF_HELP) != 0;
            ++p;
            r.sub = build(p, false);
            r.sub->parent = m;
            m->items.push_back(r);
        } else if (p->kind == MI_SEPARATOR) {
            m->items.push_back(makeItem(MF_SEPARATOR, 0, nullptr));
        } else {
            m->items.push_back(makeItem(p->flags, static_cast<UINT>(p->id), p->text));
        }
    }
    return m;
}

// Maps a virtual key to Qt's key code, or 0 when there is none here. Function keys go by distance:
// VK_F1 + 2 gives Key_F1 + 2, which is F3. Capital letters and digits have the same codes in both
// systems.
int qtKeyFor(int vk) {
    if (vk >= static_cast<int>(VK_F1) && vk < static_cast<int>(VK_F1) + 12)
        return Qt::Key_F1 + (vk - static_cast<int>(VK_F1));
    if (vk >= 'A' && vk <= 'Z') return vk;
    if (vk >= '0' && vk <= '9') return vk;
    switch (vk) {
        case VK_RETURN:
            return Qt::Key_Return;
        case VK_ESCAPE:
            return Qt::Key_Escape;
        case VK_INSERT:
            return Qt::Key_Insert;
        case VK_DELETE:
            return Qt::Key_Delete;
        default:
            return 0;
    }
}

}  // namespace

// Keeps the pointer and does not copy, so the table must outlive every later LoadMenu of that
// name.
void RegisterMenuResource(const char* name, const MenuTemplateItem* items) { menuResources()[name] = items; }

// Copies the lines, so the caller's array may go. Registering a name again destroys its earlier
// table, and handles already loaded from it must no longer be used.
void RegisterAccelResource(const char* name, const AccelTemplateItem* items, int count) {
    auto a = std::make_unique<HACCEL__>();
    a->items.assign(items, items + count);
    accelResources()[name] = std::move(a);
}

// Each call builds a new tree as a menu bar, with no owner until attachMenuBar gives it one. A
// null name is looked up as the empty one, since a std::string cannot be made from null.
HMENU LoadMenu(HINSTANCE, const char* name) {
    auto it = menuResources().find(name ? name : "");
    if (it == menuResources().end()) return nullptr;
    const MenuTemplateItem* p = it->second;
    return build(p, true);
}

// The handle is borrowed from the registry: repeated loads return the same table, and the caller
// does not free it.
HACCEL LoadAccelerators(HINSTANCE, const char* name) {
    auto it = accelResources().find(name ? name : "");
    return it == accelResources().end() ? nullptr : it->second.get();
}

HMENU GetMenu(HWND w) { return IsWindow(w) ? w->menu : nullptr; }

BOOL IsMenu(HMENU m) { return m && liveMenus().count(m) ? TRUE : FALSE; }

HMENU GetSubMenu(HMENU m, int pos) {
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
    const MenuItemRec& it = m->items[static_cast<size_t>(pos)];
    return it.kind == MenuItemRec::Popup ? it.sub : nullptr;
}

HMENU GetSystemMenu(HWND w, BOOL) { return IsWindow(w) ? w->sysMenu : nullptr; }

int GetMenuItemCount(HMENU m) { return m ? static_cast<int>(m->items.size()) : -1; }

// A separator answers 0, which sets it apart from a popup or a bad position.
UINT GetMenuItemID(HMENU m, int pos) {
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return 0xFFFFFFFF;
    const MenuItemRec& it = m->items[static_cast<size_t>(pos)];
    if (it.kind == MenuItemRec::Popup) return 0xFFFFFFFF;
    return it.kind == MenuItemRec::Separator ? 0 : it.id;
}

int GetMenuString(HMENU m, UINT item, char* buf, int size, UINT flags) {
    HMENU where;
    size_t i;
    if (!buf || size <= 0) return 0;
    // Emptied before the search, so that a failed lookup leaves a valid empty string.
    buf[0] = 0;
    if (!locate(m, item, flags, &where, &i)) return 0;
    // strncpy writes no terminator when it cuts the text, so the next line sets one. With size 5,
    // "Save As" gives "Save" and the result is 4.
    std::strncpy(buf, where->items[i].text.c_str(), static_cast<size_t>(size - 1));
    buf[size - 1] = 0;
    return static_cast<int>(std::strlen(buf));
}

UINT GetMenuState(HMENU m, UINT item, UINT flags) {
    HMENU where;
    size_t i;
    if (!locate(m, item, flags, &where, &i)) return 0xFFFFFFFF;
    const MenuItemRec& r = where->items[i];
    UINT s = 0;
    if (r.checked) s |= MF_CHECKED;
    if (r.grayed) s |= MF_GRAYED;
    if (r.kind == MenuItemRec::Separator) s |= MF_SEPARATOR;
    if (r.kind == MenuItemRec::Popup) s |= MF_POPUP;
    return s;
}

BOOL AppendMenu(HMENU m, UINT flags, UINT id, const char* text) {
    if (!m) return FALSE;
    m->items.push_back(makeItem(flags, id, text));
    rebuild(m);
    return TRUE;
}

// By position, a pos past the end appends. By command, the new item goes in front of the one
// found, in whichever popup holds it; if none is found it goes to the end of m.
BOOL InsertMenu(HMENU m, UINT pos, UINT flags, UINT id, const char* text) {
    if (!m) return FALSE;
    size_t at = m->items.size();
    HMENU where = m;
    if (flags & MF_BYPOSITION) {
        if (pos < m->items.size()) at = pos;
    } else {
        size_t i;
        if (locate(m, pos, flags, &where, &i)) at = i;
    }
    where->items.insert(where->items.begin() + static_cast<long>(at),
                        makeItem(flags & ~MF_BYPOSITION, id, text));
    rebuild(where);
    return TRUE;
}

BOOL ModifyMenu(HMENU m, UINT pos, UINT flags, UINT id, const char* text) {
    HMENU where;
    size_t i;
    if (!locate(m, pos, flags, &where, &i)) return FALSE;
    MenuItemRec& r = where->items[i];
    // A popup only changes its title and keeps its submenu. Other entries are replaced whole, so
    // the checked and grayed states come from flags and the old ones are lost.
    if (r.kind == MenuItemRec::Popup) {
        r.text = text ? text : "";
    } else {
        r = makeItem(flags & ~MF_BYPOSITION, id, text);
    }
    rebuild(where);
    return TRUE;
}

BOOL RemoveMenu(HMENU m, UINT pos, UINT flags) {
    HMENU where;
    size_t i;
    if (!locate(m, pos, flags, &where, &i)) return FALSE;
    where->items.erase(where->items.begin() + static_cast<long>(i));
    rebuild(where);
    return TRUE;
}

BOOL DeleteMenu(HMENU m, UINT pos, UINT flags) { return RemoveMenu(m, pos, flags); }

// Returns the previous state, or -1 when the item is not found. Flags without MF_CHECKED clear the
// mark.
BOOL CheckMenuItem(HMENU m, UINT id, UINT flags) {
    HMENU where;
    size_t i;
    if (!locate(m, id, flags, &where, &i)) return static_cast<BOOL>(-1);
    MenuItemRec& r = where->items[i];
    BOOL was = r.checked ? MF_CHECKED : MF_UNCHECKED;
    r.checked = (flags & MF_CHECKED) != 0;
    rebuild(where);
    return was;
}

// Returns the previous state like CheckMenuItem. Flags with neither MF_GRAYED nor MF_DISABLED
// enable the item.
BOOL EnableMenuItem(HMENU m, UINT id, UINT flags) {
    HMENU where;
    size_t i;
    if (!locate(m, id, flags, &where, &i)) return static_cast<BOOL>(-1);
    MenuItemRec& r = where->items[i];
    BOOL was = r.grayed ? MF_GRAYED : MF_ENABLED;
    r.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    rebuild(where);
    return was;
}

BOOL DrawMenuBar(HWND w) {
    if (!IsWindow(w) || !w->menu) return FALSE;
    rebuild(w->menu);
    return TRUE;
}

// Looks in the menu bar's tree first and then in the system menu, which decides the message sent.
// Unlike sendCommand it sends at once, so the command has run when this returns. TRUE means that
// the message was sent, whatever its handler answered.
BOOL ChooseMenuItem(HWND w, UINT id) {
    if (!IsWindow(w)) return FALSE;
    HMENU where;
    size_t i;
    bool system = false;
    if (w->menu && locate(w->menu, id, MF_BYCOMMAND, &where, &i)) {
        if (where->items[i].grayed) return FALSE;
    } else if (w->sysMenu && locate(w->sysMenu, id, MF_BYCOMMAND, &where, &i)) {
        system = true;
    } else {
        return FALSE;
    }
    SendMessage(w, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
    return TRUE;
}

namespace platform {

// Frees m and the popups below it, children first. The window's pointer to m is not cleared, so
// the caller must replace it, as attachMenuBar does.
void freeMenu(HMENU m) {
    if (!m) return;
    for (MenuItemRec& it : m->items)
        if (it.kind == MenuItemRec::Popup) freeMenu(it.sub);
    // The popup may outlive its menu (its parent widget owns it): it no longer asks for items.
    if (m->qmenu) QObject::disconnect(m->qmenu, &QMenu::aboutToShow, nullptr, nullptr);
    liveMenus().erase(m);
    delete m;
}

void attachMenuBar(HWND w, HMENU m) {
    QWidget* frame = widgetOf(w);
    if (!frame || !m) return;
    if (w->menu && w->menu != m) {
        // Deleting the old bar takes its popups, help bar and system menu button along, as they
        // are its children. Only then are the records freed.
        delete w->menu->qbar.data();
        freeMenu(w->menu);
    }
    m->owner = w;
    w->menu = m;
    auto* layout = qobject_cast<QVBoxLayout*>(frame->layout());
    QMenuBar* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);
    styleMenuBar(bar);
    // Set before fillBar, which finds the bar through the record.
    m->qbar = bar;
    if (layout) layout->setMenuBar(bar);
    fillBar(m);
    // The system menu's button sat on the old bar, or could not be placed while there was none;
    // its popup belongs to the frame and is still there.
    if (w->sysMenu && w->sysMenu->qmenu) attachSystemMenu(w);
}

// Makes the system menu once per window, then puts its button on the menu bar if there is one and
// its left corner is free. It can thus be called before or after attachMenuBar, and again after
// the bar is replaced.
void attachSystemMenu(HWND w) {
    QWidget* frame = widgetOf(w);
    if (!frame) return;
    if (!w->sysMenu) {
        HMENU s = newMenu(false);
        s->system = true;
        s->owner = w;
        s->items.push_back(makeItem(0, SC_RESTORE, "&Restore"));
        s->items.push_back(makeItem(0, SC_MINIMIZE, "Mi&nimize"));
        s->items.push_back(makeItem(0, SC_MAXIMIZE, "Ma&ximize"));
        s->items.push_back(makeItem(MF_SEPARATOR, 0, nullptr));
        s->items.push_back(makeItem(0, SC_CLOSE, "&Close\tAlt+F4"));
        popupOf(s, frame)->setAccessibleName(QStringLiteral("System menu"));
        markStale(s);
        w->sysMenu = s;
    }
    if (w->menu && w->menu->qbar && !w->menu->qbar->cornerWidget(Qt::TopLeftCorner)) {
        auto* b = new QToolButton(w->menu->qbar);
        b->setAutoRaise(true);
        b->setIcon(platform::programIcon());
        b->setToolTip(QStringLiteral("System menu (Alt+Space)"));
        b->setAccessibleName(QStringLiteral("System menu"));
        // A click on the button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        HWND owner = w;
        QObject::connect(b, &QToolButton::clicked, b, [owner, b]() {
            if (IsWindow(owner) && owner->sysMenu && owner->sysMenu->qmenu)
                owner->sysMenu->qmenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        });
        w->menu->qbar->setCornerWidget(b, Qt::TopLeftCorner);
        // A child added to a bar that is already visible stays hidden until it is shown.
        b->show();
    }
}

void popupSystemMenu(HWND w) {
    if (!IsWindow(w) || !w->sysMenu || !w->sysMenu->qmenu) return;
    QWidget* frame = widgetOf(w);
    QPoint at = frame ? frame->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    w->sysMenu->qmenu->popup(at);
}

// Records the table for shownText and makes one shortcut for each line with a known key; the
// shortcuts are children of the frame and go with it. Call it before the menus first open, since
// popups already filled are not marked stale here. Call it once per window: a second set for the
// same keys makes them ambiguous, and Qt then does not emit activated.
void installAccelerators(HWND w, HACCEL table) {
    QWidget* frame = widgetOf(w);
    if (!frame || !table) return;
    windowAccelerators()[w] = table;
    for (const AccelTemplateItem& a : table->items) {
        const QKeySequence keys = sequenceOf(a);
        if (keys.isEmpty()) continue;
        auto* sc = new QShortcut(keys, frame);
        sc->setContext(Qt::WindowShortcut);
        UINT id = static_cast<UINT>(a.command);
        QObject::connect(sc, &QShortcut::activated, sc, [w, id]() {
            if (IsWindow(w)) SendMessage(w, WM_COMMAND, id, 0);
        });
    }
}

}  // namespace platform

namespace platform {

namespace {

QIcon drawProgramIcon() {
    QPixmap small(16, 16);
    small.fill(Qt::transparent);
    {
        QPainter p(&small);
        const QColor body(0x1c, 0x27, 0x33), cyan(0x00, 0xff, 0xff), grey(0xc0, 0xc0, 0xc0);
        // The two overlapping rectangles leave the pixels (1,1), (14,1), (1,14) and (14,14) clear,
        // which rounds the corners.
        p.fillRect(2, 1, 12, 14, body);
        p.fillRect(1, 2, 14, 12, body);
        p.fillRect(2, 2, 12, 9, Qt::black);
        p.fillRect(3, 3, 7, 1, cyan);
        p.fillRect(3, 5, 9, 1, cyan);
        p.fillRect(3, 7, 4, 1, cyan);
        p.fillRect(3, 9, 8, 1, cyan);
        p.fillRect(8, 6, 1, 3, Qt::white);
        p.fillRect(2, 12, 7, 2, grey);
        p.fillRect(10, 12, 4, 2, grey);
    }
    QIcon icon(small);
    // Gives 32 and 48 pixel versions. Whole factors without smoothing keep the edges of the pixels
    // sharp.
    for (int scale : {2, 3})
        icon.addPixmap(small.scaled(16 * scale, 16 * scale, Qt::KeepAspectRatio, Qt::FastTransformation));
    return icon;
}

}  // namespace

// The program's own small icon, drawn pixel by pixel: a screen of text with the status row
// under it. Larger sizes are the same pixels enlarged. Drawn once (the window and its system
// menu button both show it), and kept to the end: never freed after the application object.
QIcon programIcon() {
    static const QIcon* icon = new QIcon(drawProgramIcon());
    return *icon;
}

}  // namespace platform
