/*
 * Answers the program's requests for message boxes, input prompts, file dialogs, beeps and the
 * wait cursor with Qt widgets. Each box or prompt is built on the stack, run with exec(), and its
 * outcome turned into an ID… value, or written back into the request for the caller to read.
 * Message and input texts are converted through platform/qt_text.h, while file names, filters and
 * the file dialog's title use the local 8-bit encoding. Program-defined dialogs go through
 * execDialog, which separates input dialogs from the rest.
 */
#include "platform/qt_interaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "platform/qt_text.h"
#include "platform/window.h"
#include "platform/window_handle.h"

namespace {

// The active window stands in when the handle has no widget; that may be null as well, and the
// dialog then has no parent.
QWidget* ownerWidget(HWND owner) {
    QWidget* w = platform::topLevelWidgetOf(owner);
    if (!w) w = QApplication::activeWindow();
    return w;
}

// Builds Qt's "description (pattern)" form: "All files" with "*.*" gives "All files (*)". In Qt
// "*.*" would demand a dot and hide a file such as Makefile.
QString filterText(const std::string& desc, const std::string& pattern) {
    // "*.*" means every file here, with or without a dot.
    std::string pat = pattern == "*.*" ? "*" : pattern;
    return QString::fromLocal8Bit(desc.c_str()) + " (" + QString::fromLocal8Bit(pat.c_str()) + ")";
}

}  // namespace

// Builds the box from the style's bit fields (icon, button set, default button) and translates the
// pressed button back to its ID value.
int QtInteraction::messageBox(HWND owner, const char* text, const char* title, UINT style) {
    QMessageBox box(ownerWidget(owner));
    box.setWindowTitle(platform::messageTextFromBytes(title));
    // Without this Qt guesses the format, and a message containing tags could be drawn as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setText(platform::messageTextFromBytes(text));
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONASTERISK:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    QMessageBox::StandardButtons buttons;
    // Ok stays the default for the plain OK and OK/Cancel boxes; the other sets replace it with
    // their first button.
    QMessageBox::StandardButton def = QMessageBox::Ok;
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            def = QMessageBox::Yes;
            break;
        case MB_YESNOCANCEL:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            def = QMessageBox::Yes;
            break;
        case MB_RETRYCANCEL:
            buttons = QMessageBox::Retry | QMessageBox::Cancel;
            def = QMessageBox::Retry;
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
            def = QMessageBox::Abort;
            break;
        default:
            buttons = QMessageBox::Ok;
            break;
    }
    // Moves the default to the second button: MB_YESNOCANCEL with MB_DEFBUTTON2 starts on No. A
    // lone OK has no second button and keeps its default.
    if ((style & MB_DEFMASK) == MB_DEFBUTTON2) {
        switch (style & MB_TYPEMASK) {
            case MB_OKCANCEL:
            case MB_RETRYCANCEL:
                def = QMessageBox::Cancel;
                break;
            case MB_YESNO:
            case MB_YESNOCANCEL:
                def = QMessageBox::No;
                break;
            case MB_ABORTRETRYIGNORE:
                def = QMessageBox::Retry;
                break;
            default:
                break;
        }
    }
    // The buttons must exist first: setDefaultButton has no effect for a standard button the box
    // does not hold.
    box.setStandardButtons(buttons);
    box.setDefaultButton(def);
    int r = box.exec();
    switch (r) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Ignore:
            return IDIGNORE;
        // Yes/No has no Cancel, so dismissing it counts as No; a lone OK counts as acknowledged,
        // and other styles give IDCANCEL.
        default:
            // Closed with Escape or the close box.
            return (style & MB_TYPEMASK) == MB_OK ? IDOK
                                                  : ((style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL);
    }
}

// Asks for one line of text. The caller's buffer is written only after OK, so cancelling leaves it
// as it was.
int QtInteraction::inputDialog(InputRequest& r) {
    QDialog dlg(ownerWidget(r.owner));
    dlg.setWindowTitle(platform::textFromBytes(r.title.c_str()));
    auto* layout = new QVBoxLayout(&dlg);
    auto* label = new QLabel(platform::textFromBytes(r.prompt.c_str()), &dlg);
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName("input");
    // Leaves room for the closing NUL. The limit counts characters, not bytes, so in UTF-8 the
    // text can still outgrow the buffer and is cut again on copying. It is set before the text, so
    // a longer pre-filled text is shortened too.
    if (r.size > 1) edit->setMaxLength(r.size - 1);
    edit->setText(platform::textFromBytes(r.buffer));
    // An "&" in the prompt works as a shortcut to the field only when the label has a buddy.
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dlg.setMinimumWidth(280);
    // Placed once the dialog is shown: showing it focuses the line and selects its text.
    bool caretAtEnd = r.caretAtEnd;
    // A zero timer fires from the event loop that exec() starts. Having edit as its context drops
    // the call if the field is destroyed first.
    QTimer::singleShot(0, edit, [edit, caretAtEnd]() {
        edit->setFocus();
        if (caretAtEnd) {
            edit->deselect();
            edit->setCursorPosition(edit->text().size());
        } else {
            edit->selectAll();
        }
    });
    if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
    // With size 10, nine two-byte UTF-8 characters pass the field's limit but need 18 bytes;
    // copyToBuffer keeps four of them, 8 bytes, and the NUL.
    if (r.buffer && r.size > 0) {
        platform::copyToBuffer(platform::bytesFromText(edit->text()), r.buffer, r.size);
    }
    return IDOK;
}

// Fills path, fileTitle and readOnlyChecked only when a file was accepted; on false the request is
// unchanged.
bool QtInteraction::fileDialog(FileDialogRequest& r) {
    QFileDialog dlg(ownerWidget(r.owner), QString::fromLocal8Bit(r.title.c_str()));
    // Qt's own dialog has a grid layout, which the read-only box below is added to.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, false);
    QStringList filters;
    int selected = 0;
    // customFilter holds two NUL-terminated strings in a row, description then pattern: for "Logs"
    // and "*.log" the pattern starts at 4 + 1 = 5. The second string must be present even if
    // empty; an empty one means every file.
    if (r.customFilter && r.customFilter[0]) {
        std::string desc = r.customFilter;
        std::string pat = r.customFilter + desc.size() + 1;
        filters << filterText(desc, pat.empty() ? "*" : pat);
    }
    // 1 when the custom filter takes the first place, else 0. filterIndex counts the listed
    // filters from 1, with 0 for the custom one: index 2 selects entry 1 + 2 - 1 = 2 with a custom
    // filter and entry 1 without. An index past the end falls back to the first entry.
    int listStart = filters.size();
    for (auto& f : r.filters) filters << filterText(f.first, f.second);
    if (r.filterIndex == 0 && listStart > 0)
        selected = 0;
    else if (r.filterIndex >= 1 && listStart + r.filterIndex - 1 < filters.size())
        selected = listStart + r.filterIndex - 1;
    dlg.setNameFilters(filters);
    if (!filters.isEmpty()) dlg.selectNameFilter(filters[selected]);
    if (!r.initialDir.empty()) dlg.setDirectory(QString::fromLocal8Bit(r.initialDir.c_str()));
    QCheckBox* readOnly = nullptr;
    if (r.save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // An existing name is accepted without a question, and nothing in this method asks before
        // it is overwritten.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!r.initialPath.empty()) dlg.selectFile(QString::fromLocal8Bit(r.initialPath.c_str()));
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // ExistingFile refuses a typed name that does not exist; AnyFile lets it through.
        dlg.setFileMode(r.pathMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (r.showReadOnly) {
            readOnly = new QCheckBox(QStringLiteral("&Read only"), &dlg);
            readOnly->setChecked(r.readOnlyChecked);
            if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
                grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
        }
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    QString path = dlg.selectedFiles().first();
    r.path = path.toLocal8Bit().toStdString();
    r.fileTitle = QFileInfo(path).fileName().toLocal8Bit().toStdString();
    // Without the check box, as in every save dialog, this becomes false whatever the request
    // held.
    r.readOnlyChecked = readOnly && readOnly->isChecked();
    return true;
}

// The cast also matches classes derived from TInputDialog, so they take the input path too; any
// other dialog runs its own window modally.
int QtInteraction::execDialog(TDialog* d) {
    if (auto* in = dynamic_cast<TInputDialog*>(d)) return RunInputDialog(*this, in);
    return platform::runModal(d, [](TDialog* x) { platform::execModal(x); });
}

// The requested kind of sound is ignored; there is one beep for all.
void QtInteraction::beep(UINT) { QApplication::beep(); }

// Qt keeps override cursors on a stack, so each call with true needs one with false: after two on
// and one off the wait cursor still shows.
void QtInteraction::waitCursor(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
