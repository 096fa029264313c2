// Other clients may free a cell of the colour memory while the editor
// runs: the next store into it fails. That must not end the editor and
// lose every colour mixed so far, so errors of the colour store and
// query requests are reported in one line and the editor goes on. Every
// other error goes to the handler that was there before.
#include <cstdio>

#include <X11/Xproto.h>

#include "app/tintwell.h"

namespace tintwell {

namespace {

XErrorHandler previous_handler;

int colour_error(Display *d, XErrorEvent *error)
{
	switch (error->request_code) {
	case X_StoreColors:
	case X_StoreNamedColor:
	case X_QueryColors: {
		char text[80];
		XGetErrorText(d, error->error_code, text, sizeof text);
		// the server names the offending pixel as the error's value
		fprintf(stderr, "tintwell: colour cell %lu: %s\n", error->resourceid, text);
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
}

}  // namespace tintwell
