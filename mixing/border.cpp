// Black borders on the scrollbars a held button is moving.
#include <cstring>

#include <X11/StringDefs.h>

#include "app/tintwell.h"

namespace tintwell {

void border(Widget w, XEvent *, String *params, Cardinal *count)
{
	bool reset = count && *count == 1 && params && params[0] && strcmp(params[0], "reset") == 0;
	auto paint = [reset](const Component &c) {
		Pixel pixel = colour_table[reset ? c.ink : INK_BLACK].pixel;
		XtVaSetValues(*c.scroll, XtNborderColor, pixel, nullptr);
	};
	for (const Component &c : components)
		if (w == *c.scroll) {
			paint(c);
			return;
		}
	// any other scrollbar stands for the locked components
	for (const Component &c : components)
		if (lock_mask & c.bit)
			paint(c);
}

}  // namespace tintwell
