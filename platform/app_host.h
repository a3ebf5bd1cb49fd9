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

// True when a display can be reached (or the offscreen platform is chosen).
bool DisplayAvailable();
