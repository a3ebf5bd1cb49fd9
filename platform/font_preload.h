// The font configuration loaded on a thread of its own while the toolkit connects to the display.
#pragma once

#include <thread>

// Reading the font configuration (its files and caches) takes a few milliseconds, and the first
// font the program asks for would read it then, on the way to the first paint. Started before the
// application object, it runs beside the connection to the display; wait() returns once it is
// read (the toolkit's own first use then finds it ready). The library is safe to call from two
// threads: if the toolkit asked first, it would only read the files a second time.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;
    void wait();

private:
    std::thread thread_;
};
