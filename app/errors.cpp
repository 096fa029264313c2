// Other clients may free a cell of the colour memory while the editor
// runs: the next store into it fails. That must not end the editor and
// lose every colour mixed so far, so errors of the colour store and
// query requests are reported in one line and the editor goes on.
// Answering a selection reads and writes properties of the requestor's
// window, and a requestor may name a property atom or a window that does
// not exist; the errors of the requests made while a selection request
// is answered are the peer's, and are dropped without a word. Every other
// error, the editor's own property writes included, goes to the handler
// that was there before. The dispatch of selection requests is also where
// MULTIPLE is taken from Xt and answered in one pass (value/answer.cpp).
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

bool answering;

// An answer's requests store no colour, and a long one would push the
// stores before it out of the notes.
int note_request(Display *d)
{
	if (!answering) {
		unsigned long serial = NextRequest(d) - 1;
		noted[serial % NOTED] = {serial, colour_table[CURRENT_COLOUR].pixel};
	}
	return previous_after ? previous_after(d) : 0;
}

// The serials of the requests made while answering a selection request:
// the answer open now (from answer_first on), and the closed ones whose
// errors may still come, each [first, end). Xt ends its answers with a
// round trip, a MULTIPLE answered here does not wait: its errors are in
// once the server is known to have handled its last request, and only
// then is it let go. Answers with none of the editor's own requests
// between them make one span.
struct Answer {
	unsigned long first, end;
};
constexpr int ANSWERS = 64;
Answer answers[ANSWERS];
int answer_count;
unsigned long answer_first;
XtEventDispatchProc previous_dispatcher;

bool made_while_answering(unsigned long serial)
{
	if (answering && serial >= answer_first)
		return true;
	for (int i = 0; i < answer_count; i++)
		if (serial >= answers[i].first && serial < answers[i].end)
			return true;
	return false;
}

void close_answer(Display *d)
{
	unsigned long end = NextRequest(d);
	unsigned long handled = LastKnownRequestProcessed(d);
	int kept = 0;
	for (int i = 0; i < answer_count; i++)
		if (answers[i].end > handled + 1)
			answers[kept++] = answers[i];
	answer_count = kept;
	if (end == answer_first || end <= handled + 1)
		return;
	if (kept && answers[kept - 1].end == answer_first)
		answers[kept - 1].end = end;
	else if (kept < ANSWERS)
		answers[answer_count++] = {answer_first, end};
	else {
		// every span still open: one wait brings all their errors in,
		// while this answer's scope still holds
		XSync(d, False);
		answer_count = 0;
	}
}

// Xt answers a request, its property write included, inside the dispatch
// of its SelectionRequest event; MULTIPLE is answered here.
Boolean dispatch_selection_request(XEvent *event)
{
	Display *d = event->xany.display;
	answering = true;
	answer_first = NextRequest(d);
	Boolean dispatched = True;
	if (event->xselectionrequest.target == multiple_atom(d))
		answer_multiple(event->xselectionrequest);
	else
		dispatched = previous_dispatcher(event);
	close_answer(d);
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
