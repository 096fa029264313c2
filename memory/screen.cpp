// Picking a colour off the screen: the pointer becomes a crosshair and is
// grabbed; button 1 makes the colour under its hotspot the current colour,
// as if the three RGB scrollbars had been moved there, and Escape or
// button 3 gives the pointer back with nothing changed.
//
// A pick lasts no longer than its grab. The server ends a grab by itself
// when the window becomes unviewable (an iconify unmaps the shell or its
// frame); the pick then ends as a cancel, and 30 s without a click end it
// too, for a pointer over windows that send X nothing (a Wayland desktop's
// own). The colour is read from the deepest window under the pointer, in
// its own coordinates, which a rootless server (Xwayland) can give where
// its root has no image.
#include <cstdio>

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "app/tintwell.h"
#include "cells/cells.h"

namespace tintwell {

namespace {

bool picking;        // the pointer is ours
bool decided;        // a button was pressed: its release ends the pick
bool have_keyboard;  // Escape reaches us
unsigned long grab_serial;  // events before it tell of earlier grabs
XtIntervalId bound;
Cursor crosshair;

constexpr EventMask GRAB_EVENTS = ButtonPressMask | ButtonReleaseMask;
// what tells that the server ended the grab
constexpr EventMask LOSS_EVENTS = EnterWindowMask | LeaveWindowMask | FocusChangeMask |
	StructureNotifyMask;
constexpr unsigned long PICK_BOUND_MS = 30000;

// The deepest window under (x, y) of the root that another client could
// draw in, its attributes and the point in it. Each translation into a
// window also names that window's child under the point.
bool window_at(Display *d, int x, int y, Window *w, XWindowAttributes *a, int *wx, int *wy)
{
	Window child = None;
	*w = DefaultRootWindow(d);
	if (!XTranslateCoordinates(d, *w, *w, x, y, wx, wy, &child))
		return false;
	bool have = false;
	for (int depth = 0; depth < 64 && child != None; depth++) {
		XWindowAttributes ca;
		if (!XGetWindowAttributes(d, child, &ca) || ca.c_class == InputOnly)
			break;
		Window into = child;
		if (!XTranslateCoordinates(d, *w, into, *wx, *wy, wx, wy, &child))
			break;
		*w = into;
		*a = ca;
		have = true;
	}
	return have || XGetWindowAttributes(d, *w, a);
}

// The colour the server shows at (x, y) of the root: the pixel as the
// deepest window there holds it (the root only where no window is),
// through that window's own colormap, or the installed one where the
// window's is not installed.
bool colour_at(Display *d, int x, int y, XColor *colour)
{
	Window w;
	XWindowAttributes a;
	int wx, wy;
	if (!window_at(d, x, y, &w, &a, &wx, &wy))
		return false;
	XImage *image = XGetImage(d, w, wx, wy, 1, 1, AllPlanes, ZPixmap);
	if (!image)
		return false;
	colour->pixel = XGetPixel(image, 0, 0);
	XDestroyImage(image);
	Colormap map = a.colormap;
	if (!a.map_installed && !static_visual(a.visual)) {
		int n = 0;
		Colormap *installed = XListInstalledColormaps(d, w, &n);
		if (installed && n > 0)
			map = installed[0];
		if (installed)
			XFree(installed);
	}
	if (map == None)
		return false;
	XQueryColor(d, map, colour);
	return true;
}

// The read's errors are its own: a window under the pointer that goes
// meanwhile, a root with no image. They are noted here, not passed on.
bool read_failed;

int note_failure(Display *, XErrorEvent *)
{
	read_failed = true;
	return 0;
}

bool read_colour_at(Display *d, int x, int y, XColor *colour)
{
	XSync(d, False);
	read_failed = false;
	XErrorHandler previous = XSetErrorHandler(note_failure);
	// every way out of colour_at ends with a reply, and the errors of
	// the requests before a reply are handled by the time it comes
	bool read = colour_at(d, x, y, colour);
	XSetErrorHandler(previous);
	return read && !read_failed;
}

void grabbed_event(Widget, XtPointer, XEvent *event, Boolean *);
void grab_lost(Widget, XtPointer, XEvent *event, Boolean *);

void end_pick(Time time)
{
	picking = false;
	if (bound)
		XtRemoveTimeOut(bound);
	bound = 0;
	XtUngrabPointer(toplevel, time);
	if (have_keyboard)
		XtUngrabKeyboard(toplevel, time);
	have_keyboard = false;
	XtRemoveEventHandler(toplevel, GRAB_EVENTS | KeyPressMask, False, grabbed_event, nullptr);
	XtRemoveEventHandler(toplevel, LOSS_EVENTS, False, grab_lost, nullptr);
}

// The grab sends every button and key to the shell; its translations
// bind none of them, so they reach only this handler. A press decides;
// its release, which the grab still holds, gives the pointer back.
void grabbed_event(Widget, XtPointer, XEvent *event, Boolean *)
{
	if (!picking)
		return;
	switch (event->type) {
	case KeyPress:
		if (XLookupKeysym(&event->xkey, 0) == XK_Escape)
			end_pick(event->xkey.time);
		return;
	case ButtonRelease:
		if (decided)
			end_pick(event->xbutton.time);
		return;
	case ButtonPress:
		break;
	default:
		return;
	}
	if (decided || (event->xbutton.button != Button1 && event->xbutton.button != Button3))
		return;
	decided = true;
	if (event->xbutton.button != Button1)
		return;
	XColor c;
	if (!read_colour_at(event->xbutton.display, event->xbutton.x_root, event->xbutton.y_root,
	                    &c)) {
		fputs("tintwell: cannot pick a colour: the screen there cannot be read\n", stderr);
		return;
	}
	// through the levels, as the scrollbars set them
	const float tops[3] = {top_from_level(c.red >> 8), top_from_level(c.green >> 8),
		top_from_level(c.blue >> 8)};
	place_components(RED_BIT | GREEN_BIT | BLUE_BIT, tops);
	colour_changed();
}

// The server has ended the grab: the shell or a window around it is no
// longer viewable. Events made before this pick's grab are of others.
void grab_lost(Widget, XtPointer, XEvent *event, Boolean *)
{
	if (!picking || event->xany.serial < grab_serial)
		return;
	switch (event->type) {
	case EnterNotify:
	case LeaveNotify:
		if (event->xcrossing.mode == NotifyUngrab)
			break;
		return;
	case FocusOut:
		if (have_keyboard && event->xfocus.mode == NotifyUngrab)
			break;
		return;
	case UnmapNotify:
		break;
	default:
		return;
	}
	end_pick(CurrentTime);
}

void pick_expired(XtPointer, XtIntervalId *)
{
	bound = 0;
	if (picking)
		end_pick(CurrentTime);
}

Time event_time(XEvent *event)
{
	if (!event)
		return CurrentTime;
	switch (event->type) {
	case KeyPress:
	case KeyRelease:
		return event->xkey.time;
	case ButtonPress:
	case ButtonRelease:
		return event->xbutton.time;
	default:
		return XtLastTimestampProcessed(display);
	}
}

// A time too early for the server (a click reached it after the key that
// started the pick, and the server took that click's grab later) is no
// other client's grab: the grab is asked again for the server's now.
int grab_pointer(Time *time)
{
	int grabbed = XtGrabPointer(toplevel, False, GRAB_EVENTS, GrabModeAsync, GrabModeAsync, None,
	                            crosshair, *time);
	if (grabbed != GrabInvalidTime || *time == CurrentTime)
		return grabbed;
	*time = CurrentTime;
	return XtGrabPointer(toplevel, False, GRAB_EVENTS, GrabModeAsync, GrabModeAsync, None,
	                     crosshair, *time);
}

bool grab_keyboard(Time time)
{
	int grabbed = XtGrabKeyboard(toplevel, False, GrabModeAsync, GrabModeAsync, time);
	if (grabbed == GrabInvalidTime && time != CurrentTime)
		grabbed = XtGrabKeyboard(toplevel, False, GrabModeAsync, GrabModeAsync, CurrentTime);
	return grabbed == GrabSuccess;
}

}  // namespace

void pick_screen_colour(Widget, XEvent *event, String *, Cardinal *)
{
	if (picking)
		return;
	if (!crosshair)
		crosshair = XCreateFontCursor(display, XC_crosshair);
	Time time = event_time(event);
	// watched from before the grab, so that no end of it goes unseen
	XtAddEventHandler(toplevel, LOSS_EVENTS, False, grab_lost, nullptr);
	grab_serial = NextRequest(display);
	int grabbed = grab_pointer(&time);
	if (grabbed != GrabSuccess) {
		XtRemoveEventHandler(toplevel, LOSS_EVENTS, False, grab_lost, nullptr);
		if (grabbed == AlreadyGrabbed || grabbed == GrabFrozen)
			fputs("tintwell: cannot pick a colour: another client holds the pointer\n", stderr);
		else
			fputs("tintwell: cannot pick a colour: the pointer cannot be grabbed\n", stderr);
		return;
	}
	// Escape cancels; without the keyboard, button 3 still does
	have_keyboard = grab_keyboard(time);
	XtAddEventHandler(toplevel, GRAB_EVENTS | KeyPressMask, False, grabbed_event, nullptr);
	bound = XtAppAddTimeOut(XtWidgetToApplicationContext(toplevel), PICK_BOUND_MS, pick_expired,
	                        nullptr);
	picking = true;
	decided = false;
}

}  // namespace tintwell
