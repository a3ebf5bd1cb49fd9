// The key state table: which keys are down (bit 0x80) and toggled (bit 0x01).
#pragma once

#include "platform/wintypes.h"

short GetKeyState(int virtualKey);  // negative while the key is down; bit 0 = toggled (Caps Lock)
void GetKeyboardState(BYTE* table256);
void SetKeyboardState(const BYTE* table256);
// Kept up to date by the platform from the keyboard.
void SetKeyDown(int virtualKey, bool down);
void SetKeyToggled(int virtualKey, bool toggled);
