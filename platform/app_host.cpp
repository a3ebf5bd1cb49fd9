#include "platform/app_host.h"

#include <QApplication>

struct PlatformHost::Impl {
    QApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

PlatformHost::PlatformHost(int& argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The menu bars are the window's own (never the desktop's): no asking the desktop for one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    impl_ = new Impl(argc, argv);
}

PlatformHost::~PlatformHost() { delete impl_; }
