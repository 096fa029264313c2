// Reading the screen for a pick and its loupe. The colour is read from
// the root where it has an image, else from the deepest window under the
// pointer, in its own coordinates, which a rootless server (Xwayland) can
// give.
#include <algorithm>
#include <cstdlib>

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>

#include "memory/memory.h"
#include "screen/colours.h"

namespace tintwell {

namespace {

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

}  // namespace tintwell
