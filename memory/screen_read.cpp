// Reading the screen for a pick and its loupe. The colour is read from
// the root where it has an image, else from the deepest window under the
// pointer, in its own coordinates, which a rootless server (Xwayland) can
// give.
#include <algorithm>
#include <cstdlib>
#include <cstring>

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
bool window_at(Display *d, int screen, int x, int y, Window *w, XWindowAttributes *a, int *wx,
               int *wy)
{
	Window child = None;
	*w = RootWindow(d, screen);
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
Colormap prefetched_map;  // the default map of the screen read

// The colour of a pixel where it is known without asking the server:
// TrueColor's masks, the fixed colours kept, the default map's prefetched.
bool known_colour(Colormap map, const Visual *visual, XColor *colour)
{
	if (visual->c_class == TrueColor) {
		drawn_colour(visual, colour->pixel, colour);
		return true;
	}
	if (static_visual(visual)) {
		for (const KnownColour &k : known)
			if (k.map == map && map != None && k.colour.pixel == colour->pixel) {
				*colour = k.colour;
				return true;
			}
	} else if (map == prefetched_map &&
	           colour->pixel < (unsigned long) prefetched_count) {
		const xcb_rgb_t &c = prefetched[colour->pixel];
		colour->red = c.red;
		colour->green = c.green;
		colour->blue = c.blue;
		colour->flags = DoRed | DoGreen | DoBlue;
		return true;
	}
	return false;
}

void keep_colour(Colormap map, const Visual *visual, const XColor &colour)
{
	if (!static_visual(visual))
		return;
	known[known_next] = {map, colour};
	known_next = (known_next + 1) % KNOWN_COLOURS;
}

void query_colour(Display *d, Colormap map, const Visual *visual, XColor *colour)
{
	if (known_colour(map, visual, colour))
		return;
	XQueryColor(d, map, colour);
	keep_colour(map, visual, *colour);
}

// The colours of count pixels, with one request for all of those not
// known.
void query_colours(Display *d, Colormap map, const Visual *visual, XColor *colours, int count)
{
	XColor asked[MOST_MEAN_PIXELS];
	int where[MOST_MEAN_PIXELS];
	int n = 0;
	for (int i = 0; i < count; i++)
		if (!known_colour(map, visual, &colours[i])) {
			int k = 0;
			while (k < n && asked[k].pixel != colours[i].pixel)
				k++;
			if (k == n)
				asked[n++] = colours[i];
			where[i] = k;
		} else {
			where[i] = -1;
		}
	if (n == 0)
		return;
	XQueryColors(d, map, asked, n);
	for (int k = 0; k < n; k++)
		keep_colour(map, visual, asked[k]);
	for (int i = 0; i < count; i++)
		if (where[i] >= 0)
			colours[i] = asked[where[i]];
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

// The requests of a read of the root's square of 2 half + 1 pixels around
// (x, y), cut to the screen: on a dynamic visual the installed colormaps
// and the default map's colours, then the image, all through XCB, so
// that their replies come in together. False, with nothing sent, off the
// screen.
bool send_root_read(Display *d, int n, int x, int y, int half, RootRead *r)
{
	Screen *screen = ScreenOfDisplay(d, n);
	ScreenBox now = screen_box(d, n);  // a resize since the start included
	Visual *visual = DefaultVisualOfScreen(screen);
	xcb_connection_t *c = XGetXCBConnection(d);
	*r = RootRead{};
	r->screen = n;
	r->x = x;
	r->y = y;
	r->half = half;
	r->fixed = static_visual(visual);
	r->prefetch = !r->fixed && visual->map_entries <= PREFETCHED_MAX;
	if (x < 0 || y < 0 || x >= now.width || y >= now.height)
		return false;  // off this screen: nothing to ask
	Window root = RootWindowOfScreen(screen);
	if (!r->fixed) {
		r->installed = xcb_list_installed_colormaps(c, xcb_window_t(root)).sequence;
		if (r->prefetch) {
			uint32_t pixels[PREFETCHED_MAX];
			for (int i = 0; i < visual->map_entries; i++)
				pixels[i] = uint32_t(i);
			r->colours = xcb_query_colors(c, xcb_colormap_t(DefaultColormapOfScreen(screen)),
				uint32_t(visual->map_entries), pixels).sequence;
		}
	}
	r->x0 = std::max(0, x - half);
	r->y0 = std::max(0, y - half);
	r->width = std::min(now.width - 1, x + half) - r->x0 + 1;
	r->height = std::min(now.height - 1, y + half) - r->y0 + 1;
	r->image = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(root), int16_t(r->x0),
		int16_t(r->y0), uint16_t(r->width), uint16_t(r->height), ~0u).sequence;
	r->sent = true;
	return true;
}

// The image of a GetImage reply as XGetImage makes it: the server's
// scanline pad for the depth, its byte order.
XImage *image_of(Display *d, Visual *visual, const xcb_get_image_reply_t *reply, int width,
                 int height)
{
	int pad = BitmapPad(d);
	int formats = 0;
	if (XPixmapFormatValues *f = XListPixmapFormats(d, &formats)) {
		for (int i = 0; i < formats; i++)
			if (f[i].depth == reply->depth)
				pad = f[i].scanline_pad;
		XFree(f);
	}
	XImage *image = XCreateImage(d, visual, reply->depth, ZPixmap, 0, nullptr, unsigned(width),
		unsigned(height), pad, 0);
	if (!image)
		return nullptr;
	size_t bytes = size_t(image->bytes_per_line) * size_t(height);
	if (size_t(xcb_get_image_data_length(reply)) < bytes ||
	    !(image->data = static_cast<char *>(malloc(bytes)))) {
		XDestroyImage(image);
		return nullptr;
	}
	memcpy(image->data, xcb_get_image_data(reply), bytes);
	return image;
}

// The replies of send_root_read, taken: each one is waited for if it is
// not in yet. A root that gives no image is a rootless server's.
bool take_root_read(Display *d, RootRead &r, ScreenArea *area)
{
	Screen *screen = ScreenOfDisplay(d, r.screen);
	Visual *visual = DefaultVisualOfScreen(screen);
	Colormap map = DefaultColormapOfScreen(screen);
	xcb_connection_t *c = XGetXCBConnection(d);
	area->image = nullptr;
	prefetched_count = 0;
	prefetched_map = map;
	if (!r.sent)
		return false;
	r.sent = false;
	if (!r.fixed) {
		xcb_list_installed_colormaps_reply_t *i =
			xcb_list_installed_colormaps_reply(c, {r.installed}, nullptr);
		bool default_in = false;
		Colormap first = None;
		if (i) {
			const xcb_colormap_t *maps = xcb_list_installed_colormaps_cmaps(i);
			int n = xcb_list_installed_colormaps_cmaps_length(i);
			for (int k = 0; k < n; k++)
				default_in = default_in || maps[k] == map;
			if (n > 0)
				first = maps[0];
			free(i);
		}
		if (r.prefetch) {
			xcb_query_colors_reply_t *q = xcb_query_colors_reply(c, {r.colours}, nullptr);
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
	xcb_generic_error_t *error = nullptr;
	xcb_get_image_reply_t *image = xcb_get_image_reply(c, {r.image}, &error);
	free(error);
	if (image) {
		area->image = image_of(d, visual, image, r.width, r.height);
		free(image);
	} else {
		root_has_image = false;
	}
	area->x = r.x0;
	area->y = r.y0;
	area->visual = visual;
	area->map = map;
	return area->image != nullptr;
}

bool read_root(Display *d, int screen, int x, int y, int half, ScreenArea *area)
{
	RootRead r;
	return send_root_read(d, screen, x, y, half, &r) && take_root_read(d, r, area);
}

// The same square as the deepest window under (x, y) holds it, cut to
// that window: what a rootless server can give.
bool read_window(Display *d, int screen, int x, int y, int half, ScreenArea *area)
{
	Window w;
	XWindowAttributes a;
	int wx, wy;
	prefetched_count = 0;
	if (!window_at(d, screen, x, y, &w, &a, &wx, &wy) || wx < 0 || wy < 0 || wx >= a.width ||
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

bool scoped_read(Display *d, int screen, int x, int y, int half, ScreenArea *area,
                 XColor *centre, bool root)
{
	read_failed = false;
	read_start = XNextRequest(d);
	before_read = XSetErrorHandler(note_failure);
	area->image = nullptr;
	// every way out of a read ends with a reply (the image, or the
	// attributes of a window), by which the errors of the requests
	// before it are in
	bool read = root ? read_root(d, screen, x, y, half, area)
	                 : read_window(d, screen, x, y, half, area);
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

// A pixel to show a colour with, no cell taken: on TrueColor the
// colour's own, from the masks; else that of the nearest of the colours
// read.
unsigned long shown_pixel_of(const Visual *v, const XColor *colours, int n, const XColor &c)
{
	if (v->c_class == TrueColor)
		return true_colour_pixel(v, c.red, c.green, c.blue);
	long best = -1;
	unsigned long pixel = colours[0].pixel;
	for (int i = 0; i < n; i++) {
		long dr = (colours[i].red >> 8) - (c.red >> 8), dg = (colours[i].green >> 8) - (c.green >> 8),
		     db = (colours[i].blue >> 8) - (c.blue >> 8);
		long distance = dr * dr + dg * dg + db * db;
		if (best < 0 || distance < best) {
			best = distance;
			pixel = colours[i].pixel;
		}
	}
	return pixel;
}

}  // namespace

bool start_read(Display *d, int screen, int x, int y, int half, RootRead *r)
{
	*r = RootRead{};
	return root_has_image && send_root_read(d, screen, x, y, half, r);
}

bool finish_read(Display *d, RootRead &r, ScreenArea *area, XColor *centre)
{
	int x = r.x, y = r.y;
	if (!take_root_read(d, r, area))
		return !root_has_image && scoped_read(d, r.screen, x, y, r.half, area, centre, false);
	// the centre's colour, as a read's: its own errors kept to it
	read_failed = false;
	read_start = XNextRequest(d);
	before_read = XSetErrorHandler(note_failure);
	centre->pixel = XGetPixel(area->image, x - area->x, y - area->y);
	query_colour(d, area->map, area->visual, centre);
	XSetErrorHandler(before_read);
	if (read_failed) {
		XDestroyImage(area->image);
		area->image = nullptr;
	}
	return !read_failed;
}

void drop_read(Display *d, RootRead &r)
{
	if (!r.sent)
		return;
	xcb_connection_t *c = XGetXCBConnection(d);
	for (unsigned seq : {r.installed, r.colours, r.image})
		if (seq)
			xcb_discard_reply(c, seq);
	r.sent = false;
}

bool read_screen(Display *d, int screen, int x, int y, int half, ScreenArea *area,
                 XColor *centre)
{
	if (root_has_image) {
		bool read = scoped_read(d, screen, x, y, half, area, centre, true);
		if (read || root_has_image)
			return read;
	}
	return scoped_read(d, screen, x, y, half, area, centre, false);
}

bool mean_colour(Display *d, const ScreenArea &area, int x, int y, int half, XColor *mean)
{
	half = std::clamp(half, 0, MOST_MEAN / 2);
	XColor colours[MOST_MEAN_PIXELS];
	int n = 0;
	int x0 = std::max(x - half, area.x), x1 = std::min(x + half, area.x + area.image->width - 1);
	int y0 = std::max(y - half, area.y), y1 = std::min(y + half, area.y + area.image->height - 1);
	for (int sy = y0; sy <= y1; sy++)
		for (int sx = x0; sx <= x1; sx++)
			colours[n++].pixel = XGetPixel(area.image, sx - area.x, sy - area.y);
	if (n == 0)
		return false;
	read_failed = false;
	read_start = XNextRequest(d);
	before_read = XSetErrorHandler(note_failure);
	query_colours(d, area.map, area.visual, colours, n);
	XSetErrorHandler(before_read);
	if (read_failed)
		return false;
	// each component's mean on the levels, to the nearest, halves up
	long sums[3] = {};
	for (int i = 0; i < n; i++) {
		sums[0] += colours[i].red >> 8;
		sums[1] += colours[i].green >> 8;
		sums[2] += colours[i].blue >> 8;
	}
	unsigned short levels[3];
	for (int c = 0; c < 3; c++)
		levels[c] = (unsigned short) ((2 * sums[c] + n) / (2 * n));
	mean->red = (unsigned short) (levels[0] * 257);
	mean->green = (unsigned short) (levels[1] * 257);
	mean->blue = (unsigned short) (levels[2] * 257);
	mean->flags = DoRed | DoGreen | DoBlue;
	mean->pixel = shown_pixel_of(area.visual, colours, n, *mean);
	return true;
}

}  // namespace tintwell
