#include "platform/app_host.h"

#include <QApplication>

struct PlatformHost::Impl {
    QApplication app;
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

PlatformHost::PlatformHost(int& argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    impl_ = new Impl(argc, argv);
}

PlatformHost::~PlatformHost() { delete impl_; }
