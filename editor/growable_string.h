// A growable, NUL-terminated byte string that records typed text: adding a Backspace removes
// the last character instead of storing it.
#pragma once

class mstring {
public:
    char* text;    // always NUL-terminated; every byte after the string is 0
    int capacity;  // bytes allocated for text, at most 32767; 0 when allocation failed
    int block;     // the size clear() returns to
    int length;    // characters in the string

    mstring();
    explicit mstring(int size);
    explicit mstring(char c);
    explicit mstring(const char* s);
    ~mstring();
    mstring(const mstring&) = delete;
    mstring& operator=(const mstring&) = delete;

    int re_allocate(int new_capacity);
    void add(char c);
    void add(const char* s);
    void clear();
    int get_size();
    char* get_string();

private:
    void allocate(int size);
};

// Test hook for the string's allocations. Allocation n counts from the call (1 = the next one).
namespace mstring_test {
void failAllocation(int n, bool andAllAfter = false);
void reset();
}  // namespace mstring_test
