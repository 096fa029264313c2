// The loupe of a pick, read as another client sees it: a 3 by 3 checker of
// distinct colours on the screen, and the loupe's window read back with
// GetImage, its name (the value text), the pointer where the server has
// it, PRIMARY_COLOR and the report at Quit.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>


#include <cstdio>
#include <set>
#include <string>

#include <chrono>

#include "harness/client.h"
#include "harness/link.h"
#include "harness/session.h"

using namespace harness;

namespace {

constexpr int SIZE = 120;  // the loupe's image by default
constexpr int ZOOM = 8;
constexpr int PX = 700, PY = 500;  // the checker's top left corner on the root
constexpr int FRAME = 40;          // the window around it, of a tenth colour

// The checker: nine pixels of nine colours, inside a frame of a tenth.
struct Checker {
	Window frame = 0, pattern = 0;
	unsigned long pixels[9] = {};
	unsigned long frame_pixel = 0;
};

unsigned long allocated(Display *d, int k)
{
	XColor c{};
	c.red = (unsigned short) (((0x20 + 0x18 * k) & 0xff) * 257);
	c.green = (unsigned short) (((0xe0 - 0x15 * k) & 0xff) * 257);
	c.blue = (unsigned short) (((0x33 + 0x47 * k) & 0xff) * 257);
	c.flags = DoRed | DoGreen | DoBlue;
	if (!XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c))
		throw std::runtime_error("no colour for the checker");
	return c.pixel;
}

Checker show_checker(Display *d)
{
	Checker c;
	int screen = DefaultScreen(d);
	Window root = DefaultRootWindow(d);
	c.frame_pixel = allocated(d, 9);
	for (int k = 0; k < 9; k++)
		c.pixels[k] = allocated(d, k);
	// the pixels as a background tile, which the server paints itself
	Pixmap tile = XCreatePixmap(d, root, 3, 3, unsigned(DefaultDepth(d, screen)));
	GC gc = XCreateGC(d, tile, 0, nullptr);
	for (int k = 0; k < 9; k++) {
		XSetForeground(d, gc, c.pixels[k]);
		XDrawPoint(d, tile, gc, k % 3, k / 3);
	}
	XFreeGC(d, gc);
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = c.frame_pixel;
	c.frame = XCreateWindow(d, root, PX + 1 - FRAME / 2, PY + 1 - FRAME / 2, FRAME, FRAME, 0,
	                        CopyFromParent, InputOutput, CopyFromParent,
	                        CWOverrideRedirect | CWBackPixel, &a);
	XSetWindowAttributes p{};
	p.background_pixmap = tile;
	c.pattern = XCreateWindow(d, c.frame, FRAME / 2 - 1, FRAME / 2 - 1, 3, 3, 0, CopyFromParent,
	                          InputOutput, CopyFromParent, CWBackPixmap, &p);
	XFreePixmap(d, tile);
	XMapWindow(d, c.pattern);
	XMapRaised(d, c.frame);
	XSync(d, False);
	return c;
}

// The editor's override-redirect windows: the loupe, once a pick made it.
std::vector<Window> editor_popups(const Session &s, const Checker &c)
{
	Window root, parent, *children = nullptr;
	unsigned n = 0;
	std::vector<Window> out;
	if (!XQueryTree(s.d, DefaultRootWindow(s.d), &root, &parent, &children, &n))
		return out;
	for (unsigned i = 0; i < n; i++) {
		XWindowAttributes a;
		if (children[i] != c.frame && children[i] != s.shell &&
		    XGetWindowAttributes(s.d, children[i], &a) && a.override_redirect &&
		    a.c_class == InputOutput)
			out.push_back(children[i]);
	}
	if (children)
		XFree(children);
	return out;
}

bool viewable(Display *d, Window w)
{
	XWindowAttributes a;
	return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

void pointer_to(const Session &s, int x, int y)
{
	move_pointer(s.d, DefaultRootWindow(s.d), x, y);
	settle(s);
}

void pointer(Display *d, int *x, int *y)
{
	Window root, child;
	int wx, wy;
	unsigned mask;
	XQueryPointer(d, DefaultRootWindow(d), &root, &child, x, y, &wx, &wy, &mask);
}

void key(const Session &s, KeySym sym, bool shift = false)
{
	if (shift)
		press_key(s.d, XK_Shift_L);
	tap_key(s.d, sym);
	if (shift)
		release_key(s.d, XK_Shift_L);
	settle(s);
}

void wheel(const Session &s, unsigned button)
{
	press_button(s.d, button);
	release_button(s.d, button);
	settle(s);
}

std::string value_of(Display *d, unsigned long pixel, const char *format = "#%02x%02x%02x")
{
	XColor c = query_colour(d, pixel);
	char text[64];
	snprintf(text, sizeof text, format, c.red >> 8, c.green >> 8, c.blue >> 8);
	return text;
}

// The loupe shows the screen around (x, y) enlarged: the centre pixel's
// cell of zoom by zoom pixels lies in the middle of the image, framed by
// a white then a black ring, and every pixel within three of the centre
// fills its own cell beside it. Reads the screen and the loupe back.
void expect_enlarged(const Session &s, Window loupe, int zoom, int x, int y, int size = SIZE)
{
	constexpr int R = 3;
	std::vector<unsigned long> screen =
		read_pixels(s.d, DefaultRootWindow(s.d), x - R, y - R, 2 * R + 1, 2 * R + 1);
	std::vector<unsigned long> image = read_pixels(s.d, loupe, 0, 0, size, size);
	int c = size / 2 - zoom / 2;
	auto ring = [&](int lx, int ly) {
		bool inside = lx >= c - 2 && lx <= c + zoom + 1 && ly >= c - 2 && ly <= c + zoom + 1;
		auto edge = [&](int v) { return v == c - 2 || v == c - 1 || v == c + zoom || v == c + zoom + 1; };
		return inside && (edge(lx) || edge(ly));
	};
	int wrong = 0;
	std::string first;
	for (int dy = -R; dy <= R; dy++)
		for (int dx = -R; dx <= R; dx++)
			for (int py = 0; py < zoom; py++)
				for (int px = 0; px < zoom; px++) {
					int lx = c + dx * zoom + px, ly = c + dy * zoom + py;
					if (lx < 0 || ly < 0 || lx >= size || ly >= size || ring(lx, ly))
						continue;
					unsigned long want = screen[size_t((dy + R) * (2 * R + 1) + dx + R)];
					unsigned long got = image[size_t(ly * size + lx)];
					if (got != want && wrong++ == 0)
						first = "loupe (" + std::to_string(lx) + "," + std::to_string(ly) +
						        ") shows " + std::to_string(got) + ", the screen at offset (" +
						        std::to_string(dx) + "," + std::to_string(dy) + ") is " +
						        std::to_string(want);
				}
	EXPECT_EQ(wrong, 0) << "zoom " << zoom << ": " << first;
	// the rings, on either side of the centre cell
	unsigned long white = WhitePixel(s.d, DefaultScreen(s.d));
	unsigned long black = BlackPixel(s.d, DefaultScreen(s.d));
	int mid = c + zoom / 2;
	for (auto [lx, ly] : {std::pair{c - 1, mid}, {c + zoom, mid}, {mid, c - 1}, {mid, c + zoom}})
		EXPECT_EQ(image[size_t(ly * size + lx)], white) << "white ring at " << lx << "," << ly;
	for (auto [lx, ly] :
	     {std::pair{c - 2, mid}, {c + zoom + 1, mid}, {mid, c - 2}, {mid, c + zoom + 1}})
		EXPECT_EQ(image[size_t(ly * size + lx)], black) << "black ring at " << lx << "," << ly;
}

struct Loupe : ::testing::TestWithParam<int> {};

// Onto the checker, then nudged by the keys, zoomed by the wheel and the
// keys, and Return picks the pixel under the hotspot.
TEST_P(Loupe, ShowsThePixelsItWillPickAndFollowsTheKeys)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	Checker c = show_checker(s.d);
	EXPECT_TRUE(editor_popups(s, c).empty()) << "a loupe before any pick";
	ctrl_g(s);
	pointer_to(s, PX + 1, PY + 1);
	Window loupe = client_popup(s.d, s.shell);
	ASSERT_NE(loupe, 0u);
	// the root's visual and colormap: the screen's pixels mean the same there
	XWindowAttributes a;
	ASSERT_TRUE(XGetWindowAttributes(s.d, loupe, &a));
	EXPECT_EQ(a.visual, DefaultVisual(s.d, DefaultScreen(s.d)));
	EXPECT_EQ(a.colormap, DefaultColormap(s.d, DefaultScreen(s.d)));
	EXPECT_GE(a.width, SIZE);
	expect_enlarged(s, loupe, ZOOM, PX + 1, PY + 1);
	EXPECT_EQ(name_of(s.d, loupe), value_of(s.d, c.pixels[4]));
	// beside the hotspot, not under it
	Box box = window_box(s.d, loupe);
	EXPECT_FALSE(PX + 1 >= box.x && PX + 1 < box.x + box.width + 2 && PY + 1 >= box.y &&
	             PY + 1 < box.y + box.height + 2);

	struct Step {
		const char *what;
		std::function<void()> act;
		int x, y, zoom;
	} steps[] = {
		{"Right", [&] { key(s, XK_Right); }, PX + 2, PY + 1, 8},
		{"Left", [&] { key(s, XK_Left); }, PX + 1, PY + 1, 8},
		{"Up", [&] { key(s, XK_Up); }, PX + 1, PY, 8},
		{"Shift+Down", [&] { key(s, XK_Down, true); }, PX + 1, PY + 10, 8},
		{"Shift+Up", [&] { key(s, XK_Up, true); }, PX + 1, PY, 8},
		{"Down", [&] { key(s, XK_Down); }, PX + 1, PY + 1, 8},
		{"wheel up", [&] { wheel(s, 4); }, PX + 1, PY + 1, 16},
		{"wheel up at the most", [&] { wheel(s, 4); }, PX + 1, PY + 1, 16},
		{"minus", [&] { key(s, XK_minus); }, PX + 1, PY + 1, 8},
		{"wheel down", [&] { wheel(s, 5); }, PX + 1, PY + 1, 4},
		{"wheel down", [&] { wheel(s, 5); }, PX + 1, PY + 1, 2},
		{"minus at the least", [&] { key(s, XK_minus); }, PX + 1, PY + 1, 2},
		{"plus", [&] { key(s, XK_plus); }, PX + 1, PY + 1, 4},
		{"Right at 4", [&] { key(s, XK_Right); }, PX + 2, PY + 1, 4},
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(step.what);
		step.act();
		int x, y;
		pointer(s.d, &x, &y);
		EXPECT_EQ(x, step.x);
		EXPECT_EQ(y, step.y);
		ASSERT_EQ(client_popup(s.d, s.shell), loupe);
		expect_enlarged(s, loupe, step.zoom, x, y);
		unsigned long under = read_pixel(s.d, DefaultRootWindow(s.d), x, y);
		EXPECT_EQ(name_of(s.d, loupe), value_of(s.d, under));
	}
	// the pixel right of the centre: Return takes it, and the pick ends
	EXPECT_EQ(value_text(s), "#102030");
	key(s, XK_Return);
	std::string picked = value_of(s.d, c.pixels[5]);
	EXPECT_EQ(value_text(s), picked);
	EXPECT_EQ(client_popup(s.d, s.shell), 0u);
	EXPECT_EQ(XGrabPointer(s.d, c.frame, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
	                       None, None, CurrentTime),
	          GrabSuccess);
	XUngrabPointer(s.d, CurrentTime);
	// the next pick starts at the default zoom again
	ctrl_g(s);
	pointer_to(s, PX, PY);
	ASSERT_EQ(client_popup(s.d, s.shell), loupe);
	expect_enlarged(s, loupe, ZOOM, PX, PY);
	tap_key(s.d, XK_Escape);
	settle(s);
	EXPECT_EQ(client_popup(s.d, s.shell), 0u);
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, picked + "\n");
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// Cancelled by Escape or button 3, or ended by the server's taking the
// grab back: the loupe goes, and nothing of the editor's changed.
TEST_P(Loupe, EveryEndingTakesItAwayAndACancelChangesNothing)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	Checker c = show_checker(s.d);
	click_in(s, "colorMemory", 1, 5, 5, 1);  // an empty cell: a change would show in the report
	unsigned long cells[2] = {cell_pixel(s, 0), cell_pixel(s, 1)};
	Levels shown[2] = {levels(s.d, cells[0]), levels(s.d, cells[1])};
	struct Ending {
		const char *what;
		std::function<void()> end;
	} endings[] = {
		{"Escape", [&] { tap_key(s.d, XK_Escape); }},
		{"button 3", [&] {
			 press_button(s.d, 3);
			 release_button(s.d, 3);
		 }},
		{"the shell unmapped", [&] {
			 XUnmapWindow(s.d, s.shell);
			 XSync(s.d, False);
			 settle(s);
			 XMapWindow(s.d, s.shell);
			 XSync(s.d, False);
			 eventually([&] { return viewable(s.d, s.shell); });
		 }},
	};
	for (const Ending &e : endings) {
		SCOPED_TRACE(e.what);
		ctrl_g(s);
		pointer_to(s, PX + 1, PY + 1);
		key(s, XK_Right);
		wheel(s, 4);
		ASSERT_NE(client_popup(s.d, s.shell), 0u);
		e.end();
		settle(s);
		EXPECT_TRUE(eventually([&] { return client_popup(s.d, s.shell) == 0; }, 2000));
		EXPECT_EQ(value_text(s), "#102030");
		EXPECT_EQ(selection_owner(s.d, "PRIMARY_COLOR"), s.child("tripleValue"));
		EXPECT_EQ(cell_pixel(s, 0), cells[0]);
		EXPECT_EQ(cell_pixel(s, 1), cells[1]);
		EXPECT_EQ(levels(s.d, cells[0]), shown[0]);
		EXPECT_EQ(levels(s.d, cells[1]), shown[1]);
		// a plain click is only a click again
		click(s.d, c.frame, 2, 2, 1);
		settle(s);
		EXPECT_EQ(value_text(s), "#102030");
	}
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#102030\n");  // cell 1 never became used
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// Beside the hotspot, below and to the right of it, clear of the square
// the loupe reads; where the screen ends on a side, as far on the other
// side, so that the loupe stays whole on the screen. The loupe is taller
// than wide (its value bar), so a flip up by the wrong side would show.
TEST_P(Loupe, StandsBesideTheHotspotAndFlipsWhereTheScreenEnds)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	show_checker(s.d);  // under the loupe
	int width = DisplayWidth(s.d, DefaultScreen(s.d));
	int height = DisplayHeight(s.d, DefaultScreen(s.d));
	ctrl_g(s);
	// where nothing is in the way: the gaps to the hotspot
	constexpr int FREE = 100;
	pointer_to(s, FREE, FREE);
	Window loupe = client_popup(s.d, s.shell);
	ASSERT_NE(loupe, 0u);
	Box free = window_box(s.d, loupe);
	int w = free.width + 2 * free.border, h = free.height + 2 * free.border;
	ASSERT_GT(h, w);
	int gap_x = free.x - FREE, gap_y = free.y - FREE;
	constexpr int READ = (SIZE / ZOOM | 1) / 2;  // the square read: the hotspot and this around
	EXPECT_GT(gap_x, READ);
	EXPECT_GT(gap_y, READ);

	enum Side { AFTER, BEFORE };  // right or below the hotspot, left or above it
	const struct {
		int x, y;
		Side across, down;
	} cases[] = {
		{0, 0, AFTER, AFTER},
		{width - gap_x - w, FREE, AFTER, AFTER},  // just fits on the right
		{width - gap_x - w + 1, FREE, BEFORE, AFTER},
		{width - 1, FREE, BEFORE, AFTER},
		{FREE, height - gap_y - h, AFTER, AFTER},  // just fits below
		{FREE, height - gap_y - h + 1, AFTER, BEFORE},
		{width / 2, height - 3, AFTER, BEFORE},
		{0, height - 1, AFTER, BEFORE},
		{width - 1, 0, BEFORE, AFTER},
		{width - 1, height - 1, BEFORE, BEFORE},
	};
	for (const auto &k : cases) {
		SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
		pointer_to(s, k.x, k.y);
		ASSERT_EQ(client_popup(s.d, s.shell), loupe);
		Box b = window_box(s.d, loupe);
		EXPECT_EQ(b.width + 2 * b.border, w);
		EXPECT_EQ(b.height + 2 * b.border, h);
		if (k.across == AFTER)
			EXPECT_EQ(b.x, k.x + gap_x) << "right of the hotspot";
		else
			EXPECT_EQ(b.x + w, k.x - gap_x) << "left of the hotspot";
		if (k.down == AFTER)
			EXPECT_EQ(b.y, k.y + gap_y) << "below the hotspot";
		else
			EXPECT_EQ(b.y + h, k.y - gap_y) << "above the hotspot";
		EXPECT_GE(b.x, 0);
		EXPECT_GE(b.y, 0);
		EXPECT_LE(b.x + w, width);
		EXPECT_LE(b.y + h, height);
	}
	tap_key(s.d, XK_Escape);
	settle(s);
	EXPECT_EQ(client_popup(s.d, s.shell), 0u);
	EXPECT_EQ(quit(s), 0);
	end_session(s);
}

// `*loupeZoom: 1` shows the pixels as they are; the text follows -format.
TEST_P(Loupe, ZoomOneAndTheUsersFormat)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}},
	                          {"-xrm", "*loupeZoom: 1", "-format", "%d/%d/%d"}, GetParam());
	Checker c = show_checker(s.d);
	ctrl_g(s);
	pointer_to(s, PX + 2, PY + 2);
	Window loupe = client_popup(s.d, s.shell);
	ASSERT_NE(loupe, 0u);
	expect_enlarged(s, loupe, 1, PX + 2, PY + 2);
	EXPECT_EQ(name_of(s.d, loupe), value_of(s.d, c.pixels[8], "%d/%d/%d"));
	wheel(s, 4);
	expect_enlarged(s, loupe, 2, PX + 2, PY + 2);
	tap_key(s.d, XK_Escape);
	settle(s);
	EXPECT_EQ(client_popup(s.d, s.shell), 0u);
	EXPECT_EQ(quit(s), 0);
	end_session(s);
}

INSTANTIATE_TEST_SUITE_P(Depths, Loupe, ::testing::Values(8, 16, 24),
                         [](const ::testing::TestParamInfo<int> &info) {
	                         return "depth" + std::to_string(info.param);
                         });

// A loupeZoom that is no power of two is taken down to one, 16 at the
// most; the wheel steps on from there.
TEST(LoupeZoom, TheResourceIsTakenDownToAPowerOfTwo)
{
	const struct {
		const char *resource;
		int zoom, zoomed_in;
	} cases[] = {{"3", 2, 4}, {"6", 4, 8}, {"12", 8, 16}, {"15", 8, 16}, {"100", 16, 16}};
	for (const auto &k : cases) {
		SCOPED_TRACE(k.resource);
		Session s = start_session({{0x1000, 0x2000, 0x3000}},
		                          {"-xrm", std::string("*loupeZoom: ") + k.resource}, 24);
		show_checker(s.d);  // under the loupe
		ctrl_g(s);
		pointer_to(s, PX + 1, PY + 1);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		expect_enlarged(s, loupe, k.zoom, PX + 1, PY + 1);
		wheel(s, 4);
		expect_enlarged(s, loupe, k.zoomed_in, PX + 1, PY + 1);
		tap_key(s.d, XK_Escape);
		settle(s);
		EXPECT_EQ(quit(s), 0);
		end_session(s);
	}
}

// The loupe's name, the value text in the user's encoding, as window
// managers read it: WM_NAME a STRING, which is ISO 8859-1, a character
// it cannot carry sent as '?'; _NET_WM_NAME in UTF-8. The C locale's
// text is read as UTF-8, as the selections read it.
TEST(LoupeName, IsLatin1InWmNameAndUtf8InNetWmName)
{
	struct Case {
		const char *locale, *format, *latin1, *utf8;
	} cases[] = {
	    {"C.UTF-8", "%d\u00b0 %d\u2192%d", "%d\xb0 %d?%d", "%d\xc2\xb0 %d\xe2\x86\x92%d"},
	    {"C", "%d\u00b0 %d\u2192%d", "%d\xb0 %d?%d", "%d\xc2\xb0 %d\xe2\x86\x92%d"},
	    {"C.UTF-8", "#%02x%02x%02x", "#%02x%02x%02x", "#%02x%02x%02x"},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(testing::Message() << k.locale << " " << k.format);
		Session s;
		ASSERT_NE(open_session(s, 24), nullptr);
		ASSERT_TRUE(launch(s, {"-format", k.format, "#102030"}, {std::string("LC_ALL=") + k.locale}))
		    << s.editor.err;
		Checker c = show_checker(s.d);
		ctrl_g(s);
		pointer_to(s, PX + 1, PY + 1);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		XColor centre = query_colour(s.d, c.pixels[4]);
		auto text = [&](const char *format) {
			char t[64];
			snprintf(t, sizeof t, format, centre.red >> 8, centre.green >> 8, centre.blue >> 8);
			return std::string(t);
		};
		using Property = std::pair<std::string, std::string>;
		EXPECT_EQ(text_property(s.d, loupe, "WM_NAME"), (Property{"STRING", text(k.latin1)}));
		EXPECT_EQ(text_property(s.d, loupe, "_NET_WM_NAME"),
		          (Property{"UTF8_STRING", text(k.utf8)}));
		tap_key(s.d, XK_Escape);
		settle(s);
		EXPECT_EQ(quit(s), 0);
		EXPECT_EQ(s.editor.err, "");
		end_session(s);
	}
}

// A window of one colour, big enough for what any zoom reads around its
// middle; no override-redirect window, so no loupe.
Window plain_window(Display *d, unsigned long pixel, int x, int y, int side)
{
	XSetWindowAttributes a{};
	a.background_pixel = pixel;
	Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(side), unsigned(side), 0,
	                         CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
	XMapRaised(d, w);
	XSync(d, False);
	return w;
}

// The loupe's image is the screen's up to its every edge: at every zoom
// and at sizes that are no multiple of it, no band of black rims it.
TEST(LoupeFill, TheImageFillsTheLoupeAtEveryZoom)
{
	struct Case {
		int size, zoom;
		std::vector<int> then;  // zooms after each turn of the wheel down
	} cases[] = {{120, 16, {8, 4, 2}}, {90, 16, {8, 4, 2}}, {120, 1, {}}, {90, 1, {}}};
	for (const Case &k : cases) {
		Session s = start_session({{0x1000, 0x2000, 0x3000}},
		                          {"-xrm", "*loupeSize: " + std::to_string(k.size), "-xrm",
		                           "*loupeZoom: " + std::to_string(k.zoom)},
		                          24);
		unsigned long pixel = allocated(s.d, 3);
		plain_window(s.d, pixel, 600, 300, 300);
		ctrl_g(s);
		pointer_to(s, 750, 450);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		std::vector<int> zooms = {k.zoom};
		zooms.insert(zooms.end(), k.then.begin(), k.then.end());
		for (size_t i = 0; i < zooms.size(); i++) {
			SCOPED_TRACE(testing::Message() << "size " << k.size << " zoom " << zooms[i]);
			if (i > 0)
				wheel(s, 5);
			std::vector<unsigned long> image = read_pixels(s.d, loupe, 0, 0, k.size, k.size);
			int rim = 0;
			for (int y = 0; y < k.size; y++)
				for (int x = 0; x < k.size; x++) {
					bool edge = x < 6 || y < 6 || x >= k.size - 6 || y >= k.size - 6;
					if (edge && image[size_t(y * k.size + x)] != pixel)
						rim++;
				}
			EXPECT_EQ(rim, 0) << "pixels within 6 of the image's edges that are not the screen's";
		}
		tap_key(s.d, XK_Escape);
		settle(s);
		EXPECT_EQ(quit(s), 0);
		end_session(s);
	}
}

// What the value bar under the image shows: its height, and the box of
// its text's ink (right of the swatch), read back.
struct Bar {
	int height = 0;
	int text_width = 0, text_height = 0;
	int swatch = 0;       // the swatch's colour across the bar's middle row
	int swatch_left = -1;  // where it starts: the room and the swatch's outline
};

Bar value_bar(Display *d, Window loupe, int size, unsigned long colour)
{
	Box b = window_box(d, loupe);
	Bar bar;
	bar.height = b.height - size;
	std::vector<unsigned long> p = read_pixels(d, loupe, 0, size, b.width, bar.height);
	unsigned long black = BlackPixel(d, DefaultScreen(d));
	int x0 = b.width, x1 = -1, y0 = bar.height, y1 = -1;
	for (int y = 0; y < bar.height; y++)
		for (int x = bar.height; x < b.width; x++)
			if (p[size_t(y * b.width + x)] == black) {
				x0 = std::min(x0, x);
				x1 = std::max(x1, x);
				y0 = std::min(y0, y);
				y1 = std::max(y1, y);
			}
	if (x1 >= 0) {
		bar.text_width = x1 - x0 + 1;
		bar.text_height = y1 - y0 + 1;
	}
	for (int x = 0; x < bar.height; x++)
		if (p[size_t(bar.height / 2 * b.width + x)] == colour) {
			bar.swatch++;
			if (bar.swatch_left < 0)
				bar.swatch_left = x;
		}
	return bar;
}

// At scale 2, by -scale or by Xft.dpi 192, the loupe's value bar is the
// editor's: its text in the value toggle's font, so that the same value
// there and in the loupe is the same ink, and the bar, the swatch and the
// text twice as tall as at scale 1, the room around the swatch and its
// outline twice as wide.
TEST(LoupeScale, TheValueBarTakesTheLabelsFontAndScale)
{
	struct Case {
		const char *what;
		const char *dpi;  // Xft.dpi, or none
		std::vector<std::string> args;
		int scale;
	} cases[] = {
	    {"scale 1", nullptr, {}, 1},
	    {"-scale 2", nullptr, {"-scale", "2"}, 2},
	    {"Xft.dpi 192", "192", {}, 2},
	};
	Bar one;
	for (const Case &k : cases) {
		SCOPED_TRACE(k.what);
		Session s;
		ASSERT_NE(open_session(s, 24), nullptr);
		if (k.dpi)
			set_desktop_dpi(s.d, k.dpi);
		start_editor_on(s, {{0x1000, 0x2000, 0x3000}}, k.args);
		ctrl_g(s);
		// onto the swatch of the current colour: the loupe's value is the
		// value toggle's own
		Window mixed = s.child("mixedColor");
		move_pointer(s.d, mixed, 3, 3);
		settle(s);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		ASSERT_TRUE(eventually([&] { return name_of(s.d, loupe) == value_text(s); }));
		int size = 120 * k.scale;
		Bar bar = value_bar(s.d, loupe, size, read_pixel(s.d, mixed, 3, 3));
		Window value = s.child("tripleValue");
		Ink ink = ink_of(s.d, value, read_pixel(s.d, value, 0, 0));
		ASSERT_GT(ink.width, 0) << "no value text";
		EXPECT_EQ(bar.text_width, ink.width) << "not the value toggle's font";
		EXPECT_EQ(bar.text_height, ink.height) << "not the value toggle's font";
		// the centre pixel's rings, each as wide as the scale
		std::vector<unsigned long> row = read_pixels(s.d, loupe, 0, size / 2, size, 1);
		int c = size / 2 - ZOOM / 2;
		for (int i = 1; i <= 2 * k.scale; i++)
			EXPECT_EQ(row[size_t(c - i)], i <= k.scale ? WhitePixel(s.d, 0) : BlackPixel(s.d, 0))
			    << i << " left of the centre pixel";
		if (k.scale == 1) {
			one = bar;
		} else {
			EXPECT_GE(bar.height, 2 * one.height - 2);
			EXPECT_GE(bar.text_height, 2 * one.text_height - 2);
			EXPECT_GE(bar.swatch, 2 * one.swatch - 4);
			EXPECT_EQ(bar.swatch_left, 2 * one.swatch_left) << "the room and outline unscaled";
		}
		tap_key(s.d, XK_Escape);
		settle(s);
		EXPECT_EQ(quit(s), 0);
		end_session(s);
	}
}

// A pick with no click ends by itself after pickTimeout seconds (30 by
// default, which the manual's test holds to the resource table), and the
// loupe with it; the pointer is free again and Ctrl+G picks anew.
TEST(LoupeBound, GoesWhenThePickTimesOut)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {"-xrm", "*pickTimeout: 1"}, 24);
	Checker c = show_checker(s.d);
	ctrl_g(s);
	pointer_to(s, PX + 1, PY + 1);
	// still under way a few round trips later: the bound is no millisecond
	Window loupe = client_popup(s.d, s.shell);
	ASSERT_NE(loupe, 0u);
	EXPECT_EQ(name_of(s.d, loupe), value_of(s.d, c.pixels[4]));
	EXPECT_TRUE(eventually([&] { return client_popup(s.d, s.shell) == 0; }, 3000));
	EXPECT_EQ(XGrabPointer(s.d, c.frame, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
	                       None, None, CurrentTime),
	          GrabSuccess);
	XUngrabPointer(s.d, CurrentTime);
	click(s.d, c.frame, 2, 2, 1);  // only a click now
	settle(s);
	EXPECT_EQ(value_text(s), "#102030");
	ctrl_g(s);
	EXPECT_NE(client_popup(s.d, s.shell), 0u);
	tap_key(s.d, XK_Escape);
	settle(s);
	EXPECT_EQ(client_popup(s.d, s.shell), 0u);
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// Through a link that holds each direction 10 ms, a read of the screen
// costs the editor 20 ms: a loupe that drew every motion would lag
// seconds behind 300 of them. It shows the latest position only.
TEST(LoupeThroughALink, KeepsUpWithThePointer)
{
	Session s;
	ASSERT_NE(open_session(s, 24), nullptr);
	Link *link = start_editor_through_link(s, 10, {{0x1000, 0x2000, 0x3000}});
	Checker c = show_checker(s.d);
	ctrl_g(s);
	pointer_to(s, PX - 5, PY - 5);
	Window loupe = client_popup(s.d, s.shell);
	ASSERT_NE(loupe, 0u);
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < 300; i++)
		XTestFakeMotionEvent(s.d, -1, PX - 5 + i % 7, PY - 5 + i % 5, CurrentTime);
	XTestFakeMotionEvent(s.d, -1, PX + 1, PY + 1, CurrentTime);
	XSync(s.d, False);
	std::string centre = value_of(s.d, c.pixels[4]);
	EXPECT_TRUE(eventually([&] { return name_of(s.d, loupe) == centre; }, 5000));
	double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
	                .count();
	EXPECT_LT(ms, 1500) << "the loupe lags behind the pointer";
	settle(s);
	expect_enlarged(s, loupe, ZOOM, PX + 1, PY + 1);
	tap_key(s.d, XK_Escape);
	settle(s);
	EXPECT_EQ(client_popup(s.d, s.shell), 0u);
	EXPECT_EQ(quit(s), 0);
	end_session(s);
	stop_link(link);
}

}  // namespace
