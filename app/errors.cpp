// Other clients may free a cell of the colour memory while the editor
// runs: the next store into it fails. That must not end the editor and
// lose every colour mixed so far, so errors of the colour store and
// query requests are reported in one line and the editor goes on.
// Answering a selection reads and writes properties of the requestor's
// window, and a requestor may name a property atom or a window that does
// not exist; the errors of the requests made while a selection request
// is answered are the peer's, and are dropped without a word. Every other
// error, the editor's own property writes included, goes to the handler
// that was there before.
#include <cstdio>

#include <X11/Xproto.h>

#include "app/tintwell.h"

namespace tintwell {

namespace {

XErrorHandler previous_handler;
int (*previous_after)(Display *);

// A refused store names the colormap, not the cell, so the cell is found
// by the request's serial. After start-up every store writes the
// editor's own cells and at most one other: the pixel of the current
// colour at that moment (picking stores the cell it leaves before it
// moves the pixel). That pixel is noted after each request.
struct Noted {
	unsigned long serial;
	unsigned long pixel;
};
constexpr int NOTED = 256;  // far more requests than go out before an error comes back
Noted noted[NOTED];

int note_request(Display *d)
{
	unsigned long serial = NextRequest(d) - 1;
	noted[serial % NOTED] = {serial, colour_table[CURRENT_COLOUR].pixel};
	return previous_after ? previous_after(d) : 0;
}

// The serials of the requests made while answering a selection request:
// the answer open now (from answer_first on) and the last few closed ones,
// each [first, end). Xt ends every answer with a round trip, so an
// answer's errors are in before it closes; the closed ones are kept for
// a late error all the same.
struct Answer {
	unsigned long first, end;
};
constexpr int ANSWERS = 8;
Answer answers[ANSWERS];
int next_answer;
bool answering;
unsigned long answer_first;
XtEventDispatchProc previous_dispatcher;

bool made_while_answering(unsigned long serial)
{
	if (answering && serial >= answer_first)
		return true;
	for (const Answer &a : answers)
		if (serial >= a.first && serial < a.end)
			return true;
	return false;
}

// Xt answers a request, MULTIPLE's list of pairs and every property
// write included, inside the dispatch of its SelectionRequest event.
Boolean dispatch_selection_request(XEvent *event)
{
	Display *d = event->xany.display;
	answering = true;
	answer_first = NextRequest(d);
	Boolean dispatched = previous_dispatcher(event);
	answers[next_answer] = {answer_first, NextRequest(d)};
	next_answer = (next_answer + 1) % ANSWERS;
	answering = false;
	return dispatched;
}

unsigned long refused_pixel(const XErrorEvent *error)
{
	if (error->request_code == X_QueryColors)
		return error->resourceid;  // only a pixel past the map's end fails, and is named
	const Noted &n = noted[error->serial % NOTED];
	return n.serial == error->serial ? n.pixel : colour_table[CURRENT_COLOUR].pixel;
}

int colour_error(Display *d, XErrorEvent *error)
{
	if (made_while_answering(error->serial))
		return 0;
	switch (error->request_code) {
	case X_StoreColors:
	case X_StoreNamedColor:
	case X_QueryColors: {
		char text[80];
		XGetErrorText(d, error->error_code, text, sizeof text);
		fprintf(stderr, "tintwell: colour cell %lu: %s\n", refused_pixel(error), text);
		return 0;
	}
	default:
		return previous_handler ? previous_handler(d, error) : 0;
	}
}

}  // namespace

void survive_colour_errors()
{
	XErrorHandler old = XSetErrorHandler(colour_error);
	if (old != colour_error)
		previous_handler = old;
	if (display) {
		int (*after)(Display *) = XSetAfterFunction(display, note_request);
		if (after != note_request)
			previous_after = after;
	}
}

void scope_selection_errors()
{
	XtEventDispatchProc old = XtSetEventDispatcher(display, SelectionRequest,
		dispatch_selection_request);
	if (old != dispatch_selection_request)
		previous_dispatcher = old;
}

}  // namespace tintwell
