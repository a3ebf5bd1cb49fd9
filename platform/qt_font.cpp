// The font dialog over the toolkit's own, with an Apply button.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>

#include "platform/drawing.h"
#include "platform/qt_interaction.h"
#include "platform/window_handle.h"

namespace {

// Goes through a temporary font handle so the LOGFONT is read by the same code as other fonts; q
// is a separate object, so the handle can be deleted.
QFont toQFont(const LOGFONT& lf) {
    HFONT f = CreateFontIndirect(&lf);
    QFont q = platform::fontOf(f);
    DeleteObject(f);
    return q;
}

// Starts zeroed, so fields that GetObject does not fill are 0.
LOGFONT toLogFont(const QFont& q) {
    LOGFONT lf{};
    HFONT f = platform::fontFromQFont(q);
    GetObject(f, sizeof lf, &lf);
    DeleteObject(f);
    return lf;
}

}  // namespace

bool QtInteraction::fontDialog(FontRequest& r) {
    QWidget* owner = platform::topLevelWidgetOf(r.owner);
    if (!owner) owner = QApplication::activeWindow();
    QFontDialog dlg(toQFont(r.font), owner);
    // The button box can be found as a child widget only in the toolkit's own dialog.
    dlg.setOption(QFontDialog::DontUseNativeDialog, true);
    if (r.apply) {
        if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
            QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
            std::function<void(const LOGFONT&)> fn = r.apply;
            QObject::connect(apply, &QPushButton::clicked, &dlg,
                             [&dlg, fn]() { fn(toLogFont(dlg.currentFont())); });
        }
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    r.font = toLogFont(dlg.selectedFont());
    return true;
}
