// What assistive technologies (screen readers, magnifiers) are told of an edit view: its text,
// caret and selection through the toolkit's text and editable-text interfaces, and the events
// of its changes.
//
// The text is the control's, as characters: a CR LF is one "\n", a UTF-8 sequence of a UTF-8
// text its character, any other byte its Windows-1252 character; a lone CR or LF and the other
// control bytes the view draws as marks are given as their control pictures (U+2400 onwards),
// and a byte of a UTF-8 text that is no character as U+FFFD. Offsets count the toolkit's string
// units, which are those characters (one outside the Basic Multilingual Plane takes two). The
// text is read where the control holds it, never copied whole for an event.
//
// Events go out only while an assistive technology listens (QAccessible::isActive()): the caret
// moved, the selection changed, text removed, inserted or replaced (only the changed range).
#pragma once

#include <functional>

class EditView;
class QAccessibleEvent;
class QAccessibleInterface;
class QObject;
class QString;

namespace edit_view_accessible {

// The factory of the interfaces of edit views (for QAccessible::installFactory).
QAccessibleInterface* factory(const QString& key, QObject* object);

// From the control's notifications: the bytes [pos, pos + removedLen) are about to be replaced,
// the new bytes are in place, the caret or the selection may have moved.
void textReplacing(EditView* view, int pos, int removedLen);
void textReplaced(EditView* view);
void caretMoved(EditView* view);

}  // namespace edit_view_accessible

// For tests (whose offscreen platform has no assistive technology): the events go to sink, as
// if one listened; an empty sink ends it.
namespace edit_view_accessible_test {
void listen(std::function<void(QAccessibleEvent*)> sink);
}  // namespace edit_view_accessible_test
