// Drawing a widget again at once. A Label given a new text, foreground or
// background through the toolkit clears its window and draws nothing
// until the Expose the server sends back for the clear: one round trip
// later, which over a network is a lag the eye follows in a drag. Here
// the widget is drawn as that exposure would draw it, straight away, and
// the Exposes of its window that the server made before that drawing
// are dropped when they come: whatever they told of has been drawn over.
#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>

#include "screen/colours.h"

namespace tintwell {

namespace {

// The widgets drawn this way, each with the number of the first request
// of its last drawing. A window the table has no room for is drawn at
// once all the same; its Exposes are then drawn again when they come.
struct Drawn {
	Window window;
	unsigned long first;
};
constexpr int MOST_DRAWN = 64;
Drawn drawn[MOST_DRAWN];
int drawn_count;

XtEventDispatchProc previous_expose_dispatcher;

Drawn *drawn_entry(Window w, bool add)
{
	for (int i = 0; i < drawn_count; i++)
		if (drawn[i].window == w)
			return &drawn[i];
	if (!add || drawn_count == MOST_DRAWN)
		return nullptr;
	drawn[drawn_count] = {w, 0};
	return &drawn[drawn_count++];
}

// An Expose carries the number of the last request the server had done
// when it made it: below a drawing's first, the damage came before it.
// Another client's Expose (sent, not made by the server) is passed on.
Boolean dispatch_expose(XEvent *event)
{
	const XExposeEvent &e = event->xexpose;
	if (!e.send_event) {
		const Drawn *d = drawn_entry(e.window, false);
		if (d && (long) (e.serial - d->first) < 0)
			return True;
	}
	return previous_expose_dispatcher(event);
}

}  // namespace

void drop_drawn_exposures(Display *d)
{
	XtEventDispatchProc old = XtSetEventDispatcher(d, Expose, dispatch_expose);
	if (old != dispatch_expose)
		previous_expose_dispatcher = old;
}

void redraw_now(Widget w)
{
	XtExposeProc expose = w ? XtClass(w)->core_class.expose : nullptr;
	if (!expose || !XtIsRealized(w))
		return;  // a window the server's background alone paints
	Display *d = XtDisplay(w);
	unsigned long first = XNextRequest(d);
	if (Drawn *entry = drawn_entry(XtWindow(w), true))
		entry->first = first;
	// The widget's own procedure, with a region of its own: the toolkit's
	// dispatch would share the region it gathers a series of Exposes in.
	XEvent event = {};
	XExposeEvent &e = event.xexpose;
	e.type = Expose;
	e.serial = first;
	e.display = d;
	e.window = XtWindow(w);
	e.width = w->core.width;
	e.height = w->core.height;
	Region all = XCreateRegion();
	XRectangle r = {0, 0, w->core.width, w->core.height};
	XUnionRectWithRegion(&r, all, all);
	expose(w, &event, all);
	XDestroyRegion(all);
}

}  // namespace tintwell
