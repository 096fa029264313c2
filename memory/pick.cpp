// Picking a memory cell makes it the cell being edited: the colour being
// edited always lives in the current cell's pixel.
#include <X11/StringDefs.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

int cell_of(Widget w)
{
	for (int k = 0; k < MEMORY_CELLS; k++)
		if (memory_widgets[k] == w)
			return k;
	return -1;
}

bool move_to_cell(int k, RGB *colour)
{
	erase_mark();
	bool used = move_editing(k, colour);
	mark_current();
	return used;
}

Time event_time(const XEvent *event)
{
	if (event && (event->type == KeyPress || event->type == KeyRelease))
		return event->xkey.time;
	if (event && (event->type == ButtonPress || event->type == ButtonRelease))
		return event->xbutton.time;
	return XtLastTimestampProcessed(display);
}

void pick_memory(Widget w, XEvent *, String *, Cardinal *)
{
	int k = cell_of(w);
	if (k < 0)
		return;
	RGB colour;
	if (move_to_cell(k, &colour))
		load_colour(colour);
	XtVaSetValues(mixedColor, XtNbackground, table_entry(CURRENT_COLOUR).pixel, nullptr);
}

// The example text takes the current cell's pixel, and so follows that
// cell's colour from then on, wherever the editing moves.
void change_text_colour(Widget, XEvent *, String *, Cardinal *)
{
	text_takes_current();
}

}  // namespace tintwell
