// Inside the edit control: constants and byte tests shared by its modules.
#pragma once

#include <climits>

#include "platform/cp1252.h"
#include "platform/edit_control.h"

namespace edit_control_impl {

inline constexpr int kCapacity = EditControl::kMaxText + 1;       // room for the NUL of a full text
inline constexpr int kLineSlots = EditControl::kMaxText / 2 + 2;  // more than the most lines a text can have
inline constexpr int kToEnd = INT_MAX;
inline constexpr int kCaretWidth = 2;

// A 16-bit signed value carried in a message word.
inline int toShort(DWORD v) { return static_cast<short>(static_cast<WORD>(v)); }

struct FoldTable {
    unsigned char t[256];
    FoldTable() {
        for (int i = 0; i < 256; ++i) t[i] = Cp1252FoldCase(static_cast<unsigned char>(i));
    }
};
inline const FoldTable kFold;

inline bool isBlank(int b) { return b == ' ' || b == '\t'; }

inline bool isWordByte(int b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 128;
}

}  // namespace edit_control_impl
