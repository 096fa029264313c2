// Other clients may free a cell of the colour memory while the editor
// runs: the next store into it fails. That must not end the editor and
// lose every colour mixed so far, so errors of the colour store and
// query requests are reported in one line and the editor goes on.
// Answering a selection reads and writes properties of the requestor's
// window, and a requestor may name a property atom that does not exist;
// those errors are the peer's, and are dropped without a word. Every other error
// goes to the handler that was there before.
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

unsigned long refused_pixel(const XErrorEvent *error)
{
	if (error->request_code == X_QueryColors)
		return error->resourceid;  // only a pixel past the map's end fails, and is named
	const Noted &n = noted[error->serial % NOTED];
	return n.serial == error->serial ? n.pixel : colour_table[CURRENT_COLOUR].pixel;
}

int colour_error(Display *d, XErrorEvent *error)
{
	switch (error->request_code) {
	case X_StoreColors:
	case X_StoreNamedColor:
	case X_QueryColors: {
		char text[80];
		XGetErrorText(d, error->error_code, text, sizeof text);
		fprintf(stderr, "tintwell: colour cell %lu: %s\n", refused_pixel(error), text);
		return 0;
	}
	case X_GetProperty:  // the target list of a MULTIPLE request
	case X_ChangeProperty:
	case X_SendEvent:
		return 0;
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

}  // namespace tintwell
