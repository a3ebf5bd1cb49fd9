/*
 * Hands out heap buffers whose handle points to a small header registered in a set of live blocks;
 * calls on such a handle look it up there first and answer with a failure value when it is not
 * found. The header keeps its address while the data may move on a resize, so callers reach the
 * bytes through a lock. Local handles bypass the set and lead straight to a LocalBuffer. Two
 * countdown plans let tests make chosen allocation or lock calls fail.
 */
#include "platform/global_memory.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

struct Block {
    unsigned magic;
    DWORD size;
    int locks;
    char* data;
};
constexpr unsigned kMagic = 0x6B636C42;

std::unordered_set<Block*>& liveSet() {
    static std::unordered_set<Block*> s;
    return s;
}

struct FailPlan {
    long countdown = 0;  // 0 = off
    bool sticky = false;
    bool failing = false;
    // After set(3, false) two calls pass, the third fails and later ones pass; after set(3, true)
    // the third and all later calls fail until the next set.
    bool next() {
        if (failing) return true;
        if (countdown <= 0) return false;
        if (--countdown == 0) {
            if (sticky) failing = true;
            return true;
        }
        return false;
    }
    void set(int n, bool all) {
        countdown = n > 0 ? n : 0;
        sticky = all;
        failing = false;
    }
};
FailPlan allocPlan, lockPlan;
long allocCount = 0, lockCount = 0;
long allocGeneration = 0;  // never reset

Block* valid(HGLOBAL h) {
    Block* b = static_cast<Block*>(h);
    // Membership is tested before magic is read, so a pointer that is not in the set is not
    // dereferenced.
    if (!b || !liveSet().count(b) || b->magic != kMagic) return nullptr;
    return b;
}

}  // namespace

long GlobalAllocGeneration() { return allocGeneration; }

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    ++allocCount;
    ++allocGeneration;
    if (allocPlan.next()) return nullptr;
    Block* b = new Block{kMagic, bytes, 0, nullptr};
    // One spare byte keeps a zero after the block even when a caller fills it to the end.
    b->data =
        static_cast<char*>((flags & GMEM_ZEROINIT) ? std::calloc(bytes + 1, 1) : std::malloc(bytes + 1));
    if (!b->data) {
        delete b;
        return nullptr;
    }
    b->data[bytes] = 0;
    liveSet().insert(b);
    return b;
}

void* GlobalLock(HGLOBAL h) {
    Block* b = valid(h);
    if (!b) return nullptr;
    ++lockCount;
    // A lock failed here counts as a call but adds no hold, so no unlock is due for it.
    if (lockPlan.next()) return nullptr;
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    Block* b = valid(h);
    if (!b) return FALSE;
#ifndef NDEBUG
    assert(b->locks > 0 && "GlobalUnlock of a block that is not locked");
#endif
    if (b->locks > 0) --b->locks;
    // TRUE while holds remain: after two locks the first unlock gives TRUE, the second FALSE.
    return b->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    Block* b = valid(h);
    if (!b) return h;
#ifndef NDEBUG
    assert(b->locks == 0 && "GlobalFree of a locked block");
#endif
    liveSet().erase(b);
    std::free(b->data);
    b->magic = 0;
    delete b;
    return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) {
    Block* b = valid(h);
    // A locked block is refused because realloc may move the bytes its holder points to.
    if (!b || b->locks > 0) return nullptr;
    ++allocCount;
    ++allocGeneration;
    if (allocPlan.next()) return nullptr;
    char* d = static_cast<char*>(std::realloc(b->data, bytes + 1));
    // A failed realloc leaves the old bytes in place, so the block stays valid at its old size.
    if (!d) return nullptr;
    // Growing from 4 to 10 clears bytes 4 to 9.
    if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(d + b->size, 0, bytes - b->size);
    d[bytes] = 0;
    b->data = d;
    b->size = bytes;
    return b;
}

DWORD GlobalSize(HGLOBAL h) {
    Block* b = valid(h);
    return b ? b->size : 0;
}

int GlobalLockCount(HGLOBAL h) {
    Block* b = valid(h);
    return b ? b->locks : -1;
}

const char* GlobalPeek(HGLOBAL h) {
    Block* b = valid(h);
    return b ? b->data : nullptr;
}

char* LocalLock(HLOCAL h) {
    if (!h) return nullptr;
    ++lockCount;
    if (lockPlan.next()) return nullptr;
    // Nothing checks the handle's kind, so it must really point to a LocalBuffer; a GlobalAlloc
    // handle must not come here.
    return static_cast<LocalBuffer*>(h)->lockBuffer();
}

BOOL LocalUnlock(HLOCAL h) {
    if (!h) return FALSE;
    static_cast<LocalBuffer*>(h)->unlockBuffer();
    return FALSE;
}

namespace global_memory_test {
void failAllocation(int n, bool all) { allocPlan.set(n, all); }
void failLock(int n, bool all) { lockPlan.set(n, all); }
void reset() {
    allocPlan.set(0, false);
    lockPlan.set(0, false);
    allocCount = lockCount = 0;
}
long liveBlocks() { return static_cast<long>(liveSet().size()); }
long allocationCalls() { return allocCount; }
long lockCalls() { return lockCount; }
}  // namespace global_memory_test
