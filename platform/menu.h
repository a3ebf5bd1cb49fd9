// Menus: menu bars and popups built from the program's own resource tables.
#pragma once

#include <string>

#include "platform/wintypes.h"

// One line of a menu resource table.
enum MenuItemKind { MI_POPUP, MI_ITEM, MI_SEPARATOR, MI_END };
struct MenuTemplateItem {
    MenuItemKind kind;
    int id;            // command id of an item
    const char* text;  // "\t" separates the reminder shown right-aligned
    UINT flags;        // MF_CHECKED, MF_GRAYED; MF_HELP places a popup at the right end
};
enum : UINT { MF_HELP = 0x4000 };

// Accelerator table line: virtual key, the command it sends, and the modifiers held with the
// key (FCONTROL, FSHIFT, FALT; 0 for the key alone). A popup's item of that command shows the
// keys beside its reminder.
enum : UINT { FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
struct AccelTemplateItem {
    int virtualKey;
    int command;
    UINT modifiers;
};

void RegisterMenuResource(const char* name, const MenuTemplateItem* items);  // ends with MI_END
void RegisterAccelResource(const char* name, const AccelTemplateItem* items, int count);

HMENU LoadMenu(HINSTANCE instance, const char* name);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
HMENU GetMenu(HWND window);
BOOL IsMenu(HMENU menu);  // false once the menu has been freed (with its window)
HMENU GetSubMenu(HMENU menu, int position);
HMENU GetSystemMenu(HWND window, BOOL revert);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a popup or an invalid position
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // MF_CHECKED etc.; 0xFFFFFFFF when absent
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id, const char* text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL CheckMenuItem(HMENU menu, UINT id, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags);
BOOL DrawMenuBar(HWND window);
// Chooses an item as the user would (tests): sends its command to the menu's window.
BOOL ChooseMenuItem(HWND window, UINT id);
