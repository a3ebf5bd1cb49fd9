#include "platform/backing_prefault.h"

#include <sys/mman.h>
#include <unistd.h>
#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <system_error>
#include <thread>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void platform::prefaultBackingStore(QWidget* window) {
    if (!window || !window->isWindow() || window->testAttribute(Qt::WA_WState_Created)) return;
    window->winId();  // the native window, which the store belongs to
    QBackingStore* store = window->backingStore();
    if (!store) return;
    store->resize(window->size());  // the size the first paint asks for: the store stays
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    if (image->isNull()) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(image->constBits()) & ~(page - 1);
    const uintptr_t to =
        reinterpret_cast<uintptr_t>(image->constBits()) + static_cast<uintptr_t>(image->sizeInBytes());
    const size_t length = static_cast<size_t>((to - from + page - 1) & ~(page - 1));
    // The call only fills in page tables: no byte of the store is read or written, so it needs no
    // lock against the paint. Should the store be gone before it runs, the call fails (or fills in
    // the pages of whatever took its place): nothing is changed either way. A kernel without it
    // (before 5.14) refuses it, and the paint faults the pages in as before.
    try {
        std::thread([from, length] {
            madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_WRITE);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the first paint faults the pages in itself.
    }
}
