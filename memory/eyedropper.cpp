// Picking a colour off the screen: the pointer becomes a crosshair and is
// grabbed, and a loupe beside it shows the pixels around the hotspot;
// button 1 (or Return) makes the colour under the hotspot the current
// colour, as if the three RGB scrollbars had been moved there, and Escape
// or button 3 gives the pointer back with nothing changed. The arrow keys
// move the pointer by a pixel, the wheel and + and - zoom the loupe, and
// keys 1, 3, 5, 7 and 9 take the mean of that square around the hotspot.
//
// A pick lasts no longer than its grab. The server ends a grab by itself
// when the window becomes unviewable (an iconify unmaps the shell or its
// frame); the pick then ends as a cancel, and 30 s without a click end it
// too, for a pointer over windows that send X nothing (a Wayland desktop's
// own).
#include <algorithm>
#include <cstdio>

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

// A pick, which its event handlers and its bound are handed as their
// client data.
struct Pick {
	bool picking;        // the pointer is ours
	bool decided;        // a button was pressed: its release ends the pick
	bool have_keyboard;  // Escape reaches us
	unsigned long grab_serial;  // events before it tell of earlier grabs
	XtIntervalId bound;
	Cursor crosshair;    // made at the first pick
	// Where the pick is: the keys move it and warp the pointer there, so
	// that keys typed ahead count from where the keys before them led,
	// not from a motion still on its way. Motions the server made before
	// the last warp are behind it.
	Window root;
	int x, y;
	unsigned long warped;  // the last warp's request
	int area;  // the square taken: its mean, 1 to MOST_MEAN pixels across
};
Pick the_pick;  // the one there is; pick_screen_colour hands it out

constexpr EventMask GRAB_EVENTS = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
// what tells that the server ended the grab
constexpr EventMask LOSS_EVENTS = EnterWindowMask | LeaveWindowMask | FocusChangeMask |
	StructureNotifyMask;
// the bound's seconds (pickTimeout, 30 by default), kept to what fits a
// timer's milliseconds everywhere
constexpr int PICK_TIMEOUT_MAX = 24 * 60 * 60;
constexpr int SHIFT_STEP = 10;  // pixels an arrow key moves with Shift

void grabbed_event(Widget, XtPointer, XEvent *event, Boolean *);
void grab_lost(Widget, XtPointer, XEvent *event, Boolean *);

void end_pick(Pick &p, Time time)
{
	p.picking = false;
	hide_loupe();
	if (p.bound)
		XtRemoveTimeOut(p.bound);
	p.bound = 0;
	XtUngrabPointer(toplevel, time);
	if (p.have_keyboard)
		XtUngrabKeyboard(toplevel, time);
	p.have_keyboard = false;
	XtRemoveEventHandler(toplevel, GRAB_EVENTS | KeyPressMask, False, grabbed_event, &p);
	XtRemoveEventHandler(toplevel, LOSS_EVENTS, False, grab_lost, &p);
}

// The colour under (x, y) of root, the mean of the square of side pixels
// around it, becomes the current colour; a line is said when the screen
// there cannot be read.
void take_colour_at(Display *d, Window root, int x, int y, int side)
{
	ScreenArea area;
	XColor c;
	bool read = read_screen(d, screen_of_root(d, root), x, y, side / 2, &area, &c);
	if (read) {
		read = side <= 1 || mean_colour(d, area, x, y, side / 2, &c);
		XDestroyImage(area.image);
	}
	if (!read) {
		fputs("tintwell: cannot pick a colour: the screen there cannot be read\n", stderr);
		return;
	}
	set_colour(RGB{c.red, c.green, c.blue});
}

// The square a pick starts with: pickArea taken to the nearest odd side
// from 1 to MOST_MEAN, an even one up.
int pick_area()
{
	return std::clamp(app_resources.pick_area, 1, MOST_MEAN) | 1;
}

// Keys 1, 3, 5, 7 and 9 choose the square taken; false for any other.
bool area_key(Pick &p, KeySym sym)
{
	int side = 0;
	if (sym >= XK_1 && sym <= XK_9)
		side = int(sym - XK_0);
	else if (sym >= XK_KP_1 && sym <= XK_KP_9)
		side = int(sym - XK_KP_0);
	if (!(side & 1))
		return false;
	p.area = side;
	area_loupe(side);
	return true;
}

// Only the latest position of the pointer is shown: motions queued
// behind this one replace it. One from before the last warp is older than
// where the keys have put the pick.
void pointer_moved(Pick &p, XEvent *event)
{
	XEvent later;
	while (XCheckTypedWindowEvent(event->xany.display, event->xany.window, MotionNotify, &later))
		*event = later;
	if (event->xmotion.serial < p.warped)
		return;
	p.root = event->xmotion.root;
	p.x = event->xmotion.x_root;
	p.y = event->xmotion.y_root;
	Display *d = event->xmotion.display;
	show_loupe(d, screen_of_root(d, p.root), p.x, p.y);
}

// An arrow's move of the pick, kept to the screen as the server keeps
// the pointer; the pointer is warped to where the pick now is.
void move_pick(Pick &p, Display *d, int dx, int dy)
{
	int screen = screen_of_root(d, p.root);
	ScreenBox b = screen_box(d, screen);
	int x = std::clamp(p.x + dx, b.x, b.x + b.width - 1);
	int y = std::clamp(p.y + dy, b.y, b.y + b.height - 1);
	if (x == p.x && y == p.y)
		return;
	p.x = x;
	p.y = y;
	p.warped = XNextRequest(d);
	XWarpPointer(d, None, p.root, 0, 0, 0, 0, x, y);
	show_loupe(d, screen, x, y);
}

// The keys of a pick: Escape cancels, Return and space pick the pixel
// under the hotspot, the arrows move the pointer by one pixel (ten with
// Shift), + and - zoom, 1 to 9 choose the square taken.
void key_pressed(Pick &p, XKeyEvent *key)
{
	KeySym sym = NoSymbol;
	char text[8];
	XLookupString(key, text, sizeof text, &sym, nullptr);
	int step = key->state & ShiftMask ? SHIFT_STEP : 1;
	int dx = 0, dy = 0;
	switch (sym) {
	case XK_Escape:
		end_pick(p, key->time);
		return;
	case XK_Return:
	case XK_KP_Enter:
	case XK_space:
		if (p.decided)
			return;
		take_colour_at(key->display, p.root, p.x, p.y, p.area);
		end_pick(p, key->time);
		return;
	case XK_plus:
	case XK_equal:
	case XK_KP_Add:
		zoom_loupe(1);
		return;
	case XK_minus:
	case XK_KP_Subtract:
		zoom_loupe(-1);
		return;
	case XK_Left:
	case XK_KP_Left:
		dx = -step;
		break;
	case XK_Right:
	case XK_KP_Right:
		dx = step;
		break;
	case XK_Up:
	case XK_KP_Up:
		dy = -step;
		break;
	case XK_Down:
	case XK_KP_Down:
		dy = step;
		break;
	default:
		area_key(p, sym);
		return;
	}
	move_pick(p, key->display, dx, dy);
}

// The grab sends every button and key to the shell; its translations
// bind none of them, so they reach only this handler. A press of button
// 1 or 3 decides; its release, which the grab still holds, gives the
// pointer back.
void grabbed_event(Widget, XtPointer client_data, XEvent *event, Boolean *)
{
	Pick &p = *static_cast<Pick *>(client_data);
	if (!p.picking)
		return;
	switch (event->type) {
	case MotionNotify:
		pointer_moved(p, event);
		return;
	case KeyPress:
		key_pressed(p, &event->xkey);
		return;
	case ButtonRelease:
		if (p.decided && event->xbutton.button != Button4 && event->xbutton.button != Button5)
			end_pick(p, event->xbutton.time);
		return;
	case ButtonPress:
		break;
	default:
		return;
	}
	unsigned button = event->xbutton.button;
	if (button == Button4 || button == Button5) {
		zoom_loupe(button == Button4 ? 1 : -1);
		return;
	}
	if (p.decided || (button != Button1 && button != Button3))
		return;
	p.decided = true;
	if (button == Button1)
		take_colour_at(event->xbutton.display, event->xbutton.root, event->xbutton.x_root,
		               event->xbutton.y_root, p.area);
}

// The server has ended the grab: the shell or a window around it is no
// longer viewable. Events made before this pick's grab are of others.
void grab_lost(Widget, XtPointer client_data, XEvent *event, Boolean *)
{
	Pick &p = *static_cast<Pick *>(client_data);
	if (!p.picking || event->xany.serial < p.grab_serial)
		return;
	switch (event->type) {
	case EnterNotify:
	case LeaveNotify:
		if (event->xcrossing.mode == NotifyUngrab)
			break;
		return;
	case FocusOut:
		if (p.have_keyboard && event->xfocus.mode == NotifyUngrab)
			break;
		return;
	case UnmapNotify:
		break;
	default:
		return;
	}
	end_pick(p, CurrentTime);
}

void pick_expired(XtPointer client_data, XtIntervalId *)
{
	Pick &p = *static_cast<Pick *>(client_data);
	p.bound = 0;
	if (p.picking)
		end_pick(p, CurrentTime);
}

// Where the pointer was at the event that starts the pick, on which root:
// a key's or a button's own position, else the server is asked.
void pointer_at(XEvent *event, Window *root, int *x, int *y)
{
	*root = DefaultRootWindow(display);
	if (event && (event->type == KeyPress || event->type == KeyRelease)) {
		*root = event->xkey.root;
		*x = event->xkey.x_root;
		*y = event->xkey.y_root;
	} else if (event && (event->type == ButtonPress || event->type == ButtonRelease)) {
		*root = event->xbutton.root;
		*x = event->xbutton.x_root;
		*y = event->xbutton.y_root;
	} else {
		Window child;
		int wx, wy;
		unsigned mask;
		XQueryPointer(display, *root, root, &child, x, y, &wx, &wy, &mask);
	}
}

// A time too early for the server (a click reached it after the key that
// started the pick, and the server took that click's grab later) is no
// other client's grab: the grab is asked again for the server's now.
int grab_pointer(Cursor crosshair, Time *time)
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
	Pick &p = the_pick;
	if (p.picking || portal_pick())  // the desktop's own picker may have it
		return;
	if (!p.crosshair)
		p.crosshair = font_cursor(display, XC_crosshair);
	Time time = event_time(event);
	ask_screens(display);  // in by the grab's reply
	// watched from before the grab, so that no end of it goes unseen
	XtAddEventHandler(toplevel, LOSS_EVENTS, False, grab_lost, &p);
	p.grab_serial = XNextRequest(display);
	int grabbed = grab_pointer(cursor_failed(p.crosshair) ? None : p.crosshair, &time);
	// A cursor the server refused fails the grab, which Xlib still calls
	// a success; the error is in by the grab's reply: asked again with
	// the default cursor.
	if (grabbed == GrabSuccess && p.crosshair != None && cursor_failed(p.crosshair))
		grabbed = grab_pointer(None, &time);
	if (grabbed != GrabSuccess) {
		XtRemoveEventHandler(toplevel, LOSS_EVENTS, False, grab_lost, &p);
		if (grabbed == AlreadyGrabbed || grabbed == GrabFrozen)
			fputs("tintwell: cannot pick a colour: another client holds the pointer\n", stderr);
		else
			fputs("tintwell: cannot pick a colour: the pointer cannot be grabbed\n", stderr);
		return;
	}
	// the release of a button held in a swatch now comes to the pick
	end_drags();
	// Escape cancels; without the keyboard, button 3 still does
	p.have_keyboard = grab_keyboard(time);
	XtAddEventHandler(toplevel, GRAB_EVENTS | KeyPressMask, False, grabbed_event, &p);
	unsigned long bound_ms =
		1000UL * unsigned(std::clamp(app_resources.pick_timeout, 1, PICK_TIMEOUT_MAX));
	p.bound = XtAppAddTimeOut(XtWidgetToApplicationContext(toplevel), bound_ms, pick_expired, &p);
	p.picking = true;
	p.decided = false;
	p.warped = 0;
	pointer_at(event, &p.root, &p.x, &p.y);
	p.area = pick_area();
	start_loupe(display, screen_of_root(display, p.root), p.x, p.y, p.area);
}

}  // namespace tintwell
