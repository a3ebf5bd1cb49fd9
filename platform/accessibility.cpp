/*
 * Answers the toolkit's requests for accessible interfaces. The factory tries the edit view and
 * the menus first, then wraps widgets that carry a role and the program's own frames. The role
 * lives on the widget as a dynamic property, so the setters and the interface share no other
 * state.
 */
#include "platform/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include "platform/edit_view_accessible.h"
#include "platform/menu_accessible.h"
#include "platform/qt_text.h"
#include "platform/window_handle.h"

namespace {

const char kRoleProperty[] = "oxeAccessibleRole";

bool isOwnFrame(const QWidget* w) {
    if (!w->isWindow()) return false;
    for (HWND h : platform::allHandles())
        if (h->topLevel && h->widget == w) return true;
    return false;
}

// A window of ours that the toolkit knows only as a widget: a frame, or a child window with the
// role it was given.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
    // Read afresh at each call, so a later change of role shows. A missing property reads as 0,
    // the client role.
    QAccessible::Role role() const override {
        if (widget()->isWindow()) return QAccessible::Window;
        switch (widget()->property(kRoleProperty).toInt()) {
            case ACCESSIBLE_ROLE_STATUS_BAR:
                return QAccessible::StatusBar;
            case ACCESSIBLE_ROLE_GROUPING:
                return QAccessible::Grouping;
            default:
                return QAccessible::Client;
        }
    }
};

// Null leaves the object to the toolkit's other factories.
QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (QAccessibleInterface* i = edit_view_accessible::factory(key, object)) return i;
    if (QAccessibleInterface* i = menu_accessible::factory(key, object)) return i;
    if (!object->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (w->property(kRoleProperty).isValid()) return new WindowAccessible(w);  // whatever its class
    // The toolkit asks with the class name, then with each base class's, so a frame of a derived
    // class gets here once its own names found no taker.
    if (key == QLatin1String("QWidget") && isOwnFrame(w)) return new WindowAccessible(w);
    return nullptr;
}

}  // namespace

void SetAccessibleRole(HWND window, AccessibleRole role) {
    if (QWidget* w = platform::widgetOf(window)) platform::setAccessibleRole(w, role);
}

void SetAccessibleName(HWND window, const char* name) {
    if (QWidget* w = platform::widgetOf(window)) w->setAccessibleName(platform::messageTextFromBytes(name));
}

namespace platform {

void installAccessibility() { QAccessible::installFactory(factory); }

// Even ACCESSIBLE_ROLE_CLIENT, 0, makes the property valid, and so the factory wraps the widget.
void setAccessibleRole(QWidget* widget, AccessibleRole role) {
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace platform
