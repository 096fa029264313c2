// The keys of a pick, read as another client sees them: arrows typed
// ahead of a slow link take the pixel they lead to, and keys 1 to 9 (or
// pickArea) take the mean of a square around the hotspot, which the loupe
// outlines and names. The screen holds patterns of known pixels; what the
// pick took is the value text, checked against the mean of the root's
// own pixels read back here.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/client.h"
#include "harness/link.h"
#include "harness/session.h"

using namespace harness;

namespace {

constexpr int WIDTH = 1024, HEIGHT = 768;  // the harness's screen
constexpr int SIZE = 120, ZOOM = 8;        // the loupe's image by default

unsigned long rgb(int r, int g, int b)
{
	return (unsigned long) (r << 16 | g << 8 | b);
}

// A window of the test's own at (x, y) whose pixel at (i, j) is
// pixel(i, j), drawn by the server as its background.
// It is no override-redirect window, so that it is no loupe.
Window pattern(Display *d, int x, int y, int w, int h,
               const std::function<unsigned long(int, int)> &pixel)
{
	Window root = DefaultRootWindow(d);
	int depth = DefaultDepth(d, DefaultScreen(d));
	Pixmap tile = XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(depth));
	XImage *image = XGetImage(d, tile, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
	for (int j = 0; j < h; j++)
		for (int i = 0; i < w; i++)
			XPutPixel(image, i, j, pixel(i, j));
	GC gc = XCreateGC(d, tile, 0, nullptr);
	XPutImage(d, tile, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
	XFreeGC(d, gc);
	XDestroyImage(image);
	XSetWindowAttributes a{};
	a.background_pixmap = tile;
	Window win = XCreateWindow(d, root, x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
	                           InputOutput, CopyFromParent, CWBackPixmap, &a);
	XFreePixmap(d, tile);
	XMapRaised(d, win);
	XSync(d, False);
	return win;
}

// The patterns: a gradient whose every pixel differs, and a black and
// white checker down to the screen's lower right corner, white where
// x + y of the root is even.
constexpr int GX = 500, GY = 300, GSIZE = 128;
constexpr int CX = WIDTH - 200, CY = HEIGHT - 200;
void show_patterns(Display *d)
{
	pattern(d, GX, GY, GSIZE, GSIZE, [](int i, int j) { return rgb(2 * i, 2 * j, i * i / 64); });
	pattern(d, CX, CY, 200, 200,
	        [](int i, int j) { return (CX + i + CY + j) % 2 ? rgb(0, 0, 0) : rgb(255, 255, 255); });
}

// The mean a pick must take over the square of side pixels around (x, y):
// the root's own pixels, those on the screen, each component's levels
// summed and rounded to the nearest, halves up.
std::string expected_mean(Display *d, int x, int y, int side)
{
	long sums[3] = {}, n = 0;
	for (int j = y - side / 2; j <= y + side / 2; j++)
		for (int i = x - side / 2; i <= x + side / 2; i++) {
			if (i < 0 || j < 0 || i >= WIDTH || j >= HEIGHT)
				continue;
			XColor c = query_colour(d, read_pixel(d, DefaultRootWindow(d), i, j));
			sums[0] += c.red >> 8;
			sums[1] += c.green >> 8;
			sums[2] += c.blue >> 8;
			n++;
		}
	auto mean = [&](long sum) { return int((2 * sum + n) / (2 * n)); };
	return hex(mean(sums[0]), mean(sums[1]), mean(sums[2]));
}

// A key as XTest types it, not waited for.
void type(Display *d, KeySym sym, bool shift = false)
{
	if (shift)
		press_key(d, XK_Shift_L);
	tap_key(d, sym);
	if (shift)
		release_key(d, XK_Shift_L);
}

// Arrows then Return or space, typed in one burst: the editor, 20 ms
// away each way, sees the first key long after the server has had them
// all, and each key's own position is the pointer's before any warp. The
// pick takes the pixel where all the arrows lead, kept to the screen at
// its edges as the pointer is. Keys typed a little apart meet the
// motions of the warps they caused on the way: those tell of a place the
// pick has left.
TEST(PickKeysThroughALink, ArrowsTypedAheadThenReturnTakeWhereTheyLead)
{
	Session s;
	ASSERT_NE(open_session(s, 24), nullptr);
	Link *link = start_editor_through_link(s, 20, {{0x1000, 0x2000, 0x3000}});
	show_patterns(s.d);
	struct Key {
		KeySym sym;
		bool shift;
	};
	const std::vector<Key> ten_right(10, Key{XK_Right, false});
	std::vector<Key> spaced = ten_right;
	spaced.push_back({XK_Down, false});
	spaced.push_back({XK_Return, false});
	struct Case {
		const char *what;
		int x, y;  // where the pick starts
		std::vector<Key> keys;
		int to_x, to_y;
		int gap_ms;  // between keys: the warps' motions come in among them
	} cases[] = {
	    {"right and down", GX + 20, GY + 20,
	     {{XK_Right, false}, {XK_Right, false}, {XK_Right, false}, {XK_Down, false},
	      {XK_Down, false}, {XK_Return, false}},
	     GX + 23, GY + 22, 0},
	    {"by ten with Shift, and back", GX + 40, GY + 40,
	     {{XK_Left, true}, {XK_Up, false}, {XK_Up, false}, {XK_Up, false}, {XK_Up, false},
	      {XK_Right, false}, {XK_space, false}},
	     GX + 31, GY + 36, 0},
	    {"into the lower right corner and out by one", WIDTH - 3, HEIGHT - 2,
	     {{XK_Right, false}, {XK_Right, false}, {XK_Right, false}, {XK_Right, false},
	      {XK_Down, false}, {XK_Down, false}, {XK_Down, false}, {XK_Left, false},
	      {XK_Up, false}, {XK_Return, false}},
	     WIDTH - 2, HEIGHT - 2, 0},
	    {"ten right, a key every 8 ms", GX + 60, GY + 60, spaced, GX + 70, GY + 61, 8},
	};
	std::string before = value_text(s);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ctrl_g(s);
		move_pointer(s.d, DefaultRootWindow(s.d), c.x, c.y);
		ASSERT_TRUE(eventually([&] { return client_popup(s.d, s.shell) != 0; }, 5000));
		settle(s);
		for (const Key &k : c.keys) {
			type(s.d, k.sym, k.shift);
			XFlush(s.d);
			if (c.gap_ms)
				usleep(useconds_t(c.gap_ms * 1000));
		}
		EXPECT_TRUE(eventually([&] { return client_popup(s.d, s.shell) == 0; }, 5000)) << "the pick goes on";
		std::string want = expected_mean(s.d, c.to_x, c.to_y, 1);
		ASSERT_NE(want, before) << "the pattern repeats a colour";
		EXPECT_TRUE(eventually([&] { return value_text(s) == want; }, 5000))
		    << "took " << value_text(s) << ", the pixel at the arrows' end is " << want;
		Window r, child;
		int px, py, wx, wy;
		unsigned mask;
		XQueryPointer(s.d, DefaultRootWindow(s.d), &r, &child, &px, &py, &wx, &wy, &mask);
		EXPECT_EQ(px, c.to_x);
		EXPECT_EQ(py, c.to_y);
		before = want;
	}
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
	stop_link(link);
}

// The loupe at the default size and zoom outlines the square of side
// pixels around the centre in white and then black, one pixel each, and
// shows the screen inside it, the centre pixel's own ring gone.
void expect_outline(const Session &s, Window loupe, int side, unsigned long inside)
{
	std::vector<unsigned long> image = read_pixels(s.d, loupe, 0, 0, SIZE, SIZE);
	auto at = [&](int x, int y) { return image[size_t(y * SIZE + x)]; };
	int first = SIZE / 2 - ZOOM / 2 - side / 2 * ZOOM, last = first + side * ZOOM - 1;
	int mid = SIZE / 2;
	unsigned long white = rgb(255, 255, 255), black = rgb(0, 0, 0);
	for (auto [x, y] : {std::pair{first - 1, mid}, {last + 1, mid}, {mid, first - 1}, {mid, last + 1}})
		EXPECT_EQ(at(x, y), white) << "white at " << x << "," << y;
	for (auto [x, y] : {std::pair{first - 2, mid}, {last + 2, mid}, {mid, first - 2}, {mid, last + 2}})
		EXPECT_EQ(at(x, y), black) << "black at " << x << "," << y;
	if (side > 1) {
		// where the centre's ring would be: the screen's pixel
		int ring = SIZE / 2 - ZOOM / 2 - 1;
		EXPECT_EQ(at(ring, mid), inside) << "the centre pixel's ring inside the square";
	}
}

// Keys 3, 5, 7 and 9, and pickArea, make the pick take the mean of the
// square around the hotspot, and the loupe shows that mean; 1 takes the
// one pixel again, and an even key changes nothing. Over a checker the
// means are known: 5 of 9 pixels white give 142, 13 of 25 give 133, 40
// of 81 give 126; in the corner of the screen only the square's pixels
// on it count: 2 white of 4 give 127.5, taken up to 128, 13 of 25 give
// 133. Over the gradient each mean is checked against the screen's.
TEST(PickArea, TheMeanOverTheSquareOnTheScreen)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {"-xrm", "*pickArea: 4"}, 24);
	show_patterns(s.d);
	struct Case {
		const char *what;
		int x, y;
		std::vector<KeySym> keys;  // typed during the pick, each waited for
		int side;                  // what they leave
		const char *known;         // the mean, where the pattern makes it plain
	} cases[] = {
	    {"pickArea 4, taken up to 5", CX + 50, CY + 50, {}, 5, "#858585"},
	    {"3 on the checker, white centre", CX + 50, CY + 50, {XK_3}, 3, "#8e8e8e"},
	    {"9 on the checker, black centre", CX + 51, CY + 50, {XK_9}, 9, "#7e7e7e"},
	    {"3 then 1: the one pixel", CX + 51, CY + 50, {XK_3, XK_1}, 1, "#000000"},
	    {"7 then 2 and 4, which are no sides", CX + 60, CY + 60, {XK_7, XK_2, XK_4}, 7, nullptr},
	    {"3 in the corner: four pixels on the screen", WIDTH - 1, HEIGHT - 1, {XK_3}, 3, "#808080"},
	    {"9 in the corner: five by five", WIDTH - 1, HEIGHT - 1, {XK_9}, 9, "#858585"},
	    {"5 at the right edge", WIDTH - 1, CY + 70, {XK_5}, 5, nullptr},
	    {"3 on the gradient", GX + 30, GY + 40, {XK_3}, 3, nullptr},
	    {"9 on the gradient", GX + 100, GY + 7, {XK_9}, 9, nullptr},
	    {"keypad 5 on the gradient", GX + 120, GY + 120, {XK_KP_5}, 5, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::string want = expected_mean(s.d, c.x, c.y, c.side);
		if (c.known) {
			EXPECT_EQ(want, c.known) << "the pattern is not what the test drew";
		}
		ctrl_g(s);
		move_pointer(s.d, DefaultRootWindow(s.d), c.x, c.y);
		settle(s);
		for (KeySym k : c.keys)
			type(s.d, k);
		settle(s);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		EXPECT_TRUE(eventually([&] { return name_of(s.d, loupe) == want; }))
		    << "the loupe shows " << name_of(s.d, loupe) << ", the mean is " << want;
		if (c.x < WIDTH - 20)  // the outline is whole in the loupe
			expect_outline(s, loupe, c.side, read_pixel(s.d, DefaultRootWindow(s.d), c.x - 1, c.y));
		type(s.d, XK_Return);
		settle(s);
		EXPECT_EQ(value_text(s), want);
	}
	// a click takes the mean too
	ctrl_g(s);
	move_pointer(s.d, DefaultRootWindow(s.d), CX + 50, CY + 50);
	settle(s);
	type(s.d, XK_3);
	settle(s);
	click(s.d, DefaultRootWindow(s.d), CX + 50, CY + 50, 1);
	settle(s);
	EXPECT_EQ(value_text(s), "#8e8e8e");
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#8e8e8e\n");
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// A loupe of 32 pixels at 16 times shows three pixels across: its read
// still takes in the whole square of nine, and the mean is the square's.
TEST(PickArea, ASmallLoupeStillReadsTheWholeSquare)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}},
	                          {"-xrm", "*loupeSize: 32", "-xrm", "*loupeZoom: 16"}, 24);
	show_patterns(s.d);
	for (auto [x, y] : {std::pair{GX + 30, GY + 40}, {CX + 51, CY + 50}}) {
		std::string want = expected_mean(s.d, x, y, 9);
		ctrl_g(s);
		move_pointer(s.d, DefaultRootWindow(s.d), x, y);
		settle(s);
		type(s.d, XK_9);
		settle(s);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		EXPECT_TRUE(eventually([&] { return name_of(s.d, loupe) == want; }))
		    << "the loupe shows " << name_of(s.d, loupe) << ", the mean is " << want;
		type(s.d, XK_Return);
		settle(s);
		EXPECT_EQ(value_text(s), want);
	}
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// The checker's means, and a square of many colours, on displays of cells
// and of fixed colours, where the square's colours are the colormap's:
// asked with the image where the map's cells are few, else in one request
// for the square.
struct Kind {
	const char *name;
	int depth;
	std::vector<std::string> server_args;
};
void PrintTo(const Kind &k, std::ostream *os)
{
	*os << k.name;
}
struct PickAreaOn : ::testing::TestWithParam<Kind> {};

TEST_P(PickAreaOn, TheCheckersMeans)
{
	Session s;
	s.d = start_and_connect(s.server, GetParam().depth, GetParam().server_args);
	ASSERT_NE(s.d, nullptr);
	start_editor_on(s, {{0x1000, 0x2000, 0x3000}});
	unsigned long white = WhitePixel(s.d, DefaultScreen(s.d)), black = BlackPixel(s.d, DefaultScreen(s.d));
	pattern(s.d, CX, CY, 200, 200,
	        [&](int i, int j) { return (CX + i + CY + j) % 2 ? black : white; });
	// and pixels of many colours, most of them unknown to the editor
	unsigned long mask = (1ul << DefaultDepth(s.d, DefaultScreen(s.d))) - 1;
	pattern(s.d, GX, GY, GSIZE, GSIZE,
	        [&](int i, int j) { return (unsigned long) ((i * 7 + j * 13) * 37) & mask; });
	std::string mixed = expected_mean(s.d, GX + 30, GY + 30, 5);
	struct Case {
		int x, y;
		KeySym key;
		const char *mean;
	} cases[] = {{CX + 50, CY + 50, XK_3, "#8e8e8e"},
	             {CX + 51, CY + 50, XK_9, "#7e7e7e"},
	             {WIDTH - 1, HEIGHT - 1, XK_3, "#808080"},
	             {GX + 30, GY + 30, XK_5, mixed.c_str()}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.mean);
		ctrl_g(s);
		move_pointer(s.d, DefaultRootWindow(s.d), c.x, c.y);
		settle(s);
		type(s.d, c.key);
		settle(s);
		Window loupe = client_popup(s.d, s.shell);
		ASSERT_NE(loupe, 0u);
		EXPECT_TRUE(eventually([&] { return name_of(s.d, loupe) == c.mean; }))
		    << "the loupe shows " << name_of(s.d, loupe);
		type(s.d, XK_Return);
		settle(s);
		EXPECT_EQ(value_text(s), c.mean);
	}
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PickAreaOn,
                         ::testing::Values(Kind{"PseudoColor", 8, {}},
                                           Kind{"StaticColor", 8, {"-cc", "2"}},
                                           Kind{"TrueColor16", 16, {}}),
                         [](const ::testing::TestParamInfo<Kind> &info) {
	                         return std::string(info.param.name);
                         });

}  // namespace
