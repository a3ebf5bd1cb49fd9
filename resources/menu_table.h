// The program's resource tables: menu bar, accelerators.
#pragma once

// Registers "MENU_OXE" and "ACCEL_OXE" with the platform.
void RegisterResources();
