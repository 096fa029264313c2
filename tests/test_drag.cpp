// Drag mixing: buttons held in the colour swatch or a component swatch,
// vertical motion moving the held components one level per pixel.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <set>
#include <thread>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

std::string text_of(Levels l)
{
	char text[16];
	snprintf(text, sizeof text, "#%02x%02x%02x", l[0], l[1], l[2]);
	return text;
}

// ---- end to end

struct Step {
	int dy;  // from the press, downward positive
	Levels shown;
};

struct DragCase {
	const char *name;
	Levels start;
	const char *widget;
	std::vector<unsigned> buttons;
	std::vector<Step> steps;
};

void PrintTo(const DragCase &c, std::ostream *os)
{
	*os << c.name;
}

const DragCase drag_cases[] = {
	// the movement is cut for all held components alike, and what is cut
	// off is lost: coming back starts from the limit at once
	{"together_to_both_limits", {250, 10, 0}, "mixedColor", {1, 2},
	 {{-20, {255, 15, 0}}, {20, {240, 0, 0}}}},
	// a move that ends exactly one past the top is cut too, for both
	{"together_just_past_the_top", {250, 10, 0}, "mixedColor", {1, 2}, {{-6, {255, 15, 0}}}},
	{"back_from_the_top", {245, 0, 0}, "mixedColor", {1}, {{-40, {255, 0, 0}}, {-30, {245, 0, 0}}}},
	{"button_3_is_blue", {7, 8, 9}, "mixedColor", {3}, {{-10, {7, 8, 19}}, {5, {7, 8, 4}}}},
	{"all_three", {100, 0, 200}, "mixedColor", {1, 2, 3}, {{-30, {130, 30, 230}}}},
	{"red_swatch", {100, 100, 100}, "redIntensity", {1}, {{-10, {110, 100, 100}}}},
	{"green_swatch", {100, 100, 100}, "greenIntensity", {1}, {{10, {100, 90, 100}}}},
	{"blue_swatch", {100, 100, 100}, "blueIntensity", {1}, {{-5, {100, 100, 105}}}},
	// a component swatch answers button 1 only
	{"swatch_ignores_button_2", {100, 100, 100}, "redIntensity", {2}, {{-10, {100, 100, 100}}}},
};

struct Drag : SessionTest<::testing::TestWithParam<DragCase>> {};

TEST_P(Drag, MovesTheHeldComponentsByThePointersRise)
{
	const DragCase &c = GetParam();
	s = start_session(unsigned(c.start[0] * 257), unsigned(c.start[1] * 257),
	                  unsigned(c.start[2] * 257));
	harness::Box box = harness::window_box(s.d, s.child(c.widget));
	int x = box.width / 2, y = box.height / 2;
	ASSERT_EQ(shown_levels(s), c.start);
	for (unsigned b : c.buttons)
		press_at(s, c.widget, x, y, b);
	for (const Step &step : c.steps) {
		move_to(s, c.widget, x, y + step.dy);
		EXPECT_EQ(shown_levels(s), step.shown) << "at " << step.dy;
		EXPECT_EQ(value_text(s), text_of(step.shown)) << "at " << step.dy;
	}
	for (unsigned b : c.buttons)
		release(s, b);
	EXPECT_EQ(shown_levels(s), c.steps.back().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Drag, ::testing::ValuesIn(drag_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DragSession : SessionTest<> {};

// Each refresh takes PRIMARY_COLOR back from whoever holds it, so a
// selection of the test's own shows when the editor refreshes.
TEST_F(DragSession, LettingGoOfOneButtonKeepsTheOtherDragging)
{
	s = start_session(100 * 257, 100 * 257, 0);
	press_at(s, "mixedColor", 80, 70, 1);
	press_at(s, "mixedColor", 80, 70, 2);
	move_to(s, "mixedColor", 80, 60);
	ASSERT_EQ(shown_levels(s), (Levels{110, 110, 0}));

	Window ours = harness::own_selection(s.d, "PRIMARY_COLOR");
	ASSERT_NE(ours, 0u);
	release(s, 1);
	ASSERT_TRUE(eventually([&] { return border_levels(s, "redScroll") == Levels{255, 0, 0}; }));
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(harness::selection_owner(s.d, "PRIMARY_COLOR"), ours)
	    << "letting go of one of two buttons refreshed the display";
	EXPECT_EQ(border_levels(s, "greenScroll"), (Levels{0, 0, 0}));

	move_to(s, "mixedColor", 80, 50);
	EXPECT_EQ(shown_levels(s), (Levels{110, 120, 0}));
	EXPECT_EQ(value_text(s), "#6e7800");

	ours = harness::own_selection(s.d, "PRIMARY_COLOR");
	release(s, 2);
	EXPECT_TRUE(eventually([&] {
		Window owner = harness::selection_owner(s.d, "PRIMARY_COLOR");
		return owner != ours && owner != 0;
	})) << "the last release did not refresh the display";
	EXPECT_EQ(value_text(s), "#6e7800");
}

// The window unmapped in the middle of a drag, as a window manager
// iconifies it: the server ends the grab of the press, and the release
// goes elsewhere. The drag ends, with the colour it had reached: motion
// once the window is back, with no button held, moves nothing.
TEST_F(DragSession, AGrabTheServerEndsEndsTheDrag)
{
	s = start_session(100 * 257, 100 * 257, 0);
	press_at(s, "mixedColor", 80, 70, 1);
	move_to(s, "mixedColor", 80, 60);
	ASSERT_EQ(value_text(s), "#6e6400");
	XUnmapWindow(s.d, s.shell);
	XSync(s.d, False);
	settle(s);
	release(s, 1);
	XMapWindow(s.d, s.shell);
	XSync(s.d, False);
	ASSERT_TRUE(eventually([&] {
		XWindowAttributes a;
		return XGetWindowAttributes(s.d, s.shell, &a) && a.map_state == IsViewable;
	}));
	settle(s);
	for (int y : {40, 90}) {
		move_to(s, "mixedColor", 80, y);
		EXPECT_EQ(value_text(s), "#6e6400") << "moved to y " << y;
	}
	EXPECT_EQ(border_levels(s, "redScroll"), (Levels{255, 0, 0}));
}

// A step draws what it changed at once, not on the Exposes of its own
// clearing, which the editor then lets go; an exposure that comes after
// its drawing is still drawn. A window of the test's own covers the
// editor after a few steps and goes: the value text, the swatch with its
// text and the cell show again what they showed.
TEST_F(DragSession, WhatIsUncoveredAfterAStepIsDrawnAgain)
{
	s = start_session(100 * 257, 100 * 257, 0);
	press_at(s, "mixedColor", 80, 70, 1);
	for (int y : {66, 62, 60})
		move_to(s, "mixedColor", 80, y);
	release(s, 1);
	ASSERT_EQ(value_text(s), "#6e6400");
	settle(s);
	auto shown = [&] {
		std::vector<std::vector<unsigned long>> pixels;
		for (Window w : {s.child("tripleValue"), s.child("mixedColor"), s.child("colorMemory", 0)}) {
			XWindowAttributes a;
			XGetWindowAttributes(s.d, w, &a);
			pixels.push_back(read_pixels(s.d, w, 0, 0, a.width, a.height));
		}
		return pixels;
	};
	auto before = shown();
	const std::vector<unsigned long> &text = before[0];
	ASSERT_GT(std::set<unsigned long>(text.begin(), text.end()).size(), 1u) << "no value text";

	XWindowAttributes shell;
	ASSERT_TRUE(XGetWindowAttributes(s.d, s.shell, &shell));
	int x = 0, y = 0;
	Window child;
	XTranslateCoordinates(s.d, s.shell, DefaultRootWindow(s.d), 0, 0, &x, &y, &child);
	XSetWindowAttributes over;
	over.override_redirect = True;
	over.background_pixel = BlackPixel(s.d, DefaultScreen(s.d));
	Window cover = XCreateWindow(s.d, DefaultRootWindow(s.d), x, y, unsigned(shell.width),
		unsigned(shell.height), 0, CopyFromParent, InputOutput, CopyFromParent,
		CWOverrideRedirect | CWBackPixel, &over);
	XMapRaised(s.d, cover);
	XSync(s.d, False);
	settle(s);
	XDestroyWindow(s.d, cover);
	XSync(s.d, False);
	settle(s);
	EXPECT_EQ(shown(), before);
}

// ---- in process

void motion(Widget w, int x, int y)
{
	harness::move_pointer(harness::observer(), XtWindow(w), x, y);
	harness::pump();
}

void press(unsigned button)
{
	harness::press_button(harness::observer(), button);
	harness::pump();
}

void let_go(unsigned button)
{
	harness::release_button(harness::observer(), button);
	harness::pump();
}

TEST(DragInProcess, MotionWithNoButtonChangesNothing)
{
	using namespace tintwell;
	start_in_process(0x12AB, 0x34CD, 0x56EF);
	for (Widget w : {mixedColor, redIntensity, greenIntensity, blueIntensity})
		for (int y : {5, 40, 2, 30})
			motion(w, 10 + y / 2, y);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x12AB, 0x34CD, 0x56EF}));
	EXPECT_EQ(calls.stores, 0);
	EXPECT_EQ(calls.owns, 0);
	EXPECT_FALSE(cell_is_used(harness::current_memory_cell()));
}

// A step of no levels still writes every held component back as its
// level, and stores, marks and refreshes like any other.
TEST(DragInProcess, SidewaysMotionRewritesTheHeldComponentsAsLevels)
{
	using namespace tintwell;
	start_in_process(0x12AB, 0x34CD, 0x56EF);
	ASSERT_FALSE(cell_is_used(harness::current_memory_cell()));
	motion(mixedColor, 40, 70);
	press(1);
	press(2);
	EXPECT_EQ(calls.stores, 0);
	EXPECT_EQ(calls.owns, 0);

	motion(mixedColor, 75, 70);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x1212, 0x3434, 0x56EF}));
	EXPECT_EQ(table_entry(RED_INTENSITY).red, 0x1212);
	EXPECT_EQ(table_entry(RED_INTENSITY).green, 0);
	EXPECT_EQ(table_entry(GREEN_INTENSITY).green, 0x3434);
	EXPECT_EQ(table_entry(GREEN_INTENSITY).red, 0);
	EXPECT_EQ(table_entry(BLUE_INTENSITY).blue, 0x56EF);
	EXPECT_EQ(calls.stores, 1);
	EXPECT_EQ(calls.store_entries, 4);
	EXPECT_EQ(calls.owns, 1);
	EXPECT_TRUE(cell_is_used(harness::current_memory_cell()));

	let_go(1);
	EXPECT_EQ(calls.owns, 1) << "green is still held";
	let_go(2);
	EXPECT_EQ(calls.owns, 2);
	EXPECT_EQ(calls.stores, 1);
}

TEST(DragInProcess, OneMotionOfThreeComponentsIsOneStoreAndOneRefresh)
{
	using namespace tintwell;
	start_in_process(0x12AB, 0x34CD, 0x56EF);
	motion(mixedColor, 40, 70);
	press(1);
	press(2);
	press(3);
	motion(mixedColor, 40, 67);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x1515, 0x3737, 0x5959}));
	EXPECT_EQ(calls.stores, 1);
	EXPECT_EQ(calls.store_entries, 4);
	EXPECT_EQ(calls.owns, 1);
	// the thumbs follow at the tops of the new levels
	EXPECT_FLOAT_EQ(thumb_top(redScroll), 1.0f - 0x15 / 255.0f);
	EXPECT_FLOAT_EQ(thumb_top(blueScroll), 1.0f - 0x59 / 255.0f);
}

// ---- motions already queued when the drag takes the first

// A motion, dy from the press (downward positive), or the release of a
// button held since the press.
struct Input {
	int dy;
	unsigned release = 0;
};

struct BurstCase {
	const char *name;
	const char *widget;
	Levels start;
	std::vector<unsigned> buttons;
	std::vector<Input> inputs;
	Levels shown;
	int refreshes;  // for all the inputs queued at once: one per run of motions
};

void PrintTo(const BurstCase &c, std::ostream *os)
{
	*os << c.name;
}

// Each run has a cut at a limit in its middle, which a jump straight to
// the last motion's y would miss.
const BurstCase burst_cases[] = {
	{"past_the_top_and_back", "mixedColor", {250, 10, 0}, {1, 2},
	 {{-4}, {-8}, {-12}, {-20}, {-14}, {-6}, {4}}, {240, 0, 0}, 1},
	{"blue_to_the_top_and_back", "mixedColor", {0, 0, 200}, {3},
	 {{-50}, {-40}, {-60}, {-30}}, {0, 0, 225}, 1},
	{"green_swatch_to_zero_and_up", "greenIntensity", {0, 5, 0}, {1},
	 {{10}, {20}, {15}, {-10}}, {0, 30, 0}, 1},
	// a release ends the run: the motions after it move green alone
	{"release_between", "mixedColor", {100, 250, 0}, {1, 2},
	 {{-4}, {-10}, {-6}, {0, 1}, {-20}, {-12}, {-16}}, {101, 251, 0}, 2},
};

struct Burst : ::testing::TestWithParam<std::tuple<BurstCase, int>> {};

// Queued all at once, the inputs come out as they do one at a time, with
// one store and one refresh for each run of motions.
TEST_P(Burst, GivesWhatTheMotionsOneAtATimeGive)
{
	using namespace tintwell;
	const auto &[c, depth] = GetParam();
	harness::start_editor({}, depth);
	Display *d = harness::observer();
	const Components start = {c.start[0] * 257u, c.start[1] * 257u, c.start[2] * 257u};
	harness::set_colour_quietly(start);
	Window w = XtWindow(form_child(c.widget));
	const harness::Box box = harness::window_box(d, w);
	const int X = box.width / 2, Y = box.height / 2;
	auto press_all = [&] {
		harness::move_pointer(d, w, X, Y);
		for (unsigned b : c.buttons)
			harness::press_button(d, b);
		harness::pump();
	};
	auto let_go_all = [&] {
		for (unsigned b : c.buttons) {
			bool released = false;
			for (const Input &in : c.inputs)
				released |= in.release == b;
			if (!released)
				harness::release_button(d, b);
		}
		harness::pump();
	};
	auto send = [&](const Input &in) {
		if (in.release)
			harness::release_button(d, in.release);
		else
			harness::move_pointer(d, w, X, Y + in.dy);
	};
	auto shown = [] {
		Components now = table_colour();
		return Levels{int(now[0] >> 8), int(now[1] >> 8), int(now[2] >> 8)};
	};

	ASSERT_FALSE(cell_is_used(harness::current_memory_cell()));
	press_all();
	calls = {};
	for (const Input &in : c.inputs)
		send(in);
	harness::pump();
	const Levels burst = shown();
	const std::string burst_text = harness::value_text_in_process();
	EXPECT_EQ(calls.owns, c.refreshes);
	EXPECT_EQ(calls.stores, depth == 8 ? c.refreshes : 0);
	EXPECT_TRUE(cell_is_used(harness::current_memory_cell()));
	let_go_all();

	harness::set_colour_quietly(start);
	press_all();
	calls = {};
	int motions = 0;
	for (const Input &in : c.inputs) {
		send(in);
		harness::pump();
		motions += !in.release;
	}
	ASSERT_EQ(calls.owns, motions) << "the motions did not come one at a time";
	EXPECT_EQ(shown(), c.shown);
	EXPECT_EQ(burst, c.shown);
	EXPECT_EQ(burst_text, harness::value_text_in_process());
	let_go_all();
}

INSTANTIATE_TEST_SUITE_P(Cases, Burst,
                         ::testing::Combine(::testing::ValuesIn(burst_cases), ::testing::Values(8, 24)),
                         [](const auto &info) {
	                         return std::string(std::get<0>(info.param).name) + "_depth_" +
	                                std::to_string(std::get<1>(info.param));
                         });

Pixel border_of(Widget w)
{
	Pixel p = 0;
	XtVaGetValues(w, XtNborderColor, &p, nullptr);
	return p;
}

XEvent button_event(int y)
{
	XEvent e{};
	e.xbutton.type = ButtonPress;
	e.xbutton.y = y;
	return e;
}

// with button 1 held, as every motion of a drag is
XEvent motion_event(int y)
{
	XEvent e{};
	e.xmotion.type = MotionNotify;
	e.xmotion.y = y;
	e.xmotion.state = Button1Mask;
	return e;
}

// ---- parameters that name no component

// set_scroll, stop_scroll and lock_toggle take a component by name. None
// of these names one; the first hides "red" behind a count of zero, which
// must not be read.
const ActionParams unrecognised[] = {
	{"none_given", {"red"}, 0},
	{"capitalised", {"Red"}, 1},
	{"empty", {""}, 1},
	{"unknown", {"purple"}, 1},
};

struct UnrecognisedParams : ::testing::TestWithParam<ActionParams> {};

// Each action then does only what it does whatever its parameter:
// set_scroll records the y, and stop_scroll refreshes once no drag is left.
TEST_P(UnrecognisedParams, StartStopAndLockNothing)
{
	using namespace tintwell;
	start_in_process(0x8000, 0x8000, 0x8000);
	ActionParams p = GetParam();
	Cardinal count = p.count;
	String red[] = {"red"};
	Cardinal one = 1;
	const Pixel borders[3] = {border_of(redScroll), border_of(greenScroll), border_of(blueScroll)};
	auto borders_kept = [&](const char *when) {
		EXPECT_EQ(border_of(redScroll), borders[0]) << when;
		EXPECT_EQ(border_of(greenScroll), borders[1]) << when;
		EXPECT_EQ(border_of(blueScroll), borders[2]) << when;
	};

	XEvent at_40 = button_event(40), to_20 = motion_event(20);
	set_scroll(mixedColor, &at_40, p.list.data(), &count);
	move_scroll(mixedColor, &to_20, nullptr, nullptr);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x8000, 0x8000, 0x8000}));
	EXPECT_EQ(calls.stores, 0);
	borders_kept("after set_scroll");
	int owns = calls.owns;
	stop_scroll(mixedColor, &at_40, p.list.data(), &count);
	EXPECT_EQ(calls.owns, owns + 1) << "with no drag left, stopping refreshes";
	borders_kept("after stop_scroll");

	// in a drag of red from y 100, red goes on from the y recorded
	XEvent at_100 = button_event(100), to_30 = motion_event(30), to_25 = motion_event(25);
	set_scroll(mixedColor, &at_100, red, &one);
	set_scroll(mixedColor, &at_40, p.list.data(), &count);
	move_scroll(mixedColor, &to_30, nullptr, nullptr);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x8a8a, 0x8000, 0x8000}));
	owns = calls.owns;
	stop_scroll(mixedColor, &at_40, p.list.data(), &count);
	EXPECT_EQ(calls.owns, owns) << "red is still dragged";
	EXPECT_EQ(border_of(redScroll), table_entry(INK_BLACK).pixel);
	move_scroll(mixedColor, &to_25, nullptr, nullptr);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x8f8f, 0x8000, 0x8000}));
	stop_scroll(mixedColor, &at_40, red, &one);
	EXPECT_EQ(border_of(redScroll), table_entry(INK_RED).pixel);

	// nothing locked, nor unlocked
	for (bool red_locked : {false, true}) {
		SCOPED_TRACE(red_locked ? "red locked" : "nothing locked");
		if (red_locked)
			lock_toggle(form_child("redLocked"), nullptr, red, &one);
		Pixel indicator = background_of(form_child("redLocked"));
		float thumb = thumb_top(lockedScroll);
		lock_toggle(form_child("redLocked"), nullptr, p.list.data(), &count);
		EXPECT_EQ(bool(XtIsSensitive(lockedScroll)), red_locked);
		EXPECT_EQ(background_of(form_child("redLocked")), indicator);
		EXPECT_EQ(thumb_top(lockedScroll), thumb);
	}
}

INSTANTIATE_TEST_SUITE_P(Actions, UnrecognisedParams, ::testing::ValuesIn(unrecognised),
                         action_params_name);

TEST(DragInProcess, StoppingAComponentNotDraggedResetsItsBorder)
{
	using namespace tintwell;
	start_in_process(0, 0, 0);
	String green[] = {"green"}, blue[] = {"blue"};
	Cardinal one = 1;
	XEvent press = button_event(10);
	set_scroll(mixedColor, &press, green, &one);
	EXPECT_EQ(border_of(greenScroll), table_entry(INK_BLACK).pixel);
	ASSERT_NE(border_of(blueScroll), table_entry(INK_BLUE).pixel)
	    << "the blue border starts from its resource, not from the ink";

	stop_scroll(mixedColor, &press, blue, &one);
	EXPECT_EQ(border_of(blueScroll), table_entry(INK_BLUE).pixel);
	EXPECT_EQ(calls.owns, 0) << "green is still dragged";
	XEvent up = motion_event(9);
	move_scroll(mixedColor, &up, nullptr, nullptr);
	EXPECT_EQ(table_colour(), (Components{0, 0x0101, 0})) << "green alone is dragged";

	stop_scroll(mixedColor, &press, green, &one);
	EXPECT_EQ(border_of(greenScroll), table_entry(INK_GREEN).pixel);
	EXPECT_EQ(calls.owns, 2);
	calls = {};
	XEvent further = motion_event(5);
	move_scroll(mixedColor, &further, nullptr, nullptr);
	EXPECT_EQ(table_colour(), (Components{0, 0x0101, 0})) << "nothing is dragged";
	EXPECT_EQ(calls.stores, 0);
}

}  // namespace
