/*
 * Describes the menu bar and its accelerator keys as constant tables and hands them to the
 * platform under the names "MENU_OXE" and "ACCEL_OXE". RegisterResources() is the one entry point
 * and also has three dialogs registered, each through a function of its own. The tables carry
 * command ids and captions but no behaviour, so a menu item and an accelerator with the same id,
 * such as CM_SAVE, stand for the same command.
 */
#include "resources/menu_table.h"

#include "platform/menu.h"
#include "resources/command_ids.h"

namespace {

// A flat list that nests by its markers: MI_POPUP opens a menu, the next MI_END closes it, and the
// extra MI_END after the last menu closes the bar. Dropping one would run two menus together or
// let the reading go past the array. The text after \t only shows a key and binds nothing: ":e"
// stands beside both New and Open.
const MenuTemplateItem kMenu[] = {
    {MI_POPUP, 0, "  &File", 0},
    {MI_ITEM, CM_NEW, " &New File...    \t:e", 0},
    {MI_ITEM, CM_OPEN, " &Open File...\t:e", 0},
    {MI_ITEM, CM_SAVE, " &Save   \t:w", 0},
    {MI_ITEM, CM_SAVE_AS, " S&ave As...\t:w", 0},
    {MI_ITEM, CM_PRINT, " &Print...", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_EXIT, " E&xit\t:q", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_END, 0, nullptr, 0},

    {MI_POPUP, 0, " &Edit", 0},
    {MI_ITEM, CM_UNDO, "&Undo\tu", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_COPY, "&Copy Selection\tyy", 0},
    {MI_ITEM, CM_PASTE, "&Paste\tp", 0},
    {MI_ITEM, CM_CUT, "Cu&t Selection\tdd", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_F_SEARCH, "Foreward &Search...\t/", 0},
    {MI_ITEM, CM_B_SEARCH, "&Backward Search...\t?", 0},
    {MI_ITEM, CM_NEXT_SEARCH, "&Next Search\tn", 0},
    {MI_ITEM, CM_PREV_SEARCH, "P&revious Search\tN", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_SCH_REPLACE, "Search &and Replace\t:g", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_END, 0, nullptr, 0},

    {MI_POPUP, 0, "  &Action", 0},
    {MI_ITEM, CM_COMMAND_MODE, "&Command Mode\tEsc", MF_CHECKED},
    {MI_ITEM, CM_INSERT_MODE, "&Insert Mode\ti", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_NEXT_CHUNK, "&Next Chunk", 0},
    {MI_ITEM, CM_PREV_CHUNK, "&Previous Chunk", 0},
    {MI_ITEM, CM_INDEXED_CHUNK, "&Goto Chunk...", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_TOP_OF_CHUNK, "&Top of Chunk\t^Home", 0},
    {MI_ITEM, CM_BOTTOM_OF_CHUNK, "&Bottom of Chunk\t^End", 0},
    {MI_ITEM, CM_SPLIT_CHUNK, "&Split Current Chunk", 0},
    {MI_ITEM, CM_REMOVE_CHUNK, "&Remove Current Chunk", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_END, 0, nullptr, 0},

    {MI_POPUP, 0, " &Options", 0},
    {MI_ITEM, CM_FONTS, "&Font...\tF", 0},
    {MI_ITEM, CM_COLORS, "&Colors...", 0},
    {MI_ITEM, CM_SETTINGS, "&Settings...\t:s", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_ITEM, CM_CLR_BUFS, "C&lear buffers", 0},
    {MI_ITEM, CM_DIAG, "&Diagnostics", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_END, 0, nullptr, 0},

    {MI_POPUP, 0, " &Help", MF_HELP},
    {MI_ITEM, CM_HELP, "&Contents...\tF1", 0},
    {MI_ITEM, CM_INDEX, "&Index...", 0},
    {MI_ITEM, CM_ABOUT, "&About OXE...", 0},
    {MI_SEPARATOR, 0, nullptr, 0},
    {MI_END, 0, nullptr, 0},

    {MI_END, 0, nullptr, 0},
};

// The desktop's own keys for the File menu's items, in both modes.
const AccelTemplateItem kAccel[] = {
    {VK_F1, CM_HELP, 0},      {'N', CM_NEW, FCONTROL},  {'O', CM_OPEN, FCONTROL},
    {'S', CM_SAVE, FCONTROL}, {'Q', CM_EXIT, FCONTROL},
};

}  // namespace

void RegisterSettingsDialog();  // settings_dialog_template.cpp
void RegisterAbortDialog();     // abort_dialog_template.cpp

void RegisterSRDialog();  // replace_dialog_template.cpp

void RegisterResources() {
    RegisterMenuResource("MENU_OXE", kMenu);
    // The accelerator table has no end marker, unlike kMenu, so its length goes along; taken from
    // the array, it follows when a key is added.
    RegisterAccelResource("ACCEL_OXE", kAccel, static_cast<int>(sizeof kAccel / sizeof kAccel[0]));
    RegisterSRDialog();
    RegisterSettingsDialog();
    RegisterAbortDialog();
}
