/*
 * Keeps text in a zero-filled heap buffer that grows by doubling, up to 32767 bytes. The
 * constructors, re_allocate() and clear() take their memory from newBuffer, so the test countdown
 * reaches each of these allocations. Appending and removing leave zeros after the last character,
 * which is why add() writes no terminator of its own. When add() cannot get room, a message box
 * says so and the string keeps what it had.
 */
#include "editor/growable_string.h"

#include <cstring>
#include <new>

#include "platform/interaction.h"

namespace {

const char kTitle[] = "Message Dispatched";
const int kMaxCapacity = 32767;

long failCountdown = 0;
bool failSticky = false;
bool failing = false;

// A zero-filled buffer from the free store, or null.
char* newBuffer(int size) {
    if (size <= 0 || size > kMaxCapacity) return nullptr;
    if (failing) return nullptr;
    // With a countdown of 2 the next allocation succeeds and the one after it returns null. If the
    // sticky flag is set, later requests fail too until the hook is called again.
    if (failCountdown > 0 && --failCountdown == 0) {
        if (failSticky) failing = true;
        return nullptr;
    }
    char* p = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (p) std::memset(p, 0, static_cast<std::size_t>(size));
    return p;
}

void tell(const char* text) { MessageBox(nullptr, text, kTitle, MB_OK); }

}  // namespace

namespace mstring_test {
void failAllocation(int n, bool all) {
    failCountdown = n > 0 ? n : 0;
    failSticky = all;
    failing = false;
}
void reset() { failAllocation(0, false); }
}  // namespace mstring_test

void mstring::allocate(int size) {
    text = newBuffer(size);
    capacity = text ? size : 0;
    length = 0;
    if (!text) tell("Unable to allocate mstring");
}

mstring::mstring() : text(nullptr), capacity(0), block(80), length(0) { allocate(block); }

mstring::mstring(int size) : text(nullptr), capacity(0), block(80), length(0) {
    if (size <= 0) {
        tell("Invalid size to mstring constructor");
        return;
    }
    allocate(size);
}

mstring::mstring(char c) : text(nullptr), capacity(0), block(80), length(0) {
    allocate(block);
    if (text) add(c);  // 0 and Backspace leave the string empty
}

mstring::mstring(const char* s) : text(nullptr), capacity(0), block(80), length(0) {
    if (!s) {
        tell("Null passed to mstring constructor");
        return;
    }
    std::size_t n = std::strlen(s);
    // Ten spare bytes are part of the limit, so the longest text accepted is 32757 characters.
    if (n + 10 > static_cast<std::size_t>(kMaxCapacity)) {
        tell("Unable to allocate mstring");
        return;
    }
    int len = static_cast<int>(n);
    // A text of 79 characters still fits the 80-byte block with its terminator; one of 80 gets 90
    // bytes.
    allocate(block > len ? block : len + 10);
    if (text) {
        std::memcpy(text, s, n);
        length = len;
    }
}

mstring::~mstring() {
    delete[] text;
    text = nullptr;
    capacity = 0;
    length = 0;
}

int mstring::re_allocate(int new_capacity) {
    if (new_capacity <= length) return 0;  // the string and its terminator must fit
    // The old buffer is freed only after the copy, so a failed allocation leaves the string
    // unchanged. The zero fill of the new buffer supplies the terminator.
    char* p = newBuffer(new_capacity);
    if (!p) return 0;
    if (text) std::memcpy(p, text, static_cast<std::size_t>(length));
    delete[] text;
    text = p;
    capacity = new_capacity;
    return 1;
}

namespace {
// The doubled capacity, held to the largest a 16-bit size can take; an empty buffer starts
// again from block.
int grown(int capacity, int block) {
    if (capacity <= 0) return block;
    long doubled = 2L * capacity;
    return doubled > kMaxCapacity ? kMaxCapacity : static_cast<int>(doubled);
}
}  // namespace

void mstring::add(char c) {
    if (c == 0) return;
    if (c == 8) {
        if (length > 0) text[--length] = 0;
        return;
    }
    // One byte is held back for the terminator: a capacity of 80 takes 79 characters, and the next
    // one doubles it to 160.
    if (length >= capacity - 1) {
        int want = grown(capacity, block);
        // At 32767 grown() returns the same capacity, which counts as a failure here.
        if (want <= capacity || !re_allocate(want)) {
            tell("Unable to re-allocate mstring");
            return;
        }
    }
    text[length++] = c;
}

void mstring::add(const char* s) {
    if (!s) return;
    std::size_t n = std::strlen(s);
    if (n == 0) return;
    // Backspaces count as characters here, so the need may be overestimated but never too small.
    // With 70 characters held and 20 added, need is 90 and the capacity goes from 80 to 160. If
    // growth fails, none of the text is added.
    long need = static_cast<long>(length) + static_cast<long>(n);
    if (need >= capacity - 1) {
        long want = grown(capacity, block);
        while (want < need + 10 && want < kMaxCapacity) want = grown(static_cast<int>(want), block);
        if (want < need + 10 || want <= capacity || !re_allocate(static_cast<int>(want))) {
            tell("Unable to re-allocate mstring");
            return;
        }
    }
    // Backspace bytes are not stored: each removes the character before it.
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c == 8) {
            if (length > 0) text[--length] = 0;
        } else {
            text[length++] = c;
        }
    }
}

void mstring::clear() {
    // A buffer grown past block is swapped for a small one. If that allocation fails, the large
    // one is kept and zeroed below, so the string ends up empty either way.
    if (capacity > block) {
        char* p = newBuffer(block);
        if (p) {
            delete[] text;
            text = p;
            capacity = block;
            length = 0;
            return;
        }
    }
    if (text && capacity > 0) std::memset(text, 0, static_cast<std::size_t>(capacity));
    length = 0;
}

int mstring::get_size() { return capacity; }

char* mstring::get_string() { return text; }
