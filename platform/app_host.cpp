#include "platform/app_host.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>

#include "platform/app_style.h"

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

// The application object, which tells the hook when an input event has been delivered.
class HostApplication : public QApplication {
public:
    HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    // A key or mouse event reaches the widget through its window: a delivery inside another one.
    // When the outermost delivery is done, what the input changed is painted (the events it posted,
    // the paints among them, are sent now rather than on the loop's next turn), and then the hook
    // runs once: its work, which may write to disk, comes after the screen shows the change.
    bool notify(QObject* receiver, QEvent* event) override {
        const bool input = is_input(event->type());
        ++depth_;
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        if (input && depth_ == 0) {
            QCoreApplication::sendPostedEvents();
            if (inputHook) inputHook(true);
        }
        return r;
    }

private:
    int depth_ = 0;
};

}  // namespace

void SetInputHandledHook(InputHandledHook hook) { inputHook = hook; }

struct PlatformHost::Impl {
    HostApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app.thread()))
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] {
                if (inputHook) inputHook(false);
            });
    }
};

PlatformHost::PlatformHost(int& argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The menu bars are the window's own (never the desktop's): no asking the desktop for one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    impl_ = new Impl(argc, argv);
    QApplication::setStyle(platform::newAppStyle());
}

PlatformHost::~PlatformHost() { delete impl_; }
