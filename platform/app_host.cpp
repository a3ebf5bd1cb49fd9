#include "platform/app_host.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "platform/accessibility.h"
#include "platform/app_style.h"
#include "platform/font_preload.h"

namespace {

InputHandledHook inputHook = nullptr;

bool is_input(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Drop:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

// On X with shared memory, the toolkit sends a window's changed pixels to the server from memory
// the server reads later; before it paints over pixels it sent, it waits for the server to have
// read them: a round trip to the server in the next paint of the same place (the next key on the
// same line). Beginning and ending a paint of the places just sent, painting nothing, once the
// frame is on its way takes that wait then, after the screen shows the change and not before the
// next one. The places are those the window's frame painted (the paint events of its update),
// so the toolkit's state of them is as the frame left it; not for a window with an alpha channel,
// whose paints begin by clearing.
class SentPaints {
public:
    void painted(QWidget* top, QWidget* w, const QRegion& r) {
        const QRegion at = r.translated(w->mapTo(top, QPoint(0, 0)));
        for (Sent& s : sent_)
            if (s.window == top) {
                s.region |= at;
                return;
            }
        sent_.push_back({top, at});
    }
    // Between frames only, never inside one.
    void settle() {
        for (const Sent& s : sent_) {
            if (!s.window || !s.window->isVisible()) continue;
            const QWindow* handle = s.window->windowHandle();
            if (!handle || handle->format().hasAlpha()) continue;
            if (QBackingStore* b = s.window->backingStore()) {
                b->beginPaint(s.region);
                b->endPaint();
            }
        }
        sent_.clear();
    }

private:
    struct Sent {
        QPointer<QWidget> window;
        QRegion region;
    };
    std::vector<Sent> sent_;
};

// The application object, which tells the hook when an input event has been delivered.
class HostApplication : public QApplication {
public:
    HostApplication(int& argc, char** argv) : QApplication(argc, argv) {
        settles_ = platformName() == QLatin1String("xcb");
    }
    void settle() {
        if (settles_) sent_.settle();
    }
    // A key or mouse event reaches the widget through its window: a delivery inside another one.
    // When the outermost delivery is done, what the input changed is painted (the events it posted,
    // the paints among them, are sent now rather than on the loop's next turn), and then the hook
    // runs once: its work, which may write to disk, comes after the screen shows the change.
    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool input = is_input(type);
        QWidget* const outerFrame = frame_;
        if (settles_ && receiver->isWidgetType()) {
            QWidget* w = static_cast<QWidget*>(receiver);
            if (type == QEvent::UpdateRequest && w->isWindow())
                frame_ = w;  // its frame: paints into its backing store, then sends them
            else if (type == QEvent::Paint && frame_ && w->window() == frame_)
                sent_.painted(frame_, w, static_cast<QPaintEvent*>(event)->region());
        }
        ++depth_;
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        frame_ = outerFrame;
        if (input && depth_ == 0) {
            QCoreApplication::sendPostedEvents();
            settle();
            if (inputHook) inputHook(true);
        }
        return r;
    }

private:
    int depth_ = 0;
    bool settles_ = false;
    QWidget* frame_ = nullptr;  // the window whose update is being delivered
    SentPaints sent_;
};

}  // namespace

void SetInputHandledHook(InputHandledHook hook) { inputHook = hook; }

void RunSoon(void (*fn)()) { QTimer::singleShot(0, qApp, fn); }

void WakeEventLoop() {
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::User));
}

struct PlatformHost::Impl {
    HostApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app.thread()))
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
                app.settle();
                if (inputHook) inputHook(false);
            });
    }
};

PlatformHost::PlatformHost(int& argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The menu bars are the window's own (never the desktop's): no asking the desktop for one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    FontConfigPreload fonts;
    impl_ = new Impl(argc, argv);
    fonts.wait();
    QApplication::setStyle(platform::newAppStyle());
    platform::installAccessibility();
}

PlatformHost::~PlatformHost() { delete impl_; }
