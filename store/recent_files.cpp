// The recent-files list at the end of the File menu.
#include "store/recent_files.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "editor/editor.h"
#include "platform/menu.h"
#include "platform/private_profile.h"

namespace {

const char kSection[] = "Stored Menus";
const char kCountKey[] = "Menu Count";
const char kKeyPrefix[] = "Menu_";

char* copy_of(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* c = new (std::nothrow) char[n];
    if (c) std::memcpy(c, s, n);
    return c;
}

}  // namespace

mmenu::mmenu(HMENU m, int cap, int base, char* path)
    : base_id(static_cast<short>(base)),
      next_slot(0),
      entry_count(0),
      capacity(0),
      text_width(80),
      menu(m),
      entries(nullptr),
      ini_path(copy_of(path)) {
    if (cap > 0) {
        entries = new (std::nothrow) char*[static_cast<size_t>(cap)]();
        if (entries) {
            capacity = static_cast<short>(cap);
            for (int i = 0; i < capacity; ++i) {
                entries[i] = new (std::nothrow) char[static_cast<size_t>(text_width) + 1]();
                if (!entries[i]) {
                    // Without every buffer the list holds nothing.
                    for (int j = 0; j < i; ++j) delete[] entries[j];
                    delete[] entries;
                    entries = nullptr;
                    capacity = 0;
                    break;
                }
            }
        }
    }
    read_ini();
}

mmenu::~mmenu() {
    for (int i = 0; i < capacity; ++i) delete[] entries[i];
    // The menu may already be gone with its window; then there is nothing to remove.
    if (IsMenu(menu))
        for (int id = base_id + capacity - 1; id >= base_id; --id)
            RemoveMenu(menu, static_cast<UINT>(id), MF_BYCOMMAND);
    delete[] entries;
    delete[] ini_path;
}

int mmenu::add_menu(char* name) {
    if (!name || !*name || capacity <= 0) return 0;
    for (int i = 0; i < entry_count; ++i)
        if (std::strcmp(entries[i], name) == 0) return 1;
    // A longer name is refused rather than cut: a shortened entry would reopen another file.
    if (std::strlen(name) > static_cast<size_t>(text_width)) return 0;

    std::string label = "&" + std::to_string(next_slot + 1) + ". " + name;
    UINT id = static_cast<UINT>(base_id + next_slot);
    BOOL ok = next_slot >= entry_count ? AppendMenu(menu, MF_STRING, id, label.c_str())
                                       : ModifyMenu(menu, id, MF_BYCOMMAND | MF_STRING, id, label.c_str());
    if (!ok) return 0;

    std::strcpy(entries[next_slot], name);
    if (++next_slot >= capacity) next_slot = 0;
    if (entry_count < capacity) ++entry_count;
    return 1;
}

char* mmenu::get_stored(int position) {
    if (position < 0 || position >= entry_count) return nullptr;
    return entries[position];
}

int mmenu::read_ini() {
    if (!ini_path) return 0;
    int count = static_cast<short>(GetPrivateProfileInt(kSection, kCountKey, 0, ini_path));
    // One byte more than an entry holds, so that a value too long for an entry is seen as such
    // (and refused) instead of being read cut to a name that may be another file's.
    char name[82];
    char key[24];
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, "%s%d", kKeyPrefix, i);
        GetPrivateProfileString(kSection, key, "", name, static_cast<int>(sizeof name), ini_path);
        add_menu(name);
    }
    return 1;
}

int mmenu::write_ini() {
    if (!ini_path) return 0;
    if (entry_count == 0) return 1;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d", entry_count);
    if (!WritePrivateProfileString(kSection, kCountKey, buf, ini_path)) return 0;
    for (int i = 0; i < entry_count; ++i) {
        std::snprintf(buf, sizeof buf, "%s%d", kKeyPrefix, i);
        if (!WritePrivateProfileString(kSection, buf, entries[i], ini_path)) return 0;
    }
    return 1;
}

// The editor's own list, made at start-up.
int medit::setup_menu_store(HMENU menu, int a, int b, char* c) {
    menu_store = new (std::nothrow) mmenu(menu, a, b, c);
    return menu_store ? 1 : 0;
}

void medit::release_recent_files() {
    delete menu_store;
    menu_store = nullptr;
}
