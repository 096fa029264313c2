// Picking a memory cell makes it the cell being edited: the colour being
// edited always lives in the current cell's pixel.
#include <X11/StringDefs.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

void pick_memory(Widget w, XEvent *, String *, Cardinal *)
{
	int k = 0;
	while (k < MEMORY_CELLS && memory_widgets[k] != w)
		k++;
	if (k == MEMORY_CELLS)
		return;

	erase_mark();
	RGB colour;
	bool used = move_editing(k, &colour);
	mark_current();
	if (used)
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
