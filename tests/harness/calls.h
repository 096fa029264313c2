// What the editor sends, counted in process: the tests' own XStoreColors,
// XStoreColor and XtOwnSelection stand before the real ones and pass each
// call on. Using anything declared here links them into the test.
#pragma once

#include <X11/Xlib.h>

namespace harness {

// Each refresh of the value display takes PRIMARY_COLOR once, so owns
// counts refreshes.
struct Calls {
	int stores = 0;         // XStoreColors
	int store_entries = 0;  // n of the last one
	const XColor *store_first = nullptr;
	int single_stores = 0;  // XStoreColor
	XColor single_last{};
	int owns = 0;           // XtOwnSelection
};
extern Calls calls;

// rgb_jump on the scrollbar of SCROLL_RED, SCROLL_GREEN or SCROLL_BLUE, to
// the top of this exact component (16 bits).
void jump_to(int id, unsigned component);

// Sets the current colour to these exact components through
// place_components (rgb_jump with no store), so every saved top is that
// of the exact component, then stores and refreshes as a mixing caller
// does; calls start from zero afterwards. Marks nothing used.
void set_colour_quietly(unsigned red, unsigned green, unsigned blue);

}  // namespace harness
