// The floor under the flood figure: a plain Xlib client that only takes
// pointer motion. It maps a window at the given place and size, prints the
// window's id once it is mapped, counts MotionNotify events, and answers a
// STRING request on the selection BENCH_RECEIVER with the count, so a
// conversion is a barrier behind every event sent to it before.
//
//   bench_receiver DISPLAY X Y WIDTH HEIGHT
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void answer(Display *d, const XSelectionRequestEvent &request, long motions)
{
	XSelectionEvent reply{};
	reply.type = SelectionNotify;
	reply.display = d;
	reply.requestor = request.requestor;
	reply.selection = request.selection;
	reply.target = request.target;
	reply.time = request.time;
	reply.property = None;
	if (request.target == XA_STRING && request.property != None) {
		char text[32];
		int n = snprintf(text, sizeof text, "%ld", motions);
		XChangeProperty(d, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
		                reinterpret_cast<unsigned char *>(text), n);
		reply.property = request.property;
	}
	XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
	XFlush(d);
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc != 6) {
		fputs("usage: bench_receiver DISPLAY X Y WIDTH HEIGHT\n", stderr);
		return 2;
	}
	Display *d = XOpenDisplay(argv[1]);
	if (!d) {
		fputs("bench_receiver: cannot open display\n", stderr);
		return 1;
	}
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = WhitePixel(d, DefaultScreen(d));
	a.event_mask = PointerMotionMask | ButtonMotionMask | ButtonPressMask | ButtonReleaseMask |
	               StructureNotifyMask;
	Window w = XCreateWindow(d, DefaultRootWindow(d), atoi(argv[2]), atoi(argv[3]),
	                         unsigned(atoi(argv[4])), unsigned(atoi(argv[5])), 0, CopyFromParent,
	                         InputOutput, CopyFromParent,
	                         CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
	Atom selection = XInternAtom(d, "BENCH_RECEIVER", False);
	XMapWindow(d, w);
	XEvent e;
	do
		XNextEvent(d, &e);
	while (e.type != MapNotify);
	XSetSelectionOwner(d, selection, w, CurrentTime);
	printf("%lu\n", w);
	fflush(stdout);

	long motions = 0;
	for (;;) {
		XNextEvent(d, &e);
		if (e.type == MotionNotify)
			motions++;
		else if (e.type == SelectionRequest)
			answer(d, e.xselectionrequest, motions);
	}
}
