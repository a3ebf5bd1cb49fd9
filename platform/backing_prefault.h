// A window's backing store made ready before its first paint.
#pragma once

class QWidget;

namespace platform {

// The first paint of a window writes every pixel of its backing store, and the kernel hands the
// store's memory out page by page as it is first written (1.9 MB at 800x600: 2-3 ms of page
// faults on the way to the first picture). Called before a top-level window is first shown: the
// store is made at the window's size, and a thread of its own has the kernel populate its pages
// while the window lays itself out.
void prefaultBackingStore(QWidget* window);

}  // namespace platform
