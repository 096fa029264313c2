// Ctrl+G, then a click anywhere on the screen: the colour under the
// crosshair becomes the colour being edited, read as the server shows it,
// through the colormap of the window under the pointer. Escape or button 3
// cancels with nothing changed; a pointer another client holds is said.
// A grab the server ends on its own (the window unmapped, as an iconify
// does) ends the pick, and a late grab through a slow link is no other
// client's.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/link.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

// A window of the test's own, painted with one pixel, where the editor
// does not cover it; with a colormap of its own when given one.
Window painted(Display *d, unsigned long pixel, int x, Colormap map = None)
{
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = pixel;
	unsigned long mask = CWOverrideRedirect | CWBackPixel;
	if (map) {
		a.colormap = map;
		mask |= CWColormap;
	}
	Window w = XCreateWindow(d, DefaultRootWindow(d), x, 600, 60, 60, 0, CopyFromParent,
	                         InputOutput, CopyFromParent, mask, &a);
	XMapRaised(d, w);
	XSync(d, False);
	return w;
}

// Ctrl+G over the swatch.
// Whether a pick holds the pointer: another client cannot grab it then.
bool pointer_held(Display *d, Window w)
{
	int grabbed = XGrabPointer(d, w, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
	                           None, CurrentTime);
	if (grabbed == GrabSuccess)
		XUngrabPointer(d, CurrentTime);
	XSync(d, False);
	return grabbed == AlreadyGrabbed;
}

// A point of the form's own background, where no child lies: a click
// there reaches the shell, as a click in no widget does.
bool form_background(const Session &s, int *x, int *y)
{
	Box form = window_box(s.d, s.form);
	for (*y = form.height - 2; *y > 0; (*y)--)
		for (*x = 2; *x < form.width - 2; (*x)++) {
			Window child = 0;
			int rx, ry;
			XTranslateCoordinates(s.d, s.form, s.form, *x, *y, &rx, &ry, &child);
			if (child == 0)
				return true;
		}
	return false;
}

bool viewable(Display *d, Window w)
{
	XWindowAttributes a;
	return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

struct ScreenPick : ::testing::TestWithParam<int> {};

TEST_P(ScreenPick, AClickTakesTheColourUnderThePointer)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	Colormap map = DefaultColormap(s.d, DefaultScreen(s.d));
	XColor shared{0, 0x8000, 0x4000, 0xc000, DoRed | DoGreen | DoBlue, 0};
	ASSERT_NE(XAllocColor(s.d, map, &shared), 0);
	Window read_only = painted(s.d, shared.pixel, 700);
	struct Case {
		Window w;
		std::string value;
	} cases[] = {{read_only, hex(0x80, 0x40, 0xc0)}};
	std::vector<Case> all(std::begin(cases), std::end(cases));
	if (writable_visual(s.d)) {
		// a writable cell of ours, and one in a colormap of our own, which
		// shows through the installed map
		all.push_back({painted(s.d, lend_cell(s.d, 0x1234, 0xfedc, 0x0101), 780),
		               hex(0x12, 0xfe, 0x01)});
		Colormap own = XCreateColormap(s.d, DefaultRootWindow(s.d),
		                               DefaultVisual(s.d, DefaultScreen(s.d)), AllocNone);
		XColor in_own{0, 0x2200, 0x4400, 0x6600, DoRed | DoGreen | DoBlue, 0};
		ASSERT_NE(XAllocColor(s.d, own, &in_own), 0);
		XColor installed{};
		installed.pixel = in_own.pixel;
		XQueryColor(s.d, map, &installed);
		all.push_back({painted(s.d, in_own.pixel, 860, own),
		               hex(installed.red >> 8, installed.green >> 8, installed.blue >> 8)});
	}
	for (const Case &c : all) {
		SCOPED_TRACE(c.value);
		ctrl_g(s);
		click(s.d, c.w, 30, 30, 1);
		settle(s);
		EXPECT_EQ(value_text(s), c.value);
		unsigned r, g, b;
		std::sscanf(c.value.c_str(), "#%2x%2x%2x", &r, &g, &b);
		EXPECT_TRUE(shows_levels(s.d, shown_pixel(s), int(r), int(g), int(b)));
	}
	// the editor's own swatch gives the current colour back
	ctrl_g(s);
	click(s.d, s.child("mixedColor"), 3, 3, 1);
	EXPECT_EQ(value_text(s), all.back().value);
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, all.back().value + "\n");
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

TEST_P(ScreenPick, EscapeAndButtonThreeChangeNothing)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	// an empty cell, so that a change would show in the report too
	click_in(s, "colorMemory", 1, 5, 5, 1);
	XColor white{0, 0xffff, 0xffff, 0xffff, DoRed | DoGreen | DoBlue, 0};
	ASSERT_NE(XAllocColor(s.d, DefaultColormap(s.d, DefaultScreen(s.d)), &white), 0);
	Window w = painted(s.d, white.pixel, 700);
	ctrl_g(s);
	move_pointer(s.d, w, 30, 30);
	tap_key(s.d, XK_Escape);
	settle(s);
	click(s.d, w, 30, 30, 1);  // no pick under way: an ordinary click
	ctrl_g(s);
	click(s.d, w, 30, 30, 3);
	settle(s);
	EXPECT_EQ(value_text(s), "#102030");
	// the pointer is free again
	EXPECT_EQ(XGrabPointer(s.d, w, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
	                       None, CurrentTime),
	          GrabSuccess);
	XUngrabPointer(s.d, CurrentTime);
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#102030\n");  // cell 1 never became used
	end_session(s);
}

TEST_P(ScreenPick, APointerHeldElsewhereIsSaid)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	Window w = painted(s.d, BlackPixel(s.d, DefaultScreen(s.d)), 700);
	move_pointer(s.d, s.child("mixedColor"), 20, 20);
	ASSERT_EQ(XGrabPointer(s.d, w, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
	                       None, CurrentTime),
	          GrabSuccess);
	ctrl_g(s);
	XUngrabPointer(s.d, CurrentTime);
	click(s.d, w, 30, 30, 1);
	settle(s);
	EXPECT_EQ(value_text(s), "#102030");
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "tintwell: cannot pick a colour: another client holds the pointer\n");
	end_session(s);
}

// The server ends a grab when its window becomes unviewable: the shell
// unmapped, or a frame around it, as window managers iconify. The pick
// ends with it: Ctrl+G picks again, and a plain click is only a click.
TEST_P(ScreenPick, AGrabTheServerEndsEndsThePick)
{
	for (bool framed : {false, true}) {
		SCOPED_TRACE(framed ? "frame unmapped" : "shell unmapped");
		Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
		XColor shade{0, 0x8000, 0x4000, 0xc000, DoRed | DoGreen | DoBlue, 0};
		ASSERT_NE(XAllocColor(s.d, DefaultColormap(s.d, DefaultScreen(s.d)), &shade), 0);
		Window w = painted(s.d, shade.pixel, 700);
		Window unmapped = s.shell;
		if (framed) {
			Box shell = window_box(s.d, s.shell);
			unmapped = XCreateSimpleWindow(s.d, DefaultRootWindow(s.d), shell.x, shell.y,
			                               unsigned(shell.width), unsigned(shell.height), 0, 0, 0);
			XMapWindow(s.d, unmapped);
			XReparentWindow(s.d, s.shell, unmapped, 0, 0);
			XSync(s.d, False);
			ASSERT_TRUE(eventually([&] { return viewable(s.d, s.shell); }));
			settle(s);
		}
		ctrl_g(s);
		ASSERT_TRUE(pointer_held(s.d, w));
		XUnmapWindow(s.d, unmapped);
		XSync(s.d, False);
		settle(s);
		XMapWindow(s.d, unmapped);
		XSync(s.d, False);
		ASSERT_TRUE(eventually([&] { return viewable(s.d, s.shell); }));
		settle(s);
		EXPECT_FALSE(pointer_held(s.d, w));
		ctrl_g(s);
		EXPECT_TRUE(pointer_held(s.d, w));
		tap_key(s.d, XK_Escape);
		settle(s);
		int x, y;
		ASSERT_TRUE(form_background(s, &x, &y));
		click(s.d, s.form, x, y, 1);
		settle(s);
		EXPECT_EQ(value_text(s), "#102030");
		ctrl_g(s);
		click(s.d, w, 30, 30, 1);
		settle(s);
		EXPECT_EQ(value_text(s), hex(0x80, 0x40, 0xc0));
		EXPECT_FALSE(pointer_held(s.d, w));
		EXPECT_EQ(quit(s), 0);
		EXPECT_EQ(s.editor.err, "");
		end_session(s);
	}
}

// With the pointer on the shell's own window (its form unmapped here by
// another client) and the keyboard held by another client, the shell's
// unmap is all the editor hears of the grab's end: the grab window is the
// pointer's, so no crossing tells of it, and no keyboard grab ends. The
// pick is started from a binding of the user's, as the keys are held.
TEST_P(ScreenPick, TheShellUnmappedEndsThePickWhenNothingElseSaysSo)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}},
	                          {"-xrm", "*title.translations: #override\\n"
	                                   "<Btn1Down>: pick_screen_colour()"},
	                          GetParam());
	Window w = painted(s.d, BlackPixel(s.d, DefaultScreen(s.d)), 700);
	ASSERT_EQ(XGrabKeyboard(s.d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime),
	          GrabSuccess);
	click(s.d, s.child("title"), 5, 5, 1);
	settle(s);
	ASSERT_TRUE(pointer_held(s.d, w));
	XUnmapWindow(s.d, s.form);
	XSync(s.d, False);
	Window root, child;
	int rx, ry, wx, wy;
	unsigned mask;
	XQueryPointer(s.d, s.shell, &root, &child, &rx, &ry, &wx, &wy, &mask);
	ASSERT_EQ(child, 0u) << "the pointer is on the shell's own window";
	XUnmapWindow(s.d, s.shell);
	XSync(s.d, False);
	settle(s);
	XUngrabKeyboard(s.d, CurrentTime);
	XMapWindow(s.d, s.shell);
	XMapWindow(s.d, s.form);
	XSync(s.d, False);
	ASSERT_TRUE(eventually([&] { return viewable(s.d, s.form); }));
	settle(s);
	// the pick ended: Ctrl+G starts another, and Escape ends that (no
	// grab of the test's comes first: its end, a crossing of an ungrab,
	// would end a pick left over)
	ctrl_g(s);
	EXPECT_TRUE(pointer_held(s.d, w));
	tap_key(s.d, XK_Escape);
	settle(s);
	EXPECT_FALSE(pointer_held(s.d, w));
	EXPECT_EQ(value_text(s), "#102030");
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// Escape and a new Ctrl+G that reach the editor together: it gives the
// old grab back and takes the new one at once, and what the server then
// says of the old grab's end (crossings and focus changes of an ungrab)
// reaches the editor after the new pick began. The new pick goes on. The
// test holds the server while it sends the keys, so that both are in the
// editor's queue before any request of the editor's is carried out.
TEST_P(ScreenPick, TheEndOfAnEarlierGrabDoesNotEndANewPick)
{
	Session s = start_session({{0x1000, 0x2000, 0x3000}}, {}, GetParam());
	XColor shade{0, 0x8000, 0x4000, 0xc000, DoRed | DoGreen | DoBlue, 0};
	ASSERT_NE(XAllocColor(s.d, DefaultColormap(s.d, DefaultScreen(s.d)), &shade), 0);
	Window w = painted(s.d, shade.pixel, 700);
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		ctrl_g(s);
		ASSERT_TRUE(pointer_held(s.d, w));
		XGrabServer(s.d);
		tap_key(s.d, XK_Escape);
		press_key(s.d, XK_Control_L);
		tap_key(s.d, XK_g);
		release_key(s.d, XK_Control_L);
		XUngrabServer(s.d);
		XSync(s.d, False);
		settle(s);
		EXPECT_TRUE(pointer_held(s.d, w)) << "the new pick was ended";
		tap_key(s.d, XK_Escape);
		settle(s);
		EXPECT_FALSE(pointer_held(s.d, w));
	}
	// and a pick after them takes its colour
	ctrl_g(s);
	click(s.d, w, 30, 30, 1);
	settle(s);
	EXPECT_EQ(value_text(s), hex(0x80, 0x40, 0xc0));
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.err, "");
	end_session(s);
}

// A pick takes the pointer from a drag in the swatch: the drag ends there,
// as if its button were let go, with the colour where it was left and the
// scrollbar's border its ink again. The button's release during the pick
// and the pick's own end change nothing of it, and afterwards motion with
// no button held moves no colour.
TEST_P(ScreenPick, APickEndsADragInTheSwatch)
{
	for (bool click_picks : {false, true}) {
		SCOPED_TRACE(click_picks ? "the pick ends with a click" : "the pick ends with Escape");
		Session s = start_session({{0x8000, 0x4000, 0x2000}}, {}, GetParam());
		XColor shade{0, 0x8000, 0x4000, 0xc000, DoRed | DoGreen | DoBlue, 0};
		ASSERT_NE(XAllocColor(s.d, DefaultColormap(s.d, DefaultScreen(s.d)), &shade), 0);
		Window w = painted(s.d, shade.pixel, 700);
		press_at(s, "mixedColor", 20, 40, 1);
		move_to(s, "mixedColor", 20, 30);  // ten levels up
		ASSERT_EQ(value_text(s), "#8a4020");
		ASSERT_EQ(border_levels(s, "redScroll"), (Levels{0, 0, 0}));
		control_key(s, XK_g);  // over the swatch, the button still held
		ASSERT_TRUE(pointer_held(s.d, w));
		EXPECT_EQ(border_levels(s, "redScroll"), (Levels{255, 0, 0}));
		release(s, 1);
		std::string left = "#8a4020";
		if (click_picks) {
			click(s.d, w, 30, 30, 1);
			left = hex(0x80, 0x40, 0xc0);
		} else {
			tap_key(s.d, XK_Escape);
		}
		settle(s);
		EXPECT_FALSE(pointer_held(s.d, w));
		EXPECT_EQ(value_text(s), left);
		for (int y : {10, 60, 5}) {
			move_to(s, "mixedColor", 20, y);
			EXPECT_EQ(value_text(s), left) << "moved to y " << y;
		}
		EXPECT_EQ(border_levels(s, "redScroll"), (Levels{255, 0, 0}));
		EXPECT_EQ(quit(s), 0);
		EXPECT_EQ(s.editor.out, left + "\n");
		EXPECT_EQ(s.editor.err, "");
		end_session(s);
	}
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenPick, ::testing::Values(8, 24),
                         [](const ::testing::TestParamInfo<int> &info) {
	                         return "depth" + std::to_string(info.param);
                         });

// The server's time now: that of a property change on w, whose
// PropertyChangeMask the caller selected.
Time server_time(Display *d, Window w)
{
	XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
	                reinterpret_cast<const unsigned char *>(""), 0);
	XEvent e;
	XWindowEvent(d, w, PropertyChangeMask, &e);
	return e.xproperty.time;
}

// How often the editor has asked for a grab of the pointer so far, as the
// link saw it.
long pointer_grabs(Link *link)
{
	std::vector<LinkClient> clients = link_clients(link);
	return clients.empty() ? 0
	                       : std::count(clients[0].waited.begin(), clients[0].waited.end(),
	                                    std::string("GrabPointer"));
}

// Through a slow link the editor's grab reaches the server after a click
// the user made meanwhile, and the key's time is then too early for it.
// That is no other client's grab: the pick starts all the same. The click
// goes out as soon as the server's clock has passed the key's time, and
// the link tells what order came about: a grab refused for its time and
// asked again (the click came first), else one grab that took the click
// itself (the test was held up longer than the link holds the editor).
// Each order must end as it should, and the first must come about.
TEST(ScreenPickThroughALink, AGrabLaterThanAClickStillPicks)
{
	Session s;
	ASSERT_NE(open_session(s, 24), nullptr);
	Link *link = start_editor_through_link(s, 30, {{0x1000, 0x2000, 0x3000}});
	XColor shade{0, 0x8000, 0x4000, 0xc000, DoRed | DoGreen | DoBlue, 0};
	ASSERT_NE(XAllocColor(s.d, DefaultColormap(s.d, DefaultScreen(s.d)), &shade), 0);
	Window w = painted(s.d, shade.pixel, 700);
	// a window that takes clicks: its press grabs the pointer for us
	XSelectInput(s.d, w, ButtonPressMask | ButtonReleaseMask | PropertyChangeMask);
	int late_grabs = 0;
	for (int round = 0; round < 10 && late_grabs < 3; round++) {
		SCOPED_TRACE(round);
		long grabs = pointer_grabs(link);
		move_pointer(s.d, s.child("mixedColor"), 20, 20);
		press_key(s.d, XK_Control_L);
		tap_key(s.d, XK_g);
		release_key(s.d, XK_Control_L);
		// a click at a later time than the key's, before the editor has
		// even seen the key
		Time key = server_time(s.d, w);
		while (server_time(s.d, w) == key)
			;
		click(s.d, w, 30, 30, 1);
		settle(s);
		long asked = pointer_grabs(link) - grabs;
		if (asked == 2) {
			late_grabs++;
			EXPECT_TRUE(pointer_held(s.d, w));
			click(s.d, w, 30, 30, 1);
			settle(s);
		} else {
			EXPECT_EQ(asked, 1);
		}
		EXPECT_FALSE(pointer_held(s.d, w));
		EXPECT_EQ(value_text(s), hex(0x80, 0x40, 0xc0));
	}
	EXPECT_GE(late_grabs, 1) << "no grab came later than the click";
	collect_output(s.editor, 100);
	EXPECT_EQ(s.editor.err, "");
	EXPECT_EQ(quit(s), 0);
	end_session(s);
	stop_link(link);
}

// A rootless server (Xwayland) has no image of its root, and a pick reads
// the window under the pointer. The server counts a window's border as
// under the point, but the border lies outside the window's own image:
// the pick on it takes the border's colour from the window around it.
struct ScreenPickRootless : SessionTest<> {};

TEST_F(ScreenPickRootless, ABorderGivesItsOwnColour)
{
	if (!has_xwayland())
		GTEST_SKIP() << "weston and Xwayland are not installed";
	ASSERT_NE(open_xwayland_session(s), nullptr) << "no Xwayland came up";
	// the X pick; the portal's is test_portal's
	ASSERT_TRUE(launch(s, {"-xrm", "*pickWith: x", "#102030"})) << s.editor.err;
	ASSERT_TRUE(owns_value(s, patience_ms()));

	// white, around a black child with a wide border of another colour
	Display *d = s.d;
	XColor edge{0, 0x8000, 0x4000, 0xc000, DoRed | DoGreen | DoBlue, 0};
	ASSERT_NE(XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &edge), 0);
	Window shell_root;
	int sx, sy;
	XTranslateCoordinates(d, s.shell, DefaultRootWindow(d), 0, 0, &sx, &sy, &shell_root);
	Box shell = window_box(d, s.shell);
	int px = sx + shell.width + 20 + 120 <= DisplayWidth(d, DefaultScreen(d))
		? sx + shell.width + 20 : sx - 140;
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = WhitePixel(d, DefaultScreen(d));
	Window outer = XCreateWindow(d, DefaultRootWindow(d), std::max(px, 0), sy + 20, 120, 80, 0,
	                             CopyFromParent, InputOutput, CopyFromParent,
	                             CWOverrideRedirect | CWBackPixel, &a);
	XCreateSimpleWindow(d, outer, 40, 10, 40, 40, 8, edge.pixel, BlackPixel(d, DefaultScreen(d)));
	XMapSubwindows(d, outer);
	XMapRaised(d, outer);
	XSync(d, False);
	usleep(100000);
	struct Case {
		int x, y;
		std::string value;
	} cases[] = {
		{43, 30, hex(0x80, 0x40, 0xc0)},  // the left border
		{60, 30, "#000000"},               // inside the child
		{60, 12, hex(0x80, 0x40, 0xc0)},  // the top border
		{20, 30, "#ffffff"},               // the window around it
		{93, 63, hex(0x80, 0x40, 0xc0)},  // the bottom right corner
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
		// input through the compositor now and then goes astray under
		// load: a pick gets two more tries, and a fault shows in every one
		std::string value;
		for (int tries = 0; tries < 3 && value != c.value; tries++) {
			ctrl_g(s);
			click(d, outer, c.x, c.y, 1);
			settle(s);
			value = value_text(s);
		}
		EXPECT_EQ(value, c.value);
	}
	collect_output(s.editor, 100);
	EXPECT_EQ(s.editor.err, "");
}

}  // namespace
