// One session on every kind of display: the same clicks, drags, keys and
// picks give the same value texts and the same report as on 8-bit
// PseudoColor, and every window shows its colour as the visual can: on a
// writable cell the levels of the value text, on a static visual exactly
// the pixel the server allocates for them.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness/client.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

struct Kind {
	const char *name;
	int depth;  // 0: Xwayland
	std::vector<std::string> server_args;
};

void PrintTo(const Kind &kind, std::ostream *os)
{
	*os << kind.name;
}

struct Levels {
	int red, green, blue;
	bool operator==(const Levels &o) const
	{
		return red == o.red && green == o.green && blue == o.blue;
	}
};

Levels parse_value(const std::string &text)
{
	Levels l{-1, -1, -1};
	std::sscanf(text.c_str(), "#%2x%2x%2x", (unsigned *) &l.red, (unsigned *) &l.green,
	            (unsigned *) &l.blue);
	return l;
}

struct Session {
	XServer server;
	std::string runtime_dir;
	Display *d = nullptr;
	Child editor;
	Window shell = None;

	Window child(const char *name, int cell = 0) const { return form_child(d, shell, name, cell); }

	void start(const Kind &kind, const std::vector<std::string> &args)
	{
		if (kind.depth == 0) {
			server = start_xwayland(&runtime_dir);
			ASSERT_FALSE(server.display.empty()) << "no Xwayland came up";
		} else {
			server = start_xserver(kind.depth, kind.server_args);
		}
		d = XOpenDisplay(server.display.c_str());
		ASSERT_NE(d, nullptr);
		// the X pick on every display; Xwayland's portal is test_portal's
		std::vector<std::string> all = {"-xrm", "*pickWith: x"};
		all.insert(all.end(), args.begin(), args.end());
		editor = spawn_tintwell(server.display, all);
		shell = find_window(d, "tintwell", "Tintwell", patience_ms());
		ASSERT_NE(shell, None) << editor.err;
		settle();
	}
	void end()
	{
		stop(editor);
		if (d)
			XCloseDisplay(d);
		d = nullptr;
		stop_xserver(server.pid);
		if (!runtime_dir.empty())
			std::filesystem::remove_all(runtime_dir);
	}
	void settle() const { wait_idle(d); }

	std::string value() const
	{
		SelectionReply r = convert_selection(d, "PRIMARY_COLOR", "STRING");
		return r.answered && !r.refused ? r.bytes : "(no answer)";
	}

	bool shows(unsigned long pixel, Levels l) const
	{
		return shows_levels(d, pixel, l.red, l.green, l.blue);
	}
	unsigned long pixel_in(const char *name, int cell, int x, int y) const
	{
		return read_pixel(d, child(name, cell), x, y);
	}
};

struct Outcome {
	std::vector<std::string> values;
	std::string report;
	int status = -1;
	std::vector<std::string> problems;  // what the screen showed wrong

	void check(bool holds, const std::string &what)
	{
		if (!holds)
			problems.push_back(what);
	}
};

// The session, checking the colours on screen as it goes.
Outcome run_session(const Kind &kind)
{
	Outcome o;
	Session s;
	s.start(kind, {"#ffff00008000", "rgb:12/34/56", "navy"});
	if (::testing::Test::HasFatalFailure()) {
		s.end();
		return o;
	}
	int current = 0;
	auto step = [&](const char *what) {
		s.settle();
		std::string v = s.value();
		o.values.push_back(std::string(what) + ": " + v);
		Levels l = parse_value(v);
		std::string where = std::string(what) + ": ";
		o.check(s.shows(s.pixel_in("mixedColor", 0, 3, 3), l), where + "mixedColor");
		o.check(s.shows(s.pixel_in("colorMemory", current, 11, 11), l), where + "current cell");
		o.check(s.shows(s.pixel_in("redIntensity", 0, 25, 25), {l.red, 0, 0}), where + "red");
		o.check(s.shows(s.pixel_in("blueIntensity", 0, 25, 25), {0, 0, l.blue}), where + "blue");
	};
	Display *d = s.d;
	// each input handled before the next is sent, as a user's would be
	auto press = [&](Window w, int x, int y, unsigned button) {
		click(d, w, x, y, button);
		s.settle();
	};
	step("start");
	press(s.child("greenScroll"), 7, 100, 1);
	step("green up a level");
	press(s.child("redScroll"), 7, 100, 3);
	step("red down a level");
	move_pointer(d, s.child("mixedColor"), 80, 100);
	press_button(d, 3);
	move_pointer(d, s.child("mixedColor"), 80, 90);
	move_pointer(d, s.child("mixedColor"), 90, 94);
	release_button(d, 3);
	step("blue dragged");
	press(s.child("valScroll"), 7, 60, 2);
	step("value set");
	press(s.child("satScroll"), 7, 90, 2);
	step("saturation set");
	press(s.child("redLocked"), 7, 7, 1);
	press(s.child("blueLocked"), 7, 7, 1);
	press(s.child("lockedScroll"), 7, 100, 1);
	step("locked up a level");
	move_pointer(d, s.child("greenIntensity"), 25, 40);
	press_button(d, 1);
	move_pointer(d, s.child("greenIntensity"), 25, 20);
	release_button(d, 1);
	step("green dragged");
	press(s.child("colorMemory", 1), 11, 11, 1);
	current = 1;
	step("cell 1 picked");
	move_pointer(d, s.child("mixedColor"), 150, 10);
	tap_key(d, XK_c);
	s.settle();
	press(s.child("greenScroll"), 7, 100, 1);
	step("text given cell 1, green up");
	press(s.child("colorMemory", 5), 11, 11, 1);
	current = 5;
	step("empty cell 5 picked");
	press(s.child("colorMemory", 0), 11, 11, 1);
	current = 0;
	step("cell 0 picked");

	// Covered and uncovered: every window is drawn again from the table.
	Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1024, 768, 0, 0, 0);
	XSetWindowAttributes a;
	a.override_redirect = True;
	XChangeWindowAttributes(d, cover, CWOverrideRedirect, &a);
	XMapRaised(d, cover);
	XSync(d, False);
	usleep(100000);
	XDestroyWindow(d, cover);
	XSync(d, False);
	usleep(100000);
	step("exposed");
	// The text follows cell 1 on the background of cell 0.
	Levels cell1 = parse_value(o.values[9].substr(o.values[9].find('#')));
	std::vector<unsigned long> swatch = read_pixels(d, s.child("mixedColor"), 0, 0, 162, 148);
	int text = 0;
	for (unsigned long p : swatch)
		text += s.shows(p, cell1);
	o.check(text > 100, "the example text is not in cell 1's colour");
	o.check(s.shows(s.pixel_in("colorMemory", 1, 11, 11), cell1), "cell 1");
	o.check(s.shows(s.pixel_in("colorMemory", 5, 11, 11), cell1), "cell 5");
	o.check(s.shows(s.pixel_in("colorMemory", 2, 11, 11), {0, 0, 0x80}), "cell 2");
	o.check(s.shows(s.pixel_in("colorMemory", 6, 11, 11), {0, 0, 0}), "cell 6");

	// Picks from another client's window beside the editor: black in a
	// child of a white one, exact on every visual. A rootless server has
	// no image of its root, only of the windows.
	Window shell_root;
	int sx, sy;
	XTranslateCoordinates(d, s.shell, DefaultRootWindow(d), 0, 0, &sx, &sy, &shell_root);
	Box shell = window_box(d, s.shell);
	int screen_width = DisplayWidth(d, DefaultScreen(d));
	int px = sx + shell.width + 20 + 120 <= screen_width ? sx + shell.width + 20 : sx - 140;
	a.override_redirect = True;
	a.background_pixel = WhitePixel(d, DefaultScreen(d));
	Window picked = XCreateWindow(d, DefaultRootWindow(d), std::max(px, 0), sy + 20, 120, 60, 0,
	                              CopyFromParent, InputOutput, CopyFromParent,
	                              CWOverrideRedirect | CWBackPixel, &a);
	XCreateSimpleWindow(d, picked, 60, 0, 60, 60, 0, 0, BlackPixel(d, DefaultScreen(d)));
	XMapSubwindows(d, picked);
	XMapRaised(d, picked);
	XSync(d, False);
	usleep(100000);
	for (auto [x, what] : {std::pair{90, "black picked"}, std::pair{30, "white picked"}}) {
		move_pointer(d, s.child("mixedColor"), 20, 20);
		press_key(d, XK_Control_L);
		tap_key(d, XK_g);
		release_key(d, XK_Control_L);
		s.settle();
		press(picked, x, 30, 1);
		step(what);
	}
	XDestroyWindow(d, picked);
	// where no window is, a rootless server has nothing to read: that is
	// said, and the pick ends with nothing changed
	const char *unread = "tintwell: cannot pick a colour: the screen there cannot be read\n";
	if (kind.depth == 0) {
		move_pointer(d, s.child("mixedColor"), 20, 20);
		press_key(d, XK_Control_L);
		tap_key(d, XK_g);
		release_key(d, XK_Control_L);
		s.settle();
		press(DefaultRootWindow(d), screen_width - 5, DisplayHeight(d, DefaultScreen(d)) - 5, 1);
		o.check(s.value() == "#ffffff", "a pick off the bare root changed the value");
		int free = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync,
		                        GrabModeAsync, None, None, CurrentTime);
		XUngrabPointer(d, CurrentTime);
		o.check(free == GrabSuccess, "a pick off the bare root still holds the pointer");
	}

	click(d, s.child("quit"), 20, 8, 1);
	o.status = wait_exit(s.editor, 8000);
	o.report = s.editor.out;
	o.check(s.editor.err == (kind.depth == 0 ? unread : ""), "stderr: " + s.editor.err);
	s.end();
	return o;
}

struct Displays : ::testing::TestWithParam<Kind> {};

TEST_P(Displays, SameSessionAsOnWritableCells)
{
	const Kind &kind = GetParam();
	if (kind.depth == 0 && !has_xwayland())
		GTEST_SKIP() << "weston and Xwayland are not installed";
	Outcome reference = run_session({"PseudoColor", 8, {}});
	ASSERT_EQ(reference.values.size(), 15u);
	EXPECT_EQ(reference.values[0], "start: #ff0080");
	EXPECT_EQ(reference.values[1], "green up a level: #ff0180");
	EXPECT_EQ(reference.values[2], "red down a level: #fe0180");
	EXPECT_EQ(reference.values[8], "cell 1 picked: #123456");
	EXPECT_EQ(reference.values[13], "black picked: #000000");
	EXPECT_EQ(reference.values[14], "white picked: #ffffff");
	EXPECT_EQ(reference.status, 0);
	EXPECT_EQ(reference.problems, std::vector<std::string>{});
	Outcome o = reference;
	if (kind.depth != 8 || !kind.server_args.empty())
		o = run_session(kind);
	// XTest input under Xwayland passes the compositor, which under load
	// now and then drops or moves a button event: there the session gets
	// two more tries, and one must go through whole. Any real fault shows
	// in every try.
	for (int tries = 1; kind.depth == 0 && tries < 3; tries++) {
		if (o.problems.empty() && o.values == reference.values && o.report == reference.report &&
		    o.status == 0)
			break;
		o = run_session(kind);
	}
	EXPECT_EQ(o.problems, std::vector<std::string>{});
	EXPECT_EQ(o.values, reference.values);
	EXPECT_EQ(o.report, reference.report);
	EXPECT_EQ(o.status, 0);
	// three cells from the command line, all changed or not, and no other
	EXPECT_EQ(std::count(o.report.begin(), o.report.end(), '\n'), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Displays,
    ::testing::Values(Kind{"PseudoColor", 8, {}}, Kind{"TrueColor24", 24, {}},
                      Kind{"TrueColor16", 16, {}}, Kind{"StaticColor", 8, {"-cc", "2"}},
                      Kind{"StaticGray", 8, {"-cc", "0"}}, Kind{"Xwayland", 0, {}}),
    [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

}  // namespace
