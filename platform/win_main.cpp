/*
 * Wraps the program's entry in the toolkit's start-up and turns a failed start into a readable
 * message on stderr with exit status 1. While starting is set, the message handler gathers the
 * toolkit's output, and a fatal message ends the process with what was gathered. The arguments are
 * stored before the early hook runs, so both it and the entry can read them as separate tokens.
 */
#include "platform/win_main.h"

#include <unistd.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app_host.h"
#include "platform/interaction.h"
#include "platform/qt_interaction.h"

namespace {

bool starting = false;
std::string startupMessages;
std::vector<std::string> programArguments;

void noDisplay(const std::string& reason = std::string()) {
    std::fprintf(stderr,
                 "oxe: no display can be reached; run it on a desktop, or under a virtual display: "
                 "xvfb-run oxe [file]\n");
    if (!reason.empty()) std::fprintf(stderr, "oxe: %s\n", reason.c_str());
    std::fflush(stderr);
    // Leaves without running destructors or exit handlers, since the application object may be
    // only half built.
    _exit(1);
}

void startupHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (starting) {
        if (type == QtFatalMsg) noDisplay(startupMessages + msg.toStdString());
        startupMessages += msg.toStdString() + "\n";
        return;
    }
    std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

bool DisplayAvailable() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    // A chosen Qt platform such as offscreen may need no display, so any non-empty name is
    // accepted.
    if (qpa && *qpa) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

const std::vector<std::string>& ProgramArguments() { return programArguments; }

void SetProgramArguments(const std::vector<std::string>& arguments) { programArguments = arguments; }

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += arguments[i];
    }
    return line;
}

int PlatformMain(int argc, char** argv, WinMainFunction entry, EarlyFunction early) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    SetProgramArguments(arguments);
    if (early) {
        int status = early(arguments);
        if (status >= 0) {
            std::fflush(stdout);
            return status;
        }
    }
    if (!DisplayAvailable()) noDisplay();
    qInstallMessageHandler(startupHandler);
    starting = true;
    PlatformHost host(argc, argv);
    starting = false;
    qInstallMessageHandler(nullptr);
    QtInteraction ui;
    SetInteraction(&ui);
    std::string line = JoinArguments(arguments);
    // The entry gets a writable buffer that lasts until it returns; for no arguments it points at
    // the terminating zero.
    int r = entry(nullptr, nullptr, &line[0], SW_SHOWNORMAL);
    // Withdrawn before ui goes out of scope, so no pointer to it is left behind.
    SetInteraction(nullptr);
    return r;
}
