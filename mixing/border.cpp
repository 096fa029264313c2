// Black borders on the scrollbars a held button is moving.
#include <cstring>

#include <X11/StringDefs.h>

#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

void set_border(const Component &c, int ink)
{
	XtVaSetValues(*c.scroll, XtNborderColor, table_entry(ink).pixel, nullptr);
}

void border(Widget w, XEvent *, String *params, Cardinal *count)
{
	bool reset = count && *count == 1 && params && params[0] && strcmp(params[0], "reset") == 0;
	for (const Component &c : components)
		if (w == *c.scroll) {
			set_border(c, reset ? c.ink : INK_BLACK);
			return;
		}
	// any other scrollbar stands for the locked components
	for (const Component &c : components)
		if (lock_mask & c.bit)
			set_border(c, reset ? c.ink : INK_BLACK);
}

}  // namespace tintwell
