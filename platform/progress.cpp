#include "platform/progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "platform/clock.h"
#include "platform/qt_text.h"
#include "platform/window_handle.h"

#include <functional>
#include <utility>

#ifdef OXE_TEST_HOOKS
#include <chrono>
#include <cstdlib>
#include <thread>
#endif

namespace {

const DWORD kShowAfter = 500;   // ms from the scope's start
const DWORD kUpdateEvery = 50;  // ms between two updates of the window
const int kMaxStride = 16;      // calls of step between two readings of the clock at most
const int kBarRange = 1000;

// The user's input while the window shows: what reaches the progress window is its own, the
// rest is dropped (no editing while the operation holds the text), Escape anywhere cancels.
bool is_user_input(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

#ifdef OXE_TEST_HOOKS
// OXE_TEST_SLOW_PROGRESS=MS makes every step take that long, for the real-window tests.
int slow_step_ms() {
    static const int ms = [] {
        const char* v = std::getenv("OXE_TEST_SLOW_PROGRESS");
        return v ? std::atoi(v) : 0;
    }();
    return ms;
}
#endif

// The window: Cancel, Escape (the dialog's reject) and its close box cancel the operation, the
// window stays until the scope ends.
class ProgressWindow : public QDialog {
public:
    ProgressWindow(QWidget* owner, std::function<void()> cancel)
        : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
          cancel_(std::move(cancel)) {}
    void reject() override { cancel_(); }

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        cancel_();
    }

private:
    std::function<void()> cancel_;
};

// The widget an object stands for: itself, or the first widget it belongs to (a shortcut's or an
// action's); null for none.
QWidget* widget_of(QObject* o) {
    for (; o; o = o->parent())
        if (o->isWidgetType()) return static_cast<QWidget*>(o);
    return nullptr;
}

}  // namespace

struct progress_scope::Impl : QObject {
    QPointer<QWidget> owner;  // the owner's top-level window (it may go while the scope lives)
    QString what;
    long long total = 0;
    bool can_cancel = false;
    bool cancelled = false;
    bool pumping = false;  // inside the scope's own update
    DWORD started = 0;
    DWORD last_read = 0;
    DWORD last_update = 0;
    int stride = 1;  // calls of step between readings of the clock
    int calls = 0;
    bool shown = false;  // the window was made (it goes with its owner)
    QPointer<ProgressWindow> window;
    QPointer<QProgressBar> bar;
    QPointer<QPushButton> cancel;
    // The window and widget that had the keyboard before the window showed: they get it back.
    QPointer<QWidget> was_active;
    QPointer<QWidget> had_focus;

    ~Impl() override {
        if (shown) QApplication::restoreOverrideCursor();
        delete window.data();
        if (was_active && was_active->isVisible()) {
            was_active->activateWindow();
            if (had_focus && had_focus->window() == was_active) had_focus->setFocus();
        }
    }

    void cancel_now() {
        if (!can_cancel || cancelled) return;
        cancelled = true;
        if (cancel) cancel->setEnabled(false);
    }

    static bool in_window(QObject* receiver, QWidget* top) {
        if (!top) return false;
        if (receiver->isWindowType()) return receiver == top->windowHandle();
        QWidget* w = widget_of(receiver);
        return w && w->window() == top;
    }

    // Input while the scope lives: the progress window takes its own. In the scope's own update
    // everything else is dropped, and Escape anywhere cancels; in a pump of the caller's (a
    // dialog that takes its own Cancel) the owner's window takes none: the text it shows is the
    // operation's.
    bool eventFilter(QObject* receiver, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (!is_user_input(t) && !(t == QEvent::Close && e->spontaneous())) return false;
        if (in_window(receiver, window)) return false;
        if (pumping) {
            if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) cancel_now();
            return true;
        }
        return in_window(receiver, owner);
    }

    void show() {
        shown = true;
        was_active = QApplication::activeWindow();
        had_focus = QApplication::focusWidget();
        window = new ProgressWindow(owner, [this] { cancel_now(); });
        window->setObjectName(QStringLiteral("progress"));
        window->setWindowTitle(QStringLiteral("OXE Editor"));
        auto* column = new QVBoxLayout(window);
        auto* text = new QLabel(what, window);
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
        bar = new QProgressBar(window);
        bar->setTextVisible(false);
        bar->setMinimumWidth(280);
        if (total > 0)
            bar->setRange(0, kBarRange);
        else
            bar->setRange(0, 0);  // busy
        column->addWidget(bar);
        if (can_cancel) {
            auto* row = new QHBoxLayout;
            row->addStretch();
            cancel = new QPushButton(QStringLiteral("Cancel"), window);
            QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancel_now(); });
            row->addWidget(cancel);
            column->addLayout(row);
            cancel->setFocus();
        }
        window->show();
        window->activateWindow();
        // Busy, but the Cancel button can be pressed (over a caller's wait cursor).
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }

    void update(long long done) {
        if (bar && total > 0) {
            long long d = done < 0 ? 0 : done > total ? total : done;
            bar->setValue(static_cast<int>(d * kBarRange / total));
        }
        pumping = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pumping = false;
    }
};

progress_scope::progress_scope(HWND owner, const char* what, long long total, bool can_cancel)
    : impl_(new Impl) {
    impl_->owner = platform::topLevelWidgetOf(owner);
    impl_->what = platform::textFromBytes(what);
    impl_->total = total;
    impl_->can_cancel = can_cancel;
    impl_->started = impl_->last_read = GetTickCount();
    if (qApp) qApp->installEventFilter(impl_);
}

bool progress_scope::step(long long done) {
    Impl& p = *impl_;
#ifdef OXE_TEST_HOOKS
    if (int ms = slow_step_ms()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
    if (p.cancelled) return false;
    if (++p.calls < p.stride) return true;
    p.calls = 0;
    const DWORD now = GetTickCount();
    const DWORD since = now - p.last_read;
    p.last_read = now;
    // Read the clock about every millisecond of the caller's work.
    if (since == 0 && p.stride < kMaxStride)
        p.stride *= 2;
    else if (since > 2 && p.stride > 1)
        p.stride /= 2;
    if (!qApp) return true;
    if (!p.shown) {
        if (now - p.started < kShowAfter) return true;
        p.show();
    } else if (!p.window || now - p.last_update < kUpdateEvery) {
        return true;
    }
    p.last_update = now;
    p.update(done);
    return !p.cancelled;
}

bool progress_scope::cancelled() const { return impl_->cancelled; }

progress_scope::~progress_scope() { delete impl_; }
