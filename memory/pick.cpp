// Picking a memory cell makes it the cell being edited: the colour being
// edited always lives in the current cell's pixel.
#include <X11/StringDefs.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

void copy_current_into(XColor &entry)
{
	const XColor &current = colour_table[CURRENT_COLOUR];
	rgb_to_xcolor(RGB{current.red, current.green, current.blue}, &entry);
}

}  // namespace

void pick_memory(Widget w, XEvent *, String *, Cardinal *)
{
	int k = 0;
	while (k < MEMORY_CELLS && memory_widgets[k] != w)
		k++;
	if (k == MEMORY_CELLS)
		return;

	erase_mark();
	copy_current_into(colour_table[MEMORY_BASE + current_cell]);
	store_colours(MEMORY_BASE + current_cell, 1);
	make_current(k);
	mark_current();

	XColor &cell = colour_table[MEMORY_BASE + k];
	if (cell_used[k]) {
		load_colour(cell);
	} else {
		copy_current_into(cell);
		store_colours(MEMORY_BASE + k, 1);
	}
	XtVaSetValues(mixedColor, XtNbackground, colour_table[CURRENT_COLOUR].pixel, nullptr);
}

// The example text takes the current cell's pixel, and so follows that
// cell's colour from then on, wherever the editing moves.
void change_text_colour(Widget, XEvent *, String *, Cardinal *)
{
	text_takes_current();
}

}  // namespace tintwell
