// Quit: the report of every used memory cell, then the end.
#include <cstdio>
#include <cstdlib>

#include "app/tintwell.h"

namespace tintwell {

// The report is printed by the format in full; only the value text on
// screen is bounded.
void quit_pressed(Widget, XtPointer, XtPointer)
{
	XColor &cell = colour_table[MEMORY_BASE + current_cell];
	const XColor &current = colour_table[CURRENT_COLOUR];
	cell.red = current.red;
	cell.green = current.green;
	cell.blue = current.blue;
	if (!app_resources.silent) {
		for (int i = 0; i < MEMORY_CELLS; i++) {
			if (!cell_used[i])
				continue;
			const XColor &c = colour_table[MEMORY_BASE + i];
			printf(app_resources.format, c.red >> 8, c.green >> 8, c.blue >> 8);
			putchar('\n');
		}
	}
	XtReleaseGC(mixingForm, box_dashed_gc);
	XtReleaseGC(mixingForm, box_solid_gc);
	XtReleaseGC(mixingForm, box_erase_gc);
	exit(0);
}

}  // namespace tintwell
