// Movable global memory blocks and locally locked buffers.
#pragma once

#include "platform/wintypes.h"

// Global blocks: owned byte buffers behind handles, zero-filled with GMEM_ZEROINIT.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // nullptr on success, the handle when it is still locked or invalid
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags);
DWORD GlobalSize(HGLOBAL block);
int GlobalLockCount(HGLOBAL block);  // -1 for an invalid handle
// A block's bytes for reading, without a lock and outside the test hooks (for an observer that
// must not change what it observes); null for an invalid handle.
const char* GlobalPeek(HGLOBAL block);
// Counts every GlobalAlloc and GlobalReAlloc of the run: unchanged, no block was made or resized.
long GlobalAllocGeneration();

// Local buffers: an object (such as an edit control's text) that can be locked for direct
// access. A handle of this kind points to a LocalBuffer.
class LocalBuffer {
public:
    virtual ~LocalBuffer() = default;
    virtual char* lockBuffer() = 0;  // nullptr when it cannot be locked
    virtual void unlockBuffer() = 0;
};
char* LocalLock(HLOCAL handle);
BOOL LocalUnlock(HLOCAL handle);

// Test hooks. Allocation number n counts from the call of the hook (1 = the next one).
namespace global_memory_test {
void failAllocation(int n, bool andAllAfter = false);
void failLock(int n, bool andAllAfter = false);  // GlobalLock and LocalLock calls
void reset();                                    // no failures, the counts back to 0
long liveBlocks();                               // blocks allocated and not freed
// Calls since the last reset: GlobalAlloc and GlobalReAlloc; GlobalLock and LocalLock. A fault
// sweep counts the calls of an operation, then fails each of them in turn.
long allocationCalls();
long lockCalls();
}  // namespace global_memory_test
