// Times what a user sees of a program in an X display: from its start to the first paint of its
// window, from a synthetic key press (XTest) to the first paint after it (XDamage), and from a
// key to the end of the process. One run of the program is one session:
//
//   compare_probe [-q MS] ACTION... -- COMMAND ARGS... [-- COMMAND ARGS...]
//
// The program is started, its window found (its _NET_WM_PID) and, after its first paint, given
// the input focus; then the actions run in order:
//
//   settle                 wait until nothing has been painted for the quiet time (-q, 10 ms)
//   key:SPECS              press and release each key of SPECS, untimed, then settle
//   time:SPEC              press SPEC and time it to the first paint; release; settle
//   samples:N:SPEC:UNDO    N times time:SPEC, each followed by key:UNDO
//   exit:SPECS             press the keys of SPECS; time the last to the end of the process
//
// With a second command the two programs run side by side (their windows must not overlap) and
// each action is done to the first and then the second, its lines marked ".b" for the second
// ("start.b", "key.b", "exit.b"); but samples are taken in turns of four keys, A B B A A B ..., the
// focus moved each turn, so what the machine does at a moment weighs on both alike: printed as
// "samples SPEC ..." for the first and "samples.b SPEC ..." for the second.
//
// SPEC is a key as X names it, with modifiers in front: "x", "shift+g", "Escape", "BackSpace";
// SPECS are keys separated by spaces: "shift+z shift+z".
// Printed, one a line: "start MS", "key SPEC MS", "samples SPEC MS MS ...", "exit MS", and at the
// end "maxrss KB" and "cpu MS" (of the first program: its user and system time; the program is ended with
// SIGTERM when no exit action ended it).
//
// Paints narrower or lower than 4 pixels are taken for the caret's blinking and not counted.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "compare_probe: %s\n", what.c_str());
    std::exit(2);
}

// ---------------------------------------------------------------------------------------------
// Sessions.

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

struct Session {
    Display* dpy = nullptr;
    Window root = 0;
    Window win = 0;
    int damage_event = 0;
    pid_t pid = 0;
    bool ended = false;
    int quiet_ms = 10;
    struct rusage usage {};
    Damage damage = 0;
    // The part of the root whose paints are this session's; all of it when w is 0.
    int area_x = 0, area_y = 0, area_w = 0, area_h = 0;

    // Waits up to timeout_ms for the next paint; its time, or a negative value.
    double next_paint(Clock::time_point t0, int timeout_ms) {
        Clock::time_point limit = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type == MapNotify && getenv("PROBE_DEBUG"))
                    std::fprintf(stderr, "map %.3f %lx\n", ms_since(t0), ev.xmap.window);
                if (ev.type == MapNotify && win == 0 && !ev.xmap.override_redirect && owned(ev.xmap.window))
                    win = ev.xmap.window;
                if (ev.type == damage_event + XDamageNotify) {
                    const XDamageNotifyEvent& d = reinterpret_cast<const XDamageNotifyEvent&>(ev);
                    if (getenv("PROBE_DEBUG"))
                        std::fprintf(stderr, "damage %.3f %d,%d %dx%d drawable %lx\n", ms_since(t0), d.area.x,
                                     d.area.y, d.area.width, d.area.height, d.drawable);
                    if (d.area.width >= 4 && d.area.height >= 4 && mine(d.area)) return ms_since(t0);
                }
            }
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count());
            if (left <= 0) return -1;
            struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
            poll(&p, 1, left < 5 ? left : 5);
            if (!ended && gone()) return -1;
        }
    }

    bool mine(const XRectangle& r) const {
        return area_w == 0 || (r.x < area_x + area_w && r.x + r.width > area_x && r.y < area_y + area_h &&
                               r.y + r.height > area_y);
    }

    // From now on only paints within the window's present place count.
    void own_area() {
        XWindowAttributes wa;
        Window child;
        if (!XGetWindowAttributes(dpy, win, &wa)) die("the window has gone");
        XTranslateCoordinates(dpy, win, root, 0, 0, &area_x, &area_y, &child);
        area_w = wa.width;
        area_h = wa.height;
    }

    void focus() {
        XSetInputFocus(dpy, win, RevertToPointerRoot, CurrentTime);
        XWarpPointer(dpy, None, win, 0, 0, 0, 0, 40, 40);
        XSync(dpy, False);
        settle();
    }

    // The process has ended (it is left for reap to collect).
    bool gone() {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }

    bool owned(Window w) {
        Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        bool mine = false;
        if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                               &data) == Success &&
            data && n == 1 && format == 32)
            mine = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        return mine;
    }

    void settle() {
        Clock::time_point start = Clock::now();
        while (next_paint(Clock::now(), quiet_ms) >= 0)
            if (ms_since(start) > 5000) break;
    }

    // The keycodes of SPEC, modifiers first.
    std::vector<KeyCode> codes(const std::string& spec) {
        std::vector<KeyCode> out;
        size_t from = 0;
        for (;;) {
            size_t plus = spec.find('+', from + 1);
            std::string part = spec.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
            if (part == "shift") part = "Shift_L";
            if (part == "ctrl") part = "Control_L";
            if (part == "alt") part = "Alt_L";
            KeySym sym = XStringToKeysym(part.c_str());
            KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
            if (code == 0) die("no key for " + part);
            out.push_back(code);
            if (plus == std::string::npos) break;
            from = plus + 1;
        }
        return out;
    }

    void press(const std::vector<KeyCode>& keys) {
        for (KeyCode k : keys) XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XFlush(dpy);
    }
    void release(const std::vector<KeyCode>& keys) {
        for (size_t i = keys.size(); i-- > 0;) XTestFakeKeyEvent(dpy, keys[i], False, CurrentTime);
        XFlush(dpy);
    }

    double timed(const std::string& spec) {
        std::vector<KeyCode> keys = codes(spec);
        Clock::time_point t0 = Clock::now();
        press(keys);
        double t = next_paint(t0, 20000);
        release(keys);
        settle();
        return t;
    }

    // One sample: SPEC timed, its time appended to line, then UNDO untimed.
    void sample(const std::string& spec, const std::string& undo, std::string& line) {
        char v[32];
        std::snprintf(v, sizeof v, " %.3f", timed(spec));
        line += v;
        untimed(undo);
    }

    // Presses and releases each key of SPECS (separated by spaces), then waits for the paint, if
    // one comes, to end.
    void untimed(const std::string& specs) {
        for (const std::string& spec : split(specs, ' ')) {
            std::vector<KeyCode> keys = codes(spec);
            press(keys);
            release(keys);
        }
        next_paint(Clock::now(), 300);
        settle();
    }

    bool reap(int timeout_ms) {
        Clock::time_point t0 = Clock::now();
        for (;;) {
            int status;
            pid_t r = wait4(pid, &status, WNOHANG, &usage);
            if (r == pid) {
                ended = true;
                return true;
            }
            if (ms_since(t0) > timeout_ms) return false;
            usleep(200);
        }
    }
};

// Opens a connection of its own for S, starts COMMAND and waits for its first paint and its
// window, which then gets the focus; the start's time, or dies.
double start_session(Session& s, char** command) {
    s.dpy = XOpenDisplay(nullptr);
    if (!s.dpy) die("no display");
    int event_base, error_base, major, minor;
    if (!XDamageQueryExtension(s.dpy, &s.damage_event, &error_base)) die("no DAMAGE extension");
    if (!XTestQueryExtension(s.dpy, &event_base, &error_base, &major, &minor)) die("no XTEST extension");
    s.root = DefaultRootWindow(s.dpy);
    // Every window of the screen paints into the root's damage; map notices tell the window.
    XSelectInput(s.dpy, s.root, SubstructureNotifyMask);
    s.damage = XDamageCreate(s.dpy, s.root, XDamageReportRawRectangles);
    XSync(s.dpy, False);
    // The damage that the root already had is reported at once; it is not the program's.
    while (XPending(s.dpy)) {
        XEvent ev;
        XNextEvent(s.dpy, &ev);
    }

    Clock::time_point t0 = Clock::now();
    if (posix_spawnp(&s.pid, command[0], nullptr, nullptr, command, environ) != 0)
        die(std::string("cannot start ") + command[0]);
    double start = s.next_paint(t0, 30000);
    if (start < 0) die("the program painted nothing");
    s.settle();
    for (int k = 0; s.win == 0 && k < 100; ++k) s.next_paint(Clock::now(), 10);
    if (s.win == 0) die("no window of the program was mapped");
    s.focus();
    return start;
}

void end_session(Session& s) {
    if (!s.ended) {
        kill(s.pid, SIGTERM);
        if (!s.reap(5000)) {
            kill(s.pid, SIGKILL);
            s.reap(5000);
        }
    }
    XDamageDestroy(s.dpy, s.damage);
    XCloseDisplay(s.dpy);
}

// N samples of SPEC from each of A and B (each followed by UNDO), taken in turns of kTurn, A B B A A B ...,
// each program given the focus and left to settle before its turn.
constexpr int kTurn = 4;
void paired_samples(Session& a, Session& b, int n, const std::string& spec, const std::string& undo) {
    std::string line_a = "samples " + spec, line_b = "samples.b " + spec;
    const Session* focused = nullptr;
    int taken_a = 0;
    for (int k = 0; k < 2 * n; ++k) {
        int turn = k / kTurn % 4;
        bool is_a = turn == 0 || turn == 3;
        if (taken_a == n || (k - taken_a) == n) is_a = taken_a < n;  // one side has all its samples
        taken_a += is_a;
        Session& s = is_a ? a : b;
        Session& other = is_a ? b : a;
        if (focused != &s) {
            s.focus();
            other.settle();  // the paint of the focus it lost
            focused = &s;
        }
        s.sample(spec, undo, is_a ? line_a : line_b);
    }
    std::printf("%s\n%s\n", line_a.c_str(), line_b.c_str());
}

int session_mode(int argc, char** argv) {
    Session s, b;
    std::vector<std::string> actions;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-q") == 0 && i + 1 < argc)
            s.quiet_ms = b.quiet_ms = std::atoi(argv[++i]);
        else
            actions.push_back(argv[i]);
    }
    if (i + 1 >= argc) die("usage: compare_probe [-q MS] ACTION... -- COMMAND ARGS... [-- COMMAND ARGS...]");
    char** command = argv + i + 1;
    char** second = nullptr;
    for (char** c = command; *c; ++c)
        if (std::strcmp(*c, "--") == 0) {
            *c = nullptr;
            second = c + 1;
            if (!*second) die("the second command is empty");
            break;
        }

    std::printf("start %.3f\n", start_session(s, command));
    if (second) {
        // Each takes only its own window's paints; the windows must not overlap.
        s.own_area();
        std::printf("start.b %.3f\n", start_session(b, second));
        b.own_area();
        s.focus();
    }
    std::vector<Session*> all = {&s};
    if (second) all.push_back(&b);

    for (const std::string& a : actions) {
        std::vector<std::string> f = split(a, ':');
        if (f[0] == "samples" && f.size() == 4 && second) {
            paired_samples(s, b, std::atoi(f[1].c_str()), f[2], f[3]);
            continue;
        }
        for (Session* p : all) {
            if (second) p->focus();
            const char* tag = p == &s ? "" : ".b";
            if (f[0] == "settle") {
                p->settle();
            } else if (f[0] == "key" && f.size() == 2) {
                p->untimed(f[1]);
            } else if (f[0] == "time" && f.size() == 2) {
                std::printf("key%s %s %.3f\n", tag, f[1].c_str(), p->timed(f[1]));
            } else if (f[0] == "samples" && f.size() == 4) {
                int n = std::atoi(f[1].c_str());
                std::string line = "samples " + f[2];
                for (int k = 0; k < n; ++k) p->sample(f[2], f[3], line);
                std::printf("%s\n", line.c_str());
            } else if (f[0] == "exit" && f.size() == 2) {
                Clock::time_point k0;
                for (const std::string& spec : split(f[1], ' ')) {
                    std::vector<KeyCode> keys = p->codes(spec);
                    k0 = Clock::now();
                    p->press(keys);
                    p->release(keys);
                }
                XSync(p->dpy, False);
                if (p->reap(20000))
                    std::printf("exit%s %.3f\n", tag, ms_since(k0));
                else
                    std::printf("exit%s -1\n", tag);
            } else {
                die("unknown action " + a);
            }
        }
        std::fflush(stdout);
    }
    for (Session* p : all) end_session(*p);
    std::printf("maxrss %ld\n", s.usage.ru_maxrss);
    std::printf("cpu %.3f\n", (s.usage.ru_utime.tv_sec + s.usage.ru_stime.tv_sec) * 1000.0 +
                                  (s.usage.ru_utime.tv_usec + s.usage.ru_stime.tv_usec) / 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return session_mode(argc, argv); }
