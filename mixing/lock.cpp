// Locking components together: the locked scrollbar moves them all by the
// same number of levels, through the drag step.
#include <X11/StringDefs.h>

#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

int lock_mask;

void lock_toggle(Widget w, XEvent *, String *params, Cardinal *count)
{
	const Component *c = component_named(params, count);
	if (!c)
		return;
	Pixel background;
	if (lock_mask & c->bit) {
		lock_mask &= ~c->bit;
		XtVaGetValues(mixingForm, XtNbackground, &background, nullptr);
		if (!lock_mask)
			XtSetSensitive(lockedScroll, False);
	} else {
		lock_mask |= c->bit;
		background = table_entry(c->ink).pixel;
		XtSetSensitive(lockedScroll, True);
	}
	update_locked_thumb();
	XtVaSetValues(w, XtNbackground, background, nullptr);
}

// Moves the locked components by from - to levels, as a drag from y =
// from to y = to would; the thumb then stands at the largest of them.
void locked_move(int from, int to)
{
	drag_levels(lock_mask, from, to);
}

}  // namespace tintwell
