// Where the loupe of a pick stands, read as another client sees it: at
// every edge and corner, at any size and zoom, on a screen resized while
// the editor runs, on each of two RandR monitors, on each of two X
// screens, and where X sees nothing under the pointer (Xwayland beside a
// Wayland desktop's own windows). Each time the loupe lies wholly on the
// pointer's monitor, clear of the square it reads, and what it shows and
// what the pick takes is the screen's own pixel under the hotspot.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/randr.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

constexpr int GAP = 16;  // what the loupe leaves beside the square it reads, at the least

struct Rect {
	int x, y, width, height;
	bool holds(int px, int py) const
	{
		return px >= x && py >= y && px < x + width && py < y + height;
	}
	bool within(const Rect &r) const
	{
		return x >= r.x && y >= r.y && x + width <= r.x + r.width && y + height <= r.y + r.height;
	}
};

// The loupe's outer box on its root, border included.
Rect outer(Display *d, Window w)
{
	Box b = window_box(d, w);
	return {b.x, b.y, b.width + 2 * b.border, b.height + 2 * b.border};
}

std::string value_of(Display *d, int screen, unsigned long pixel)
{
	XColor c{};
	c.pixel = pixel;
	XQueryColor(d, DefaultColormap(d, screen), &c);
	return hex(c.red >> 8, c.green >> 8, c.blue >> 8);
}

// The value under (x, y) of the screen, as the test reads it with no loupe up.
std::string screen_value(Display *d, int screen, int x, int y)
{
	return value_of(d, screen, read_pixel(d, RootWindow(d, screen), x, y));
}

// The pointer to (x, y) of the screen: XTest's motion stays on the screen
// the pointer is on, so it is warped onto another first.
void pointer_to(const Session &s, int screen, int x, int y)
{
	Window root, child;
	int rx, ry, wx, wy;
	unsigned mask;
	XQueryPointer(s.d, RootWindow(s.d, screen), &root, &child, &rx, &ry, &wx, &wy, &mask);
	if (root != RootWindow(s.d, screen))
		XWarpPointer(s.d, None, RootWindow(s.d, screen), 0, 0, 0, 0, x, y);
	XTestFakeMotionEvent(s.d, screen, x, y, CurrentTime);
	XSync(s.d, False);
	settle(s);
}

// Ctrl+G in the editor's window, on screen 0, wherever the pointer was.
void pick_from_screen_0(const Session &s)
{
	pointer_to(s, 0, 0, 0);
	ctrl_g(s);
}

// A 4 by 4 tile of sixteen colours as the root's background, so that a
// pixel read a step off, or off the loupe, shows another value.
void tile_root(Display *d, int screen)
{
	Window root = RootWindow(d, screen);
	Pixmap tile = XCreatePixmap(d, root, 4, 4, unsigned(DefaultDepth(d, screen)));
	GC gc = XCreateGC(d, tile, 0, nullptr);
	for (int k = 0; k < 16; k++) {
		XColor c{};
		c.red = (unsigned short) (((0x11 * k + 0x40 * screen) & 0xff) * 257);
		c.green = (unsigned short) (((0xf0 - 0x0d * k) & 0xff) * 257);
		c.blue = (unsigned short) (((0x35 + 0x5b * k) & 0xff) * 257);
		c.flags = DoRed | DoGreen | DoBlue;
		XAllocColor(d, DefaultColormap(d, screen), &c);
		XSetForeground(d, gc, c.pixel);
		XDrawPoint(d, tile, gc, k % 4, k / 4);
	}
	XFreeGC(d, gc);
	XSetWindowBackgroundPixmap(d, root, tile);
	XClearWindow(d, root);
	XFreePixmap(d, tile);
	XSync(d, False);
}

// The loupe of the pick under way with the pointer at (x, y) of the
// screen: on the box it must lie on, clear of the square of pixels it
// reads (its image's cells across, at this zoom), and showing the value
// the screen had there. Returns the loupe (0 if none is up).
Window expect_beside(const Session &s, int screen, int x, int y, const Rect &on, int zoom,
                     const std::string &value)
{
	Window loupe = client_popup(s.d, s.shell, screen);
	EXPECT_NE(loupe, 0u) << "no loupe on screen " << screen;
	if (!loupe)
		return 0;
	Rect box = outer(s.d, loupe);
	Box image = window_box(s.d, loupe);
	EXPECT_TRUE(box.within(on)) << "the loupe at " << box.x << "," << box.y << " " << box.width
	                            << "x" << box.height << " leaves " << on.x << "," << on.y << " "
	                            << on.width << "x" << on.height;
	int half = (image.width / zoom | 1) / 2;
	Rect read{x - half - GAP + 1, y - half - GAP + 1, 2 * (half + GAP) - 1, 2 * (half + GAP) - 1};
	bool clear = box.x >= read.x + read.width || box.y >= read.y + read.height ||
	             box.x + box.width <= read.x || box.y + box.height <= read.y;
	EXPECT_TRUE(clear) << "the loupe at " << box.x << "," << box.y << " " << box.width << "x"
	                   << box.height << " comes within " << GAP << " of the square it reads";
	EXPECT_TRUE(eventually([&] { return name_of(s.d, loupe) == value; }, 2000))
	    << "shows " << name_of(s.d, loupe) << ", the screen " << value;
	return loupe;
}

// A pick from the editor, the pointer then at (x, y) of the screen: the
// loupe as expect_beside finds it, and the value the screen has there.
Window pick_at(const Session &s, int screen, int x, int y, const Rect &on, int zoom,
               std::string *value)
{
	*value = screen_value(s.d, screen, x, y);
	pick_from_screen_0(s);
	pointer_to(s, screen, x, y);
	return expect_beside(s, screen, x, y, on, zoom, *value);
}

// ---- big loupes at every edge and corner

struct Big {
	const char *what;
	std::vector<std::string> args;
	int size, zoom;  // the loupe's image as the resources ask, its zoom
};

void PrintTo(const Big &big, std::ostream *out)
{
	*out << big.what;
}

struct BigLoupe : ::testing::TestWithParam<Big> {};

// Each position is picked with Return: the value is the screen's pixel
// there. Where the loupe fits beside the hotspot at its full size (the
// corners of a 1024x768 screen, even for 512) it keeps it.
TEST_P(BigLoupe, NeverCoversTheHotspotAndStaysOnTheScreen)
{
	const Big &big = GetParam();
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, big.args, 24);
	tile_root(s.d, 0);
	const int W = DisplayWidth(s.d, 0), H = DisplayHeight(s.d, 0);
	const Rect screen{0, 0, W, H};
	const struct {
		int x, y;
		bool corner;
	} places[] = {
		{0, 0, true},          {W - 1, 0, true},     {0, H - 1, true}, {W - 1, H - 1, true},
		{W / 2, 0, false},     {0, H / 2, false},    {W - 1, H / 2, false},
		{W / 2, H - 1, false}, {W / 2, H / 2, false}, {W / 2 + 3, H / 2 - 2, false},
		{W / 3, 2 * H / 3, false},
	};
	for (const auto &p : places) {
		SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
		std::string value;
		Window loupe = pick_at(s, 0, p.x, p.y, screen, big.zoom, &value);
		if (loupe && p.corner) {
			EXPECT_EQ(window_box(s.d, loupe).width, big.size) << "made smaller where it fits";
		}
		tap_key(s.d, XK_Return);
		settle(s);
		EXPECT_EQ(value_text(s), value);
		EXPECT_EQ(client_popup(s.d, s.shell, 0), 0u);
	}
	// at scale 4 Quit lies off the screen
	collect_output(s.editor, 100);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

INSTANTIATE_TEST_SUITE_P(
	Sizes, BigLoupe,
	::testing::Values(Big{"size512", {"-xrm", "*loupeSize: 512"}, 512, 8},
	                  Big{"size512zoom16", {"-xrm", "*loupeSize: 512", "-xrm", "*loupeZoom: 16"},
	                      512, 16},
	                  Big{"size400zoom2", {"-xrm", "*loupeSize: 400", "-xrm", "*loupeZoom: 2"},
	                      400, 2},
	                  Big{"scale4", {"-scale", "4"}, 480, 8}, Big{"default", {}, 120, 8}),
	[](const ::testing::TestParamInfo<Big> &info) { return info.param.what; });

// ---- RandR: the screen resized, and monitors

xcb_connection_t *xcb(Display *d)
{
	return XGetXCBConnection(d);
}

// Every CRTC of the screen off, so that the screen can take any size up
// to its largest, and RandR reports no monitor of its own.
void crtcs_off(Display *d)
{
	xcb_connection_t *c = xcb(d);
	xcb_window_t root = xcb_window_t(DefaultRootWindow(d));
	free(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
	xcb_randr_get_screen_resources_current_reply_t *r = xcb_randr_get_screen_resources_current_reply(
		c, xcb_randr_get_screen_resources_current(c, root), nullptr);
	ASSERT_NE(r, nullptr);
	const xcb_randr_crtc_t *crtcs = xcb_randr_get_screen_resources_current_crtcs(r);
	for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(r); i++)
		free(xcb_randr_set_crtc_config_reply(
			c,
			xcb_randr_set_crtc_config(c, crtcs[i], XCB_CURRENT_TIME, r->config_timestamp, 0, 0,
		                              XCB_NONE, XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
			nullptr));
	free(r);
}

void resize(Display *d, int width, int height)
{
	xcb_generic_error_t *e = xcb_request_check(
		xcb(d), xcb_randr_set_screen_size_checked(xcb(d), xcb_window_t(DefaultRootWindow(d)),
	                                              uint16_t(width), uint16_t(height),
	                                              uint32_t(width / 4), uint32_t(height / 4)));
	ASSERT_EQ(e, nullptr) << "no resize to " << width << "x" << height;
	xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(
		xcb(d), xcb_get_geometry(xcb(d), xcb_drawable_t(DefaultRootWindow(d))), nullptr);
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->width, width);
	EXPECT_EQ(g->height, height);
	free(g);
	tile_root(d, 0);
}

// A RandR monitor made by xrandr (the server keeps it, being -noreset,
// when xrandr leaves), on the screen's output or on none.
void add_monitor(const XServer &server, const char *name, const Rect &r, const char *output)
{
	std::string geometry = std::to_string(r.width) + "/" + std::to_string(r.width / 4) + "x" +
	                       std::to_string(r.height) + "/" + std::to_string(r.height / 4) + "+" +
	                       std::to_string(r.x) + "+" + std::to_string(r.y);
	int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
	pid_t pid = fork_exec({"xrandr", "--setmonitor", name, geometry, output},
	                      child_environment({"DISPLAY=" + server.display}), quiet);
	close(quiet);
	int status = wait_for_pid(pid, patience_ms());
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xrandr --setmonitor " << name;
}

// The editor starts on a 1024x768 screen (an Xvfb that can be 1600x1000);
// the screen grows, then shrinks, while it runs: every pixel of the screen
// as it is can be picked, and the loupe stays on it.
TEST(ResizedScreen, EveryPixelOfTheScreenAsItIsNow)
{
	Session s;
	s.d = start_and_connect(s.server, 24, {"-screen", "0", "1600x1000x24"});
	ASSERT_NE(s.d, nullptr);
	crtcs_off(s.d);
	resize(s.d, 1024, 768);
	start_editor_on(s, {{0x1000, 0x2000, 0x3000}}, {"-xrm", "*loupeSize: 200"});
	const struct {
		int width, height;
	} sizes[] = {{1600, 1000}, {800, 600}, {1280, 720}};
	for (const auto &size : sizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		resize(s.d, size.width, size.height);
		const int W = size.width, H = size.height;
		const Rect screen{0, 0, W, H};
		for (auto [x, y] : {std::pair{W - 1, H - 1}, {W - 1, 0}, {0, H - 1}, {W - 130, H - 140},
		                    {W / 2, H / 2}}) {
			SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
			std::string value;
			pick_at(s, 0, x, y, screen, 8, &value);
			tap_key(s.d, XK_Return);
			settle(s);
			EXPECT_EQ(value_text(s), value);
		}
	}
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// A 1024x768 monitor beside a taller 576x900 one, on a 1600x900 screen:
// below the smaller lies an area no monitor shows. At every edge of each
// the loupe stays on the pointer's monitor, never crossing to the other
// at the inner edge, never in the dead area, where the pointer is taken
// to be on the nearest.
TEST(Monitors, TheLoupeStaysOnThePointersMonitor)
{
	const Rect left{0, 0, 1024, 768}, right{1024, 0, 576, 900};
	for (int size : {120, 512}) {
		SCOPED_TRACE("loupeSize " + std::to_string(size));
		Session s;
		s.d = start_and_connect(s.server, 24, {"-screen", "0", "1600x900x24"});
		ASSERT_NE(s.d, nullptr);
		// the left one takes the output's place: RandR reports no other
		add_monitor(s.server, "LEFT", left, "screen");
		add_monitor(s.server, "RIGHT", right, "none");
		tile_root(s.d, 0);
		start_editor_on(s, {{0x1000, 0x2000, 0x3000}},
		                {"-xrm", "*loupeSize: " + std::to_string(size)});
		const struct {
			int x, y;
			const Rect &on;
		} places[] = {
			{1023, 400, left},  {1023, 0, left},     {1023, 767, left}, {500, 767, left},
			{0, 767, left},     {0, 0, left},        {512, 384, left},  {1024, 400, right},
			{1024, 899, right}, {1599, 899, right},  {1599, 0, right},  {1300, 450, right},
			{1024, 0, right},   {1300, 899, right},
			{500, 850, left},   {1010, 899, right},  // below the smaller: no monitor's
		};
		for (const auto &p : places) {
			SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
			std::string value;
			pick_at(s, 0, p.x, p.y, p.on, 8, &value);
			tap_key(s.d, XK_Return);
			settle(s);
			EXPECT_EQ(value_text(s), value);
		}
		EXPECT_EQ(quit(s), 0);
		EXPECT_EQ(s.editor.err, "");
		end_session(s);
	}
}

// ---- two X screens

// A window of one colour on a screen, over the point, so that the same
// point of the other screen shows another.
Window patch(Display *d, int screen, int x, int y, unsigned short level)
{
	XColor c{0, level, (unsigned short) (0xffff - level), (unsigned short) (level / 2),
	         DoRed | DoGreen | DoBlue, 0};
	XAllocColor(d, DefaultColormap(d, screen), &c);
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = c.pixel;
	Window w = XCreateWindow(d, RootWindow(d, screen), x - 20, y - 20, 40, 40, 0, CopyFromParent,
	                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
	XMapRaised(d, w);
	XSync(d, False);
	return w;
}

// The editor on screen 0 (24 bits) of a display whose screen 1 has 16:
// with the pointer on screen 1 the loupe is there, in screen 1's root
// visual, and shows and picks screen 1's pixel; back on screen 0, it is
// there again.
TEST(TwoScreens, ThePickReadsTheScreenThePointerIsOn)
{
	Session s;
	s.d = start_and_connect(s.server, 24, {"-screen", "1", "800x600x16"});
	ASSERT_NE(s.d, nullptr);
	ASSERT_EQ(ScreenCount(s.d), 2);
	start_editor_on(s, {{0x1000, 0x2000, 0x3000}}, {"-xrm", "*loupeSize: 256"});
	tile_root(s.d, 0);
	tile_root(s.d, 1);
	constexpr int X = 400, Y = 300;
	patch(s.d, 0, X, Y, 0x2000);  // a window of the test's on each screen, under the loupe
	patch(s.d, 1, X, Y, 0xc000);
	const struct {
		int screen, x, y;
	} places[] = {{1, X, Y}, {1, 799, 599}, {1, 0, 0}, {1, 799, 0}, {0, X, Y}, {1, 400, 599},
	              {0, 1023, 767}};
	for (const auto &p : places) {
		SCOPED_TRACE("screen " + std::to_string(p.screen) + " at " + std::to_string(p.x) + "," +
		             std::to_string(p.y));
		const Rect on{0, 0, DisplayWidth(s.d, p.screen), DisplayHeight(s.d, p.screen)};
		std::string value;
		Window loupe = pick_at(s, p.screen, p.x, p.y, on, 8, &value);
		EXPECT_EQ(client_popup(s.d, s.shell, 1 - p.screen), 0u) << "a loupe on the other screen too";
		if (loupe) {
			XWindowAttributes a;
			ASSERT_TRUE(XGetWindowAttributes(s.d, loupe, &a));
			EXPECT_EQ(a.visual, DefaultVisual(s.d, p.screen));
			EXPECT_EQ(a.depth, DefaultDepth(s.d, p.screen));
			EXPECT_EQ(a.colormap, DefaultColormap(s.d, p.screen));
		}
		// moved to the other screen and back within the pick
		pointer_to(s, 1 - p.screen, 10, 10);
		EXPECT_NE(client_popup(s.d, s.shell, 1 - p.screen), 0u);
		EXPECT_EQ(client_popup(s.d, s.shell, p.screen), 0u);
		pointer_to(s, p.screen, p.x, p.y);
		expect_beside(s, p.screen, p.x, p.y, on, 8, value);
		press_button(s.d, 1);
		release_button(s.d, 1);
		settle(s);
		EXPECT_EQ(value_text(s), value);
	}
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// ---- where X sees nothing

// Under headless weston's Xwayland, where no X window is under the
// pointer (a Wayland desktop's own windows would be there), X has nothing
// to read: the loupe says so, over no pixel that could pass for the
// screen's, not the last one it showed; a click or Return there changes
// nothing. Back over an X window it shows that window's pixel again.
struct NothingUnderThePointer : SessionTest<> {};

TEST_F(NothingUnderThePointer, TheLoupeSaysItCannotReadThere)
{
	if (!has_xwayland())
		GTEST_SKIP() << "weston and Xwayland are not installed";
	ASSERT_NE(open_xwayland_session(s), nullptr) << "no Xwayland came up";
	ASSERT_TRUE(launch(s, {"-xrm", "*pickWith: x", "#102030"})) << s.editor.err;
	ASSERT_TRUE(owns_value(s, patience_ms()));
	settle(s);
	Display *d = s.d;
	const int W = DisplayWidth(d, 0), H = DisplayHeight(d, 0);
	// an X window of a known colour, away from the editor, and nothing
	// in the far corner
	constexpr int X = 40, Y = 40;
	int wx = W - 300, wy = H - 300;
	Window lit = patch(d, 0, wx + X, wy + Y, 0xa000);
	usleep(100000);
	std::string value = value_of(d, 0, read_pixel(d, lit, 20, 20));
	const std::string unread = "cannot read here";
	const int nx = W - 2, ny = H - 2;
	// The first frame of the first pick, the pointer still over the
	// editor: the root is found to have no image in it, and the window
	// under the pointer is read in its place, in that same frame.
	const std::string own = value_of(d, 0, read_pixel(d, s.child("mixedColor"), 20, 20));
	Window first = 0;
	for (int tries = 0; tries < 3 && !first; tries++) {
		pick_from_screen_0(s);
		first = client_popup(s.d, s.shell, 0);
	}
	ASSERT_NE(first, 0u);
	EXPECT_TRUE(eventually([&] { return name_of(d, first) == own; }, 2000))
	    << "the first frame shows " << name_of(d, first);
	tap_key(d, XK_Escape);
	settle(s);
	struct Ending {
		const char *what;
		std::function<void()> act;
	} endings[] = {
		{"a click", [&] {
			 press_button(d, 1);
			 release_button(d, 1);
		 }},
		{"Return", [&] { tap_key(d, XK_Return); }},
	};
	for (const Ending &e : endings) {
		SCOPED_TRACE(e.what);
		std::string shown;
		// input through the compositor now and then goes astray under
		// load: a try gets two more, and a fault shows in every one
		for (int tries = 0; tries < 3 && shown != value; tries++) {
			pick_from_screen_0(s);
			pointer_to(s, 0, wx + X, wy + Y);
			Window loupe = client_popup(s.d, s.shell, 0);
			shown = loupe ? name_of(d, loupe) : "";
			if (shown != value)
				tap_key(d, XK_Escape);
		}
		ASSERT_EQ(shown, value);
		pointer_to(s, 0, nx, ny);
		Window loupe = client_popup(s.d, s.shell, 0);
		ASSERT_NE(loupe, 0u);
		EXPECT_TRUE(eventually([&] { return name_of(d, loupe) == unread; }, 2000))
		    << "shows " << name_of(d, loupe);
		// the image holds nothing of the screen's, nor black
		Box b = window_box(d, loupe);
		std::vector<unsigned long> image = read_pixels(d, loupe, 0, 0, b.width, b.width);
		std::set<unsigned long> seen(image.begin(), image.end());
		EXPECT_EQ(seen, std::set<unsigned long>{WhitePixel(d, 0)});
		e.act();
		settle(s);
		EXPECT_EQ(value_text(s), "#102030");
	}
	XDestroyWindow(d, lit);
	// closed as the compositor's window manager would: a click through a
	// loaded compositor now and then never arrives
	send_protocol(s, "WM_DELETE_WINDOW");
	EXPECT_EQ(wait_exit(s.editor, patience_ms()), 0);
	EXPECT_EQ(s.editor.out, "#102030\n");
	const char *said = "tintwell: cannot pick a colour: the screen there cannot be read\n";
	EXPECT_EQ(s.editor.err, std::string(said) + said);
}

}  // namespace
