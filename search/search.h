// Searching forward and backward in the control and across the chunks.
#pragma once

class medit;

// +1 after a forward search prompt, -1 after a backward one; shared by every editor.
extern int search_direction;
