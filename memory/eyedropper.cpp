// Picking a colour off the screen: the pointer becomes a crosshair and is
// grabbed, and a loupe beside it shows the pixels around the hotspot;
// button 1 (or Return) makes the colour under the hotspot the current
// colour, as if the three RGB scrollbars had been moved there, and Escape
// or button 3 gives the pointer back with nothing changed. The arrow keys
// move the pointer by a pixel, the wheel and + and - zoom the loupe.
//
// A pick lasts no longer than its grab. The server ends a grab by itself
// when the window becomes unviewable (an iconify unmaps the shell or its
// frame); the pick then ends as a cancel, and 30 s without a click end it
// too, for a pointer over windows that send X nothing (a Wayland desktop's
// own). The colour is read from the root where it has an image, else from
// the deepest window under the pointer, in its own coordinates, which a
// rootless server (Xwayland) can give.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

bool picking;        // the pointer is ours
bool decided;        // a button was pressed: its release ends the pick
bool have_keyboard;  // Escape reaches us
unsigned long grab_serial;  // events before it tell of earlier grabs
XtIntervalId bound;
Cursor crosshair;

constexpr EventMask GRAB_EVENTS = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
// what tells that the server ended the grab
constexpr EventMask LOSS_EVENTS = EnterWindowMask | LeaveWindowMask | FocusChangeMask |
	StructureNotifyMask;
// the bound's seconds (pickTimeout, 30 by default), kept to what fits a
// timer's milliseconds everywhere
constexpr int PICK_TIMEOUT_MAX = 24 * 60 * 60;
constexpr int SHIFT_STEP = 10;  // pixels an arrow key moves with Shift

// The deepest window under (x, y) of the root that another client could
// draw in, its attributes and the point in it. Each translation into a
// window also names that window's child under the point. The server's
// child under a point takes in the child's border, which lies outside the
// child's own image: a point on a border stays in the parent, whose image
// holds it.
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
		int ix, iy;
		if (!XTranslateCoordinates(d, *w, into, *wx, *wy, &ix, &iy, &child))
			break;
		if (ix < 0 || iy < 0 || ix >= ca.width || iy >= ca.height)
			break;
		*w = into;
		*wx = ix;
		*wy = iy;
		*a = ca;
		have = true;
	}
	return have || XGetWindowAttributes(d, *w, a);
}

// A rootless server (Xwayland) has no image of its root: once its root
// refuses an image, the windows are read instead for the rest of the run.
// Any other failure of a read of the root is that read's alone.
bool root_has_image = true;

// The colours of a static visual never change. TrueColor's follow from
// its masks; of StaticColor and StaticGray the last few asked for are
// kept, so that a loupe over the same colours asks nothing more.
struct KnownColour {
	Colormap map;
	XColor colour;
};
constexpr int KNOWN_COLOURS = 16;
KnownColour known[KNOWN_COLOURS];
int known_next;

// The colours of the default colormap, asked with the image where its
// cells are few, so that a read over it costs the one wait.
constexpr int PREFETCHED_MAX = 256;
xcb_rgb_t prefetched[PREFETCHED_MAX];
int prefetched_count;

void query_colour(Display *d, Colormap map, const Visual *visual, XColor *colour)
{
	if (visual->c_class == TrueColor) {
		drawn_colour(visual, colour->pixel, colour);
		return;
	}
	bool fixed = static_visual(visual);
	if (fixed) {
		for (const KnownColour &k : known)
			if (k.map == map && map != None && k.colour.pixel == colour->pixel) {
				*colour = k.colour;
				return;
			}
	} else if (map == DefaultColormap(d, DefaultScreen(d)) &&
	           colour->pixel < (unsigned long) prefetched_count) {
		const xcb_rgb_t &c = prefetched[colour->pixel];
		colour->red = c.red;
		colour->green = c.green;
		colour->blue = c.blue;
		colour->flags = DoRed | DoGreen | DoBlue;
		return;
	}
	XQueryColor(d, map, colour);
	if (fixed) {
		known[known_next] = {map, *colour};
		known_next = (known_next + 1) % KNOWN_COLOURS;
	}
}

// The colormap a window's pixels show through: its own if it is
// installed, else the first one the server has in.
Colormap shown_map(Display *d, Window w, const XWindowAttributes &a)
{
	if (a.map_installed || static_visual(a.visual))
		return a.colormap;
	Colormap map = a.colormap;
	int n = 0;
	Colormap *installed = XListInstalledColormaps(d, w, &n);
	if (installed && n > 0)
		map = installed[0];
	if (installed)
		XFree(installed);
	return map;
}

// The square of 2 half + 1 pixels around (x, y) as the root holds it,
// cut to the screen. On a dynamic visual the installed colormaps and the
// default map's colours go out before the image, and their replies are
// in when the image's is: one wait.
bool read_root(Display *d, int x, int y, int half, ScreenArea *area)
{
	Screen *screen = DefaultScreenOfDisplay(d);
	Window root = RootWindowOfScreen(screen);
	Visual *visual = DefaultVisualOfScreen(screen);
	Colormap map = DefaultColormapOfScreen(screen);
	bool fixed = static_visual(visual);
	xcb_connection_t *c = XGetXCBConnection(d);
	xcb_list_installed_colormaps_cookie_t installed{};
	xcb_query_colors_cookie_t colours{};
	bool prefetch = !fixed && visual->map_entries <= PREFETCHED_MAX;
	prefetched_count = 0;
	if (x < 0 || y < 0 || x >= WidthOfScreen(screen) || y >= HeightOfScreen(screen))
		return false;  // off this screen: nothing to ask
	if (!fixed) {
		installed = xcb_list_installed_colormaps(c, root);
		if (prefetch) {
			uint32_t pixels[PREFETCHED_MAX];
			for (int i = 0; i < visual->map_entries; i++)
				pixels[i] = uint32_t(i);
			colours = xcb_query_colors(c, map, uint32_t(visual->map_entries), pixels);
		}
	}
	int x0 = std::max(0, x - half), y0 = std::max(0, y - half);
	int x1 = std::min(WidthOfScreen(screen) - 1, x + half);
	int y1 = std::min(HeightOfScreen(screen) - 1, y + half);
	area->image = XGetImage(d, root, x0, y0, unsigned(x1 - x0 + 1), unsigned(y1 - y0 + 1),
	                        AllPlanes, ZPixmap);
	if (!area->image)
		root_has_image = false;
	if (!fixed) {
		xcb_list_installed_colormaps_reply_t *r =
			xcb_list_installed_colormaps_reply(c, installed, nullptr);
		bool default_in = false;
		Colormap first = None;
		if (r) {
			const xcb_colormap_t *maps = xcb_list_installed_colormaps_cmaps(r);
			int n = xcb_list_installed_colormaps_cmaps_length(r);
			for (int i = 0; i < n; i++)
				default_in = default_in || maps[i] == map;
			if (n > 0)
				first = maps[0];
			free(r);
		}
		if (prefetch) {
			xcb_query_colors_reply_t *q = xcb_query_colors_reply(c, colours, nullptr);
			if (q && xcb_query_colors_colors_length(q) == visual->map_entries) {
				std::copy_n(xcb_query_colors_colors(q), visual->map_entries, prefetched);
				prefetched_count = visual->map_entries;
			}
			free(q);
		}
		if (!default_in && first != None) {
			map = first;
			prefetched_count = 0;
		}
	}
	area->x = x0;
	area->y = y0;
	area->visual = visual;
	area->map = map;
	return area->image != nullptr;
}

// The same square as the deepest window under (x, y) holds it, cut to
// that window: what a rootless server can give.
bool read_window(Display *d, int x, int y, int half, ScreenArea *area)
{
	Window w;
	XWindowAttributes a;
	int wx, wy;
	prefetched_count = 0;
	if (!window_at(d, x, y, &w, &a, &wx, &wy) || wx < 0 || wy < 0 || wx >= a.width ||
	    wy >= a.height)
		return false;
	int x0 = std::max(0, wx - half), y0 = std::max(0, wy - half);
	int x1 = std::min(a.width - 1, wx + half), y1 = std::min(a.height - 1, wy + half);
	area->image = XGetImage(d, w, x0, y0, unsigned(x1 - x0 + 1), unsigned(y1 - y0 + 1),
	                        AllPlanes, ZPixmap);
	area->x = x - wx + x0;
	area->y = y - wy + y0;
	area->visual = a.visual;
	area->map = shown_map(d, w, a);
	return area->image != nullptr && area->map != None;
}

// A read's errors are its own: a window under the pointer that goes
// meanwhile, a root with no image. Those of its requests are noted here;
// earlier requests' go on to the handler before.
bool read_failed;
unsigned long read_start;
XErrorHandler before_read;

int note_failure(Display *d, XErrorEvent *e)
{
	if (e->serial < read_start)
		return before_read ? before_read(d, e) : 0;
	read_failed = true;
	return 0;
}

bool scoped_read(Display *d, int x, int y, int half, ScreenArea *area, XColor *centre, bool root)
{
	read_failed = false;
	read_start = NextRequest(d);
	before_read = XSetErrorHandler(note_failure);
	area->image = nullptr;
	// every way out of a read ends with a reply (the image, or the
	// attributes of a window), by which the errors of the requests
	// before it are in
	bool read = root ? read_root(d, x, y, half, area) : read_window(d, x, y, half, area);
	read = read && !read_failed;
	if (read) {
		centre->pixel = XGetPixel(area->image, x - area->x, y - area->y);
		query_colour(d, area->map, area->visual, centre);
		read = !read_failed;
	}
	XSetErrorHandler(before_read);
	if (!read && area->image) {
		XDestroyImage(area->image);
		area->image = nullptr;
	}
	return read;
}

}  // namespace

bool read_screen(Display *d, int x, int y, int half, ScreenArea *area, XColor *centre)
{
	if (root_has_image) {
		bool read = scoped_read(d, x, y, half, area, centre, true);
		if (read || root_has_image)
			return read;
	}
	return scoped_read(d, x, y, half, area, centre, false);
}

namespace {

void grabbed_event(Widget, XtPointer, XEvent *event, Boolean *);
void grab_lost(Widget, XtPointer, XEvent *event, Boolean *);

void end_pick(Time time)
{
	picking = false;
	hide_loupe();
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

// The colour under (x, y) becomes the current colour; false, with a line
// said, when the screen there cannot be read.
void take_colour_at(Display *d, int x, int y)
{
	ScreenArea area;
	XColor c;
	if (!read_screen(d, x, y, 0, &area, &c)) {
		fputs("tintwell: cannot pick a colour: the screen there cannot be read\n", stderr);
		return;
	}
	XDestroyImage(area.image);
	// through the levels, as the scrollbars set them
	const float tops[3] = {top_from_level(c.red >> 8), top_from_level(c.green >> 8),
		top_from_level(c.blue >> 8)};
	place_components(ALL_COMPONENTS, tops);
	colour_changed();
}

// Only the latest position of the pointer is shown: motions queued
// behind this one replace it.
void pointer_moved(XEvent *event)
{
	XEvent later;
	while (XCheckTypedWindowEvent(event->xany.display, event->xany.window, MotionNotify, &later))
		*event = later;
	show_loupe(event->xmotion.display, event->xmotion.x_root, event->xmotion.y_root);
}

// The keys of a pick: Escape cancels, Return and space pick the pixel
// under the hotspot, the arrows move the pointer by one pixel (ten with
// Shift), + and - zoom.
void key_pressed(XKeyEvent *key)
{
	KeySym sym = NoSymbol;
	char text[8];
	XLookupString(key, text, sizeof text, &sym, nullptr);
	int step = key->state & ShiftMask ? SHIFT_STEP : 1;
	int dx = 0, dy = 0;
	switch (sym) {
	case XK_Escape:
		end_pick(key->time);
		return;
	case XK_Return:
	case XK_KP_Enter:
	case XK_space:
		if (decided)
			return;
		take_colour_at(key->display, key->x_root, key->y_root);
		end_pick(key->time);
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
		return;
	}
	// the server moves the pointer and tells of it as of any motion
	XWarpPointer(key->display, None, None, 0, 0, 0, 0, dx, dy);
}

// The grab sends every button and key to the shell; its translations
// bind none of them, so they reach only this handler. A press of button
// 1 or 3 decides; its release, which the grab still holds, gives the
// pointer back.
void grabbed_event(Widget, XtPointer, XEvent *event, Boolean *)
{
	if (!picking)
		return;
	switch (event->type) {
	case MotionNotify:
		pointer_moved(event);
		return;
	case KeyPress:
		key_pressed(&event->xkey);
		return;
	case ButtonRelease:
		if (decided && event->xbutton.button != Button4 && event->xbutton.button != Button5)
			end_pick(event->xbutton.time);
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
	if (decided || (button != Button1 && button != Button3))
		return;
	decided = true;
	if (button == Button1)
		take_colour_at(event->xbutton.display, event->xbutton.x_root, event->xbutton.y_root);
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

// Where the pointer was at the event that starts the pick: a key's or a
// button's own position, else the server is asked.
void pointer_at(XEvent *event, int *x, int *y)
{
	if (event && (event->type == KeyPress || event->type == KeyRelease)) {
		*x = event->xkey.x_root;
		*y = event->xkey.y_root;
		return;
	}
	if (event && (event->type == ButtonPress || event->type == ButtonRelease)) {
		*x = event->xbutton.x_root;
		*y = event->xbutton.y_root;
		return;
	}
	Window root, child;
	int wx, wy;
	unsigned mask;
	if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask))
		*x = *y = 0;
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
	unsigned long bound_ms =
		1000UL * unsigned(std::clamp(app_resources.pick_timeout, 1, PICK_TIMEOUT_MAX));
	bound = XtAppAddTimeOut(XtWidgetToApplicationContext(toplevel), bound_ms, pick_expired,
	                        nullptr);
	picking = true;
	decided = false;
	int x, y;
	pointer_at(event, &x, &y);
	start_loupe(display, x, y);
}

}  // namespace tintwell
