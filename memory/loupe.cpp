// The loupe of a pick: an override-redirect window beside the pointer that
// shows the pixels around the hotspot enlarged, the centre one outlined in
// white and black so that it stands out on any colour, and under them the
// centre's value text and a swatch of its colour. The window has the
// root's visual and colormap, so the pixels read off the screen are drawn
// as they are: with cells they show through the installed map as they do
// on the screen, and no cell is taken. The value text is also the
// window's name, for other clients to read.
//
// One read of the screen per drawn position, which the editor never waits
// for; a position already shown is not drawn again.
//
// The loupe stands beside the hotspot, never over it, nor over the square
// it reads: below and to the right, or on the other side of either where
// the pointer's monitor ends. Where it fits on no side it is made smaller
// until it does, and it always lies wholly on that monitor. On another
// screen of the display it is made anew there, in that screen's visual.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/Xmu/Atoms.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "screen/colours.h"
#include "value/value.h"

namespace tintwell {

namespace {

constexpr int DEFAULT_SIZE = 120, MIN_SIZE = 32, MAX_SIZE = 512;
constexpr int DEFAULT_ZOOM = 8, MAX_ZOOM = 16, MIN_STEPPED_ZOOM = 2;
constexpr int GAP = 16;       // between the square read and the loupe
constexpr int PAD = 3;        // around the swatch and the text
constexpr int DRAWN_TEXT = 254;  // characters of the text drawn (one text item)
constexpr int MIN_FITTED = 16;   // the smallest a loupe is made to fit beside the hotspot
constexpr char UNREAD[] = "cannot read here";

Display *loupe_display;
Window loupe;
GC black_gc, white_gc, swatch_gc;
XFontStruct *font;
XImage *scaled;  // the enlarged image, full_size by full_size
int loupe_screen;  // the screen it is on
int full_size;     // as loupeSize asks
int size, zoom, strip;  // size: as it is now, full_size or less to fit
int side_taken = 1, shown_side;  // the square whose mean is shown, pixels across
bool mapped;
int shown_x, shown_y, shown_zoom;  // what the loupe shows; shown_zoom 0: nothing
int placed_x = -1, placed_y = -1, placed_size;
char text[VALUE_TEXT_SIZE], named[VALUE_TEXT_SIZE];

int loupe_size()
{
	int s = app_resources.loupe_size > 0 ? app_resources.loupe_size : DEFAULT_SIZE;
	return std::clamp(s, MIN_SIZE, MAX_SIZE);
}

// The power of two at or below the resource, 1 to 16.
int pick_zoom()
{
	int z = app_resources.loupe_zoom > 0 ? app_resources.loupe_zoom : DEFAULT_ZOOM;
	z = std::min(z, MAX_ZOOM);
	while (z & (z - 1))
		z &= z - 1;
	return z;
}

// Screen pixels across the image: odd, so that the centre one is in the
// middle, and enough to fill it; the outer ones may be cut.
int cells()
{
	return ((size + zoom - 1) / zoom) | 1;
}

// Half the square read: the image's, and at least the square averaged.
int read_half()
{
	return std::max(cells() / 2, side_taken / 2);
}

// The font of the value text, which the loupe shows too: the labels' at
// the editor's scale.
XFontStruct *value_font(Display *d)
{
	XFontStruct *f = nullptr;
	if (tripleValue)
		XtVaGetValues(tripleValue, XtNfont, &f, nullptr);
	return f ? f : XLoadQueryFont(d, "fixed");
}

void create_loupe(Display *d, int n)
{
	Screen *screen = ScreenOfDisplay(d, n);
	loupe_display = d;
	loupe_screen = n;
	size = full_size = loupe_size();
	placed_x = placed_y = -1;
	placed_size = size;
	if (!font)
		font = value_font(d);
	strip = (font ? font->ascent + font->descent : 10 * scale) + 2 * PAD * scale;
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.save_under = True;
	a.background_pixel = WhitePixelOfScreen(screen);
	a.border_pixel = BlackPixelOfScreen(screen);
	a.bit_gravity = NorthWestGravity;  // kept when moved, then drawn over
	// the root's depth, visual and colormap: the screen's pixels as they are
	loupe = XCreateWindow(d, RootWindowOfScreen(screen), 0, 0, unsigned(size),
	                      unsigned(size + strip), 1, CopyFromParent, InputOutput, CopyFromParent,
	                      CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel |
	                          CWBitGravity,
	                      &a);
	XGCValues v{};
	v.foreground = BlackPixelOfScreen(screen);
	unsigned long mask = GCForeground;
	if (font) {
		v.font = font->fid;
		mask |= GCFont;
	}
	black_gc = XCreateGC(d, loupe, mask, &v);
	v.foreground = WhitePixelOfScreen(screen);
	white_gc = XCreateGC(d, loupe, GCForeground, &v);
	swatch_gc = XCreateGC(d, loupe, 0, nullptr);
	scaled = XCreateImage(d, DefaultVisualOfScreen(screen), unsigned(DefaultDepthOfScreen(screen)),
	                      ZPixmap, 0, nullptr, unsigned(size), unsigned(size), BitmapPad(d), 0);
	scaled->data = static_cast<char *>(calloc(size_t(scaled->bytes_per_line), size_t(size)));
}

// The pointer went onto another screen: the loupe of the one it left goes.
void destroy_loupe()
{
	Display *d = loupe_display;
	XFreeGC(d, black_gc);
	XFreeGC(d, white_gc);
	XFreeGC(d, swatch_gc);
	XDestroyImage(scaled);
	XDestroyWindow(d, loupe);
	loupe = None;
	scaled = nullptr;
	mapped = false;
	named[0] = '\0';
}

// A pixel read off the screen as the loupe draws it. A window of another
// depth (a 32-bit one over a 24-bit root) holds the same colour bits
// where the masks agree; anything else shows black.
unsigned long loupe_pixel(const ScreenArea &area, unsigned long pixel)
{
	Screen *screen = ScreenOfDisplay(loupe_display, loupe_screen);
	if (area.image->depth == DefaultDepthOfScreen(screen))
		return pixel;
	const Visual *v = DefaultVisualOfScreen(screen);
	if (v->c_class == TrueColor && area.visual->c_class == TrueColor &&
	    area.visual->red_mask == v->red_mask && area.visual->green_mask == v->green_mask &&
	    area.visual->blue_mask == v->blue_mask)
		return pixel & (v->red_mask | v->green_mask | v->blue_mask);
	return BlackPixelOfScreen(screen);
}

// The enlarged image of the square read around (x, y): row by row of
// screen pixels, each zoom loupe pixels square.
void enlarge(const ScreenArea &area, int x, int y)
{
	int n = cells(), half = n / 2;
	int off = (size - n * zoom) / 2;  // the image is centred, its outer cells cut
	unsigned long black = BlackPixel(loupe_display, loupe_screen);
	int bytes = scaled->bytes_per_line;
	for (int ly = 0; ly < size;) {
		int j = ly < off ? -1 : (ly - off) / zoom;
		int rows = j < 0 ? off - ly : std::min(off + (j + 1) * zoom, size) - ly;
		int sy = y - half + j;
		bool row_in = j >= 0 && j < n && sy >= area.y && sy < area.y + area.image->height;
		for (int lx = 0; lx < size; lx++) {
			int i = lx < off ? -1 : (lx - off) / zoom;
			int sx = x - half + i;
			unsigned long p = black;
			if (row_in && i >= 0 && i < n && sx >= area.x && sx < area.x + area.image->width)
				p = loupe_pixel(area, XGetPixel(area.image, sx - area.x, sy - area.y));
			XPutPixel(scaled, lx, ly, p);
		}
		for (int k = 1; k < rows; k++)
			memcpy(scaled->data + (ly + k) * bytes, scaled->data + ly * bytes, size_t(bytes));
		ly += rows;
	}
}

// Where a loupe of side s (its image) stands beside (x, y) on monitor m,
// clear of the square it reads: after (right, below) on an axis where it
// fits there, else before. An axis where it fits on neither side keeps it
// on the monitor, over the hotspot's column or row: the other axis must
// then hold it clear. False where neither axis does.
bool fit_beside(int s, const ScreenBox &m, int x, int y, int *lx, int *ly)
{
	int w = s + 2, h = s + strip + 2;  // with the border
	if (w > m.width || h > m.height)
		return false;
	int away = ((s / zoom) | 1) / 2 + GAP;
	// (x, y) may lie off the monitor, in an area none shows: the loupe
	// is then as near as the monitor lets it be
	auto axis = [away](int at, int length, int start, int extent, int *to) {
		int after = std::max(at + away, start), before = std::min(at - away, start + extent) - length;
		if (after + length <= start + extent) {
			*to = after;
			return true;
		}
		if (before >= start) {
			*to = before;
			return true;
		}
		*to = std::clamp(at + away, start, start + extent - length);
		return false;
	};
	bool across = axis(x, w, m.x, m.width, lx);
	bool down = axis(y, h, m.y, m.height, ly);
	return across || down;
}

// Beside the pointer on its monitor, at the largest size up to the
// resource's that fits there.
void place(int x, int y)
{
	ScreenBox m = monitor_at(loupe_display, loupe_screen, x, y);
	int s = full_size, lx = 0, ly = 0;
	while (!fit_beside(s, m, x, y, &lx, &ly) && s > MIN_FITTED)
		s--;
	if (s == MIN_FITTED && !fit_beside(s, m, x, y, &lx, &ly)) {
		// a monitor too small for any loupe beside the hotspot: kept on it
		lx = std::clamp(lx, m.x, std::max(m.x, m.x + m.width - s - 2));
		ly = std::clamp(ly, m.y, std::max(m.y, m.y + m.height - s - strip - 2));
	}
	size = s;
	if (size != placed_size)
		XMoveResizeWindow(loupe_display, loupe, lx, ly, unsigned(size), unsigned(size + strip));
	else if (lx != placed_x || ly != placed_y)
		XMoveWindow(loupe_display, loupe, lx, ly);
	placed_x = lx;
	placed_y = ly;
	placed_size = size;
}

// Where X cannot see what is under the pointer (no X window there, as
// over a Wayland desktop's own, or a read failed): said in the value bar,
// over nothing that could pass for the screen.
void draw_unread()
{
	Display *d = loupe_display;
	XFillRectangle(d, loupe, white_gc, 0, 0, unsigned(size), unsigned(size + strip));
	XDrawLine(d, loupe, black_gc, 0, size, size - 1, size);
	if (font)
		XDrawString(d, loupe, black_gc, PAD * scale, size + PAD * scale + font->ascent, UNREAD,
		            int(sizeof UNREAD - 1));
	strcpy(text, UNREAD);
}

// The value shown becomes the window's name; (x, y) is shown.
void name_loupe(int x, int y)
{
	if (strcmp(text, named) != 0) {
		name_window(loupe_display, loupe, XA_WM_NAME, "_NET_WM_NAME", text);
		strcpy(named, text);
	}
	shown_x = x;
	shown_y = y;
	shown_zoom = zoom;
	shown_side = side_taken;
}

// The colour shown for a read around (x, y): the centre's, or the mean of
// the square; false, with the image let go, where the mean cannot be
// had.
bool sampled(int x, int y, ScreenArea &read, XColor *c)
{
	if (side_taken <= 1 || mean_colour(loupe_display, read, x, y, side_taken / 2, c))
		return true;
	XDestroyImage(read.image);
	read.image = nullptr;
	return false;
}

// A frame thickness pixels wide around the rectangle (x, y, w, h).
void frame(GC gc, int x, int y, int w, int h, int thickness)
{
	int t = thickness;
	XRectangle sides[4] = {
		{short(x - t), short(y - t), (unsigned short) (w + 2 * t), (unsigned short) t},
		{short(x - t), short(y + h), (unsigned short) (w + 2 * t), (unsigned short) t},
		{short(x - t), short(y), (unsigned short) t, (unsigned short) h},
		{short(x + w), short(y), (unsigned short) t, (unsigned short) h},
	};
	XFillRectangles(loupe_display, loupe, gc, sides, 4);
}

// The square taken (the centre pixel's cell, or the square averaged),
// framed in white then black, each as wide as the editor's scale.
void draw_outline()
{
	int side = side_taken * zoom;
	int first = (size - cells() * zoom) / 2 + (cells() / 2 - side_taken / 2) * zoom;
	frame(black_gc, first, first, side, side, 2 * scale);
	frame(white_gc, first, first, side, side, scale);
}

// Under the image: a swatch of the colour taken and its value text as
// the pick would make it, in the labels' font, sized to the scale.
void draw_value_bar(const ScreenArea &read, const XColor &c)
{
	Display *d = loupe_display;
	int pad = PAD * scale;
	XFillRectangle(d, loupe, white_gc, 0, size, unsigned(size), unsigned(strip));
	shown_value(RGB{c.red, c.green, c.blue}, text, sizeof text);
	int side = strip - 2 * pad;
	XSetForeground(d, swatch_gc, loupe_pixel(read, c.pixel));
	XFillRectangle(d, loupe, swatch_gc, pad, size + pad, unsigned(side), unsigned(side));
	frame(black_gc, pad + scale, size + pad + scale, side - 2 * scale, side - 2 * scale, scale);
	if (font)
		XDrawString(d, loupe, black_gc, 2 * pad + side, size + pad + font->ascent, text,
		            int(std::min(strlen(text), size_t(DRAWN_TEXT))));
}

// Draws what a read of the screen around (x, y) gave.
void draw_read(int x, int y, ScreenArea &area, const XColor &c, bool read)
{
	Display *d = loupe_display;
	if (!mapped)
		XMapRaised(d, loupe);
	mapped = true;
	XColor shown = c;
	read = read && sampled(x, y, area, &shown);
	if (!read) {
		draw_unread();
		name_loupe(x, y);
		return;
	}
	enlarge(area, x, y);
	XPutImage(d, loupe, swatch_gc, scaled, 0, 0, 0, 0, unsigned(size), unsigned(size));
	draw_outline();
	draw_value_bar(area, shown);
	XDestroyImage(area.image);
	name_loupe(x, y);
}

// One read at a time is under way, and the editor goes on handling events
// meanwhile: the positions that come in replace one another in wanted,
// and once the read is drawn the newest of them is read next. A read made
// at another zoom, or for an earlier pick, is let go.
bool showing;  // from start_loupe to hide_loupe
unsigned pick_number;
struct UnderWay {
	RootRead read;
	bool reading;
	int zoom, side;
	unsigned pick;
};
UnderWay under_way;
bool wanted;
int wanted_screen, wanted_x, wanted_y;

void draw(int screen, int x, int y);

void read_in(XtPointer)
{
	Display *d = loupe_display;
	UnderWay &u = under_way;
	u.reading = false;
	if (u.pick != pick_number || !showing || u.zoom != zoom || u.side != side_taken) {
		drop_read(d, u.read);
		if (showing && u.pick == pick_number && !wanted) {
			// the same place again, at the zoom now
			wanted = true;
			wanted_screen = u.read.screen;
			wanted_x = u.read.x;
			wanted_y = u.read.y;
		}
	} else {
		ScreenArea area{};
		XColor c{};
		int x = u.read.x, y = u.read.y;
		bool read = finish_read(d, u.read, &area, &c);
		draw_read(x, y, area, c, read);
	}
	if (showing && wanted) {
		wanted = false;
		if (wanted_screen != loupe_screen || wanted_x != shown_x || wanted_y != shown_y ||
		    zoom != shown_zoom || side_taken != shown_side)
			draw(wanted_screen, wanted_x, wanted_y);
	}
}

void draw(int screen, int x, int y)
{
	Display *d = loupe_display;
	if (under_way.reading) {
		wanted = true;
		wanted_screen = screen;
		wanted_x = x;
		wanted_y = y;
		return;
	}
	if (screen != loupe_screen) {
		destroy_loupe();
		create_loupe(d, screen);
		shown_zoom = 0;
	}
	place(x, y);  // first, so that the read never sees the loupe where it was
	if (start_read(d, screen, x, y, read_half(), &under_way.read)) {
		under_way.reading = true;
		under_way.zoom = zoom;
		under_way.side = side_taken;
		under_way.pick = pick_number;
		if (!when_in(read_in, nullptr))
			read_in(nullptr);  // no room to wait for it: taken at once
		return;
	}
	ScreenArea area{};
	XColor c{};
	bool read = read_screen(d, screen, x, y, read_half(), &area, &c);
	draw_read(x, y, area, c, read);
}

}  // namespace

void start_loupe(Display *d, int screen, int x, int y, int side)
{
	if (!loupe)
		create_loupe(d, screen);
	zoom = pick_zoom();
	side_taken = side;
	shown_zoom = 0;
	pick_number++;
	showing = true;
	wanted = false;
	draw(screen, x, y);
}

void show_loupe(Display *, int screen, int x, int y)
{
	if (!loupe || !showing ||
	    (!under_way.reading && screen == loupe_screen && x == shown_x && y == shown_y &&
	     zoom == shown_zoom && side_taken == shown_side))
		return;
	draw(screen, x, y);
}

// 2, 4, 8 and 16 by the wheel and the keys; a pick that starts at 1 (no
// enlargement) stays there until zoomed in.
void zoom_loupe(int step)
{
	if (!loupe || !showing)
		return;
	if (step > 0)
		zoom = std::min(zoom * 2, MAX_ZOOM);
	else if (zoom > MIN_STEPPED_ZOOM)
		zoom /= 2;
	// a read under way at the zoom before is read again when it is in
	if (zoom != shown_zoom && !under_way.reading)
		draw(loupe_screen, shown_x, shown_y);
}

// The square outlined and averaged; a read under way for another one is
// read again when it is in.
void area_loupe(int side)
{
	if (!loupe || !showing || side == side_taken)
		return;
	side_taken = side;
	if (!under_way.reading)
		draw(loupe_screen, shown_x, shown_y);
}

void hide_loupe()
{
	showing = false;
	wanted = false;
	if (!loupe || !mapped)
		return;
	XUnmapWindow(loupe_display, loupe);
	mapped = false;
}

}  // namespace tintwell
