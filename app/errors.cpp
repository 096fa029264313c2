// Other clients may free a cell of the colour memory while the editor
// runs: the next store into it fails. That must not end the editor and
// lose every colour mixed so far, so errors of the colour store and
// query requests are reported in one line and the editor goes on.
// The errors of the requests made while a selection request is answered
// are the requestor's, and are dropped without a word (value/answer.cpp
// tells them); those of making a cursor, which a server with no cursor
// font refuses, cost the cursor alone (screen/cursors.cpp). Every other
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


// An answer's requests store no colour, and a long one would push the
// stores before it out of the notes.
int note_request(Display *d)
{
	if (!answering_selection) {
		unsigned long serial = XNextRequest(d) - 1;
		noted[serial % NOTED] = {serial, table_entry(CURRENT_COLOUR).pixel};
	}
	return previous_after ? previous_after(d) : 0;
}

unsigned long refused_pixel(const XErrorEvent *error)
{
	if (error->request_code == X_QueryColors)
		return error->resourceid;  // only a pixel past the map's end fails, and is named
	const Noted &n = noted[error->serial % NOTED];
	return n.serial == error->serial ? n.pixel : table_entry(CURRENT_COLOUR).pixel;
}

int colour_error(Display *d, XErrorEvent *error)
{
	if (selection_error(error->serial) || cursor_error(error))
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

void survive_colour_errors(Display *d)
{
	XErrorHandler old = XSetErrorHandler(colour_error);
	if (old != colour_error)
		previous_handler = old;
	int (*after)(Display *) = XSetAfterFunction(d, note_request);
	if (after != note_request)
		previous_after = after;
}

}  // namespace tintwell
