// Replies taken without a wait. A request sent through XCB has its reply
// read by Xlib's reading of the connection along with the events, and
// nothing tells the toolkit's loop it came. So each such request is
// followed by a marker: a zero-length append to a property of the value
// toggle's window, whose PropertyNotify comes after the reply, in the
// order of the stream. When the toolkit dispatches that event the reply
// is in, and xcb_poll_for_reply takes it. No timer, no polling: idle
// stays idle.
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcbext.h>

#include "value/value.h"

namespace tintwell {

namespace {

struct Waiting {
	void (*proc)(XtPointer);
	XtPointer data;
};
constexpr int MOST_WAITING = 16;
Waiting waiting[MOST_WAITING];  // in the order of their markers
int first_waiting, waiting_count;
Atom marker_atom;
bool watching;

void marker_seen(Widget, XtPointer, XEvent *event, Boolean *)
{
	if (event->type != PropertyNotify || event->xproperty.atom != marker_atom ||
	    waiting_count == 0)
		return;
	Waiting w = waiting[first_waiting];
	first_waiting = (first_waiting + 1) % MOST_WAITING;
	waiting_count--;
	w.proc(w.data);
}

}  // namespace

bool when_in(void (*proc)(XtPointer), XtPointer data)
{
	if (!tripleValue || !XtIsRealized(tripleValue) || waiting_count == MOST_WAITING)
		return false;
	Display *d = XtDisplay(tripleValue);
	if (!watching) {
		marker_atom = XInternAtom(d, start_up_atom_names[MARKER_ATOM], False);
		XtAddEventHandler(tripleValue, PropertyChangeMask, False, marker_seen, nullptr);
		watching = true;
	}
	waiting[(first_waiting + waiting_count) % MOST_WAITING] = {proc, data};
	waiting_count++;
	XChangeProperty(d, XtWindow(tripleValue), marker_atom, XA_INTEGER, 32, PropModeAppend,
		nullptr, 0);
	return true;
}

bool reply_in(Display *d, unsigned sequence, void **reply)
{
	xcb_generic_error_t *error = nullptr;
	*reply = nullptr;
	int in = xcb_poll_for_reply(XGetXCBConnection(d), sequence, reply, &error);
	free(error);
	return in && *reply;
}

}  // namespace tintwell
