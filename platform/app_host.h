// Owns the toolkit's application object for the life of the program (or a test run).
#pragma once

class PlatformHost {
public:
    PlatformHost(int& argc, char** argv);
    ~PlatformHost();
    PlatformHost(const PlatformHost&) = delete;
    PlatformHost& operator=(const PlatformHost&) = delete;

private:
    struct Impl;
    Impl* impl_;
};

// A function called after every input event (key, mouse button, wheel, drop, shortcut, close)
// has been handled, and whenever the program is about to wait for events: the point where the
// state a user's action left can be looked at. after_input is true after an input event; the
// call before waiting must show no window. Null removes it.
typedef void (*InputHandledHook)(bool after_input);
void SetInputHandledHook(InputHandledHook hook);

// Wakes the event loop from any thread: the loop turns once, and the hook above is called
// before it waits again.
void WakeEventLoop();

// Calls fn on the event loop's next turn (from the thread that runs it).
void RunSoon(void (*fn)());

// True when a display can be reached (or the offscreen platform is chosen).
bool DisplayAvailable();
