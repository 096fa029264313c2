/*
 * Counts the colour stores and selection claims made in this process, and passes each call on to
 * the library's function, whose result is returned unchanged. The three wrappers write to one
 * shared record, which set_colour_quietly clears as its last step, so that a test counts from a
 * known colour.
 */
#include "harness/calls.h"

#include <X11/Intrinsic.h>
#include <dlfcn.h>

#include <cstdint>

#include "app/tintwell.h"
#include "screen/colours.h"
#include "harness/inprocess.h"

namespace harness {

Calls calls;

}  // namespace harness

// The editor's calls reach these first: the executable's own definitions
// come before the shared libraries'.
extern "C" int XStoreColors(Display *display, Colormap colormap, XColor *colours, int n)
{
	using Real = int (*)(Display *, Colormap, XColor *, int);
	// RTLD_NEXT searches after this object; finding this definition again would recurse without
	// end. The lookup runs on the first call only.
	static Real real = (Real) dlsym(RTLD_NEXT, "XStoreColors");
	harness::calls.stores++;
	harness::calls.store_entries = n;
	// The caller's pointer, not a copy: the entries can be read only while that array lives.
	harness::calls.store_first = colours;
	return real(display, colormap, colours, n);
}

extern "C" int XStoreColor(Display *display, Colormap colormap, XColor *colour)
{
	using Real = int (*)(Display *, Colormap, XColor *);
	static Real real = (Real) dlsym(RTLD_NEXT, "XStoreColor");
	harness::calls.single_stores++;
	harness::calls.single_last = *colour;
	return real(display, colormap, colour);
}

extern "C" Boolean XtOwnSelection(Widget w, Atom selection, Time time,
                                  XtConvertSelectionProc convert, XtLoseSelectionProc lose,
                                  XtSelectionDoneProc done)
{
	using Real = Boolean (*)(Widget, Atom, Time, XtConvertSelectionProc, XtLoseSelectionProc,
	                         XtSelectionDoneProc);
	static Real real = (Real) dlsym(RTLD_NEXT, "XtOwnSelection");
	harness::calls.owns++;
	return real(w, selection, time, convert, lose, done);
}

namespace harness {

void jump_to(int id, unsigned component)
{
	using namespace tintwell;
	float top = top_from_component(component);
	// An id that is neither red nor green takes the blue scrollbar.
	Widget w = id == SCROLL_RED ? redScroll : id == SCROLL_GREEN ? greenScroll : blueScroll;
	rgb_jump(w, (XtPointer) (intptr_t) id, &top);
}

void set_colour_quietly(unsigned red, unsigned green, unsigned blue)
{
	using namespace tintwell;
	const float tops[3] = {top_from_component(red), top_from_component(green),
	                       top_from_component(blue)};
	place_components(ALL_COMPONENTS, tops);
	store_current(false);
	refresh_triple();
	pump();
	// Cleared after pump(), so calls made while it runs are forgotten too.
	calls = {};
}

}  // namespace harness
