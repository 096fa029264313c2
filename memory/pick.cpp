// Picking a memory cell makes it the cell being edited: the colour being
// edited always lives in the current cell's pixel.
#include <cstdint>

#include <X11/StringDefs.h>

#include "app/tintwell.h"

namespace tintwell {

namespace {

void copy_current_into(XColor &entry)
{
	const XColor &current = colour_table[CURRENT_COLOUR];
	entry.red = current.red;
	entry.green = current.green;
	entry.blue = current.blue;
}

}  // namespace

void pick_memory(Widget w, XEvent *, String *, Cardinal *)
{
	int k = 0;
	while (k < MEMORY_CELLS && memory_widgets[k] != w)
		k++;
	if (k == MEMORY_CELLS)
		return;

	draw_mark(box_erase_gc);
	XColor &old = colour_table[MEMORY_BASE + current_cell];
	copy_current_into(old);
	XStoreColor(display, colormap, &old);
	current_cell = k;
	mark_current();

	XColor &cell = colour_table[MEMORY_BASE + k];
	colour_table[CURRENT_COLOUR].pixel = cell.pixel;
	if (cell_used[k]) {
		// loaded through the high bytes: each component becomes h * 257
		suppress_store = true;
		for (const Component &c : components) {
			jump_arg = (float) (1.0 - (cell.*c.field >> 8) / 255.0);
			rgb_jump(*c.scroll, (XtPointer) (intptr_t) c.bit, &jump_arg);
		}
		suppress_store = false;
		XStoreColors(display, colormap, colour_table, 4);
		refresh_triple();
	} else {
		copy_current_into(cell);
		XStoreColor(display, colormap, &cell);
	}
	XtVaSetValues(mixedColor, XtNbackground, colour_table[CURRENT_COLOUR].pixel, nullptr);
}

// The example text takes the current cell's pixel, and so follows that
// cell's colour from then on, wherever the editing moves.
void change_text_colour(Widget, XEvent *, String *, Cardinal *)
{
	XtVaSetValues(mixedColor, XtNforeground, colour_table[MEMORY_BASE + current_cell].pixel,
		nullptr);
}

}  // namespace tintwell
