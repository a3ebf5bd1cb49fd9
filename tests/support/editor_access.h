// The tests' access to the editor's private state, for a state the editor itself would not make.
#pragma once

#include "editor/editor.h"

class EditorTestAccess {
public:
    static void set_current_chunk(medit& ed, int chunk) { ed.view_.current_chunk = chunk; }
    static void set_global_storage(medit& ed, bool global) { ed.view_.global_storage = global; }
};
