/*
 * Keeps one byte per virtual key in a shared table, which the setters change one bit at a time.
 */
#include "platform/key_state.h"

#include <cstring>

namespace {
BYTE table[256];
}

short GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    short s = 0;
    // 0x8000 is the sign bit of a short, so a table byte of 0x81 reads as 0x8001.
    if (table[vk] & 0x80) s = static_cast<short>(0x8000);
    if (table[vk] & 0x01) s |= 1;
    return s;
}
void GetKeyboardState(BYTE* t) { std::memcpy(t, table, 256); }
void SetKeyboardState(const BYTE* t) { std::memcpy(table, t, 256); }
void SetKeyDown(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    table[vk] = static_cast<BYTE>(down ? (table[vk] | 0x80) : (table[vk] & ~0x80));
}
void SetKeyToggled(int vk, bool on) {
    if (vk < 0 || vk > 255) return;
    table[vk] = static_cast<BYTE>(on ? (table[vk] | 0x01) : (table[vk] & ~0x01));
}
