// Component locking: the lock indicators, the locked scrollbar's
// sensitivity and thumb, and the locked components moving together.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Scrollbar.h>

#include <cstdint>
#include <set>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

// ---- end to end

constexpr Levels WHITE{255, 255, 255};
constexpr Levels RED_INK{255, 0, 0};
constexpr Levels GREEN_INK{0x4f, 0xb5, 0x1e};
constexpr Levels BLUE_INK{0, 0, 255};

// An indicator's face, away from its border.
Levels face(const Session &s, const char *indicator)
{
	return levels(s.d, harness::read_pixel(s.d, s.child(indicator), 7, 7));
}

// An insensitive widget's border is a stipple of two colours; a sensitive
// one's is a single colour.
bool looks_sensitive(const Session &s, const char *name)
{
	harness::Box b = harness::window_box(s.d, s.child(name));
	std::vector<unsigned long> column = harness::read_pixels(s.d, s.form, b.x, b.y, 1,
	                                                         b.height + 2 * b.border);
	return std::set<unsigned long>(column.begin(), column.end()).size() == 1;
}

// Rows from the upper end of lockedScroll to its thumb, for a top t.
int row_of_top(const Session &s, double top)
{
	harness::Box b = harness::window_box(s.d, s.child("lockedScroll"));
	return int(top * b.height);
}

struct LockSession : SessionTest<> {
	void lock(const char *indicator)
	{
		click_at(s, indicator, 7, 7, 1);
	}
};

TEST_F(LockSession, IndicatorsShowTheLockAndTheLockedScrollbarFollows)
{
	s = start_session(200 * 257, 100 * 257, 50 * 257);
	EXPECT_FALSE(looks_sensitive(s, "lockedScroll"));
	for (const char *indicator : {"redLocked", "greenLocked", "blueLocked"})
		EXPECT_EQ(face(s, indicator), WHITE) << indicator;

	lock("greenLocked");
	EXPECT_EQ(face(s, "greenLocked"), GREEN_INK);
	EXPECT_TRUE(looks_sensitive(s, "lockedScroll"));
	EXPECT_NEAR(thumb_row(s, "lockedScroll"), row_of_top(s, 1 - 100 / 255.0), 1);

	lock("redLocked");
	lock("blueLocked");
	EXPECT_EQ(face(s, "redLocked"), RED_INK);
	EXPECT_EQ(face(s, "blueLocked"), BLUE_INK);
	EXPECT_NEAR(thumb_row(s, "lockedScroll"), row_of_top(s, 1 - 200 / 255.0), 1)
	    << "the thumb stands at the largest locked component";

	lock("redLocked");
	EXPECT_EQ(face(s, "redLocked"), WHITE);
	EXPECT_TRUE(looks_sensitive(s, "lockedScroll"));
	EXPECT_NEAR(thumb_row(s, "lockedScroll"), row_of_top(s, 1 - 100 / 255.0), 1);

	lock("greenLocked");
	lock("blueLocked");
	EXPECT_EQ(face(s, "greenLocked"), WHITE);
	EXPECT_EQ(face(s, "blueLocked"), WHITE);
	EXPECT_FALSE(looks_sensitive(s, "lockedScroll"));
	int row = thumb_row(s, "lockedScroll");
	EXPECT_TRUE(row == -1 || row >= row_of_top(s, 0.975) - 1) << "thumb at row " << row;

	// locking never changed the colour
	EXPECT_EQ(shown_levels(s), (Levels{200, 100, 50}));
}

TEST_F(LockSession, ClicksOnAnInsensitiveLockedScrollbarDoNothing)
{
	s = start_session(200 * 257, 100 * 257, 50 * 257);
	Window ours = harness::own_selection(s.d, "PRIMARY_COLOR");
	click_at(s, "lockedScroll", 7, 120, 1);
	click_at(s, "lockedScroll", 7, 120, 3);
	EXPECT_EQ(shown_levels(s), (Levels{200, 100, 50}));
	EXPECT_EQ(harness::selection_owner(s.d, "PRIMARY_COLOR"), ours);
}

// Button 2 at the upper end jumps the thumb there at once: 55 levels up
// for red at 200, which green, at 100, follows to 155.
TEST_F(LockSession, DraggingTheLockedThumbMovesTheLockedComponentsTogether)
{
	s = start_session(200 * 257, 100 * 257, 50 * 257);
	lock("redLocked");
	lock("greenLocked");
	press_at(s, "lockedScroll", 7, 0, 2);
	EXPECT_EQ(shown_levels(s), (Levels{255, 155, 50}));
	move_to(s, "lockedScroll", 7, -80);
	EXPECT_EQ(shown_levels(s), (Levels{255, 155, 50}));
	release(s, 2);
	EXPECT_EQ(value_text(s), "#ff9b32");
	EXPECT_NEAR(thumb_row(s, "lockedScroll"), 0, 1);

	// down from the thumb, then back up: every step moves both alike
	int last = 255;
	press_at(s, "lockedScroll", 7, 2, 2);
	for (int y : {12, 40, 90, 60, 20}) {
		move_to(s, "lockedScroll", 7, y);
		Levels shown = shown_levels(s);
		EXPECT_EQ(shown[1], shown[0] - 100) << "at " << y;
		EXPECT_EQ(shown[2], 50);
		EXPECT_NEAR(shown[0], 255 - y, 2) << "at " << y;
		EXPECT_NE(shown[0], last) << "at " << y;
		last = shown[0];
	}
	release(s, 2);
}

// A drag leaves the locked thumb at a top made in single precision, for
// which 200 is one of the levels whose top truncates a level low; a click
// must still move the locked components by exactly one level.
struct LockedClicks : SessionTest<::testing::TestWithParam<bool>> {};

TEST_P(LockedClicks, MoveEveryLockedComponentByOneLevel)
{
	s = start_session(200 * 257, 100 * 257, 50 * 257);
	click_at(s, "redLocked", 7, 7, 1);
	click_at(s, "greenLocked", 7, 7, 1);
	if (GetParam()) {
		press_at(s, "mixedColor", 40, 70, 1);
		press_at(s, "mixedColor", 40, 70, 2);
		move_to(s, "mixedColor", 90, 70);
		release(s, 1);
		release(s, 2);
		ASSERT_EQ(shown_levels(s), (Levels{200, 100, 50}));
	}
	const struct {
		unsigned button;
		Levels shown;
	} clicks[] = {{1, {201, 101, 50}}, {3, {200, 100, 50}}, {3, {199, 99, 50}}, {1, {200, 100, 50}}};
	for (const auto &c : clicks) {
		click_at(s, "lockedScroll", 7, 150, c.button);
		EXPECT_EQ(shown_levels(s), c.shown) << "button " << c.button;
	}
	EXPECT_EQ(value_text(s), "#c86432");
}

INSTANTIATE_TEST_SUITE_P(Tops, LockedClicks, ::testing::Values(false, true),
                         [](const auto &info) {
	                         return std::string(info.param ? "after_a_drag" : "from_start_up");
                         });

// ---- in process

void toggle(Widget indicator, String name)
{
	String params[] = {name};
	Cardinal one = 1;
	tintwell::lock_toggle(indicator, nullptr, params, &one);
}

float locked_thumb()
{
	float top = -1;
	XtVaGetValues(tintwell::lockedScroll, XtNtopOfThumb, &top, nullptr);
	return top;
}

void locked_jump(float top)
{
	tintwell::rgb_jump(tintwell::lockedScroll, (XtPointer) (intptr_t) tintwell::SCROLL_LOCKED,
	                   &top);
}

TEST(LockInProcess, LockedThumbStandsAtTheLeastLockedTop)
{
	using namespace tintwell;
	start_in_process(0xC000, 0x8000, 0xFFFF);
	ASSERT_EQ(thumb_top(redScroll), 0.25f);
	ASSERT_EQ(thumb_top(greenScroll), 0.5f);
	EXPECT_EQ(locked_thumb(), 1.0f);

	toggle(form_child("greenLocked"), "green");
	EXPECT_EQ(locked_thumb(), 0.5f);
	EXPECT_TRUE(XtIsSensitive(lockedScroll));
	EXPECT_EQ(background_of(form_child("greenLocked")), table_entry(INK_GREEN).pixel);
	toggle(form_child("redLocked"), "red");
	EXPECT_EQ(locked_thumb(), 0.25f);

	toggle(form_child("redLocked"), "red");
	EXPECT_EQ(locked_thumb(), 0.5f);
	EXPECT_EQ(background_of(form_child("redLocked")), background_of(mixingForm));
	EXPECT_TRUE(XtIsSensitive(lockedScroll));
	toggle(form_child("greenLocked"), "green");
	EXPECT_EQ(locked_thumb(), 1.0f);
	EXPECT_FALSE(XtIsSensitive(lockedScroll));
	EXPECT_EQ(background_of(form_child("greenLocked")), background_of(mixingForm));
	std::array<unsigned, 3> before = table_colour();
	locked_jump(0.0f);
	EXPECT_EQ(table_colour(), before) << "nothing is locked";
	EXPECT_EQ(calls.stores, 0) << "locking changes no colour";
}

// After a locked move no drag is under way: a motion moves nothing.
void expect_no_drag()
{
	std::array<unsigned, 3> before = table_colour();
	int stores = calls.stores;
	XEvent motion{};
	motion.xmotion.type = MotionNotify;
	motion.xmotion.y = -300;
	tintwell::move_scroll(tintwell::mixedColor, &motion, nullptr, nullptr);
	EXPECT_EQ(table_colour(), before) << "a drag is still under way";
	EXPECT_EQ(calls.stores, stores);
}

TEST(LockInProcess, LockedMoveRewritesTheLockedComponentsAsLevels)
{
	using namespace tintwell;
	start_in_process(0x12AB, 0x34CD, 0x56EF);
	toggle(form_child("redLocked"), "red");
	toggle(form_child("blueLocked"), "blue");
	harness::calls = {};
	locked_jump(locked_thumb());
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{0x1212, 0x34CD, 0x5656}));
	EXPECT_EQ(calls.stores, 1);
	EXPECT_EQ(calls.store_entries, 4);
	EXPECT_EQ(calls.owns, 1);
	EXPECT_TRUE(cell_is_used(harness::current_memory_cell()));
	expect_no_drag();
}

// The locked thumb's drag: trunc(top * 255) counts the levels, from the
// least locked top that start-up or a component's own thumb left.
TEST(LockInProcess, LockedJumpMovesByTheThumbsLevelsWithinRange)
{
	using namespace tintwell;
	start_in_process(200 * 257, 100 * 257, 50 * 257);
	toggle(form_child("redLocked"), "red");
	toggle(form_child("greenLocked"), "green");
	int from = int(double(locked_thumb()) * 255.0);
	ASSERT_EQ(from, 55);
	locked_jump(float(65.5 / 255.0));
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{190 * 257, 90 * 257, 50 * 257}));
	EXPECT_EQ(locked_thumb(), thumb_top(redScroll));
	expect_no_drag();

	set_colour_quietly(200 * 257, 100 * 257, 50 * 257);
	locked_jump(0.0f);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{255 * 257, 155 * 257, 50 * 257}));
	EXPECT_EQ(locked_thumb(), 0.0f);
	locked_jump(1.0f);
	EXPECT_EQ(table_colour(), (std::array<unsigned, 3>{100 * 257, 0, 50 * 257}))
	    << "cut where green reaches 0";
	EXPECT_FLOAT_EQ(locked_thumb(), float(1.0 - 100 / 255.0));
}

void step(int position)
{
	tintwell::scroll_step(tintwell::lockedScroll, (XtPointer) (intptr_t) tintwell::SCROLL_LOCKED,
	                      (XtPointer) (intptr_t) position);
}

void set_levels(int red, bool single, int green)
{
	using namespace tintwell;
	const float tops[3] = {single ? float(red) / -255.0f + 1.0f : float(1.0 - red / 255.0),
	                       float(1.0 - green / 255.0), 1.0f};
	place_components(SCROLL_RED | SCROLL_GREEN, tops);
}

int level(unsigned short XColor::*field)
{
	return tintwell::table_entry(tintwell::CURRENT_COLOUR).*field >> 8;
}

// Whatever precision the locked thumb's top was last made in, a click
// moves every locked component by one level, and none past an end.
TEST(LockInProcess, EveryClickIsOneLevelFromAnyTop)
{
	using namespace tintwell;
	start_in_process(0, 0, 0);
	toggle(form_child("redLocked"), "red");
	toggle(form_child("greenLocked"), "green");
	for (int n = 0; n < 256; ++n)
		for (bool single : {false, true}) {
			int g = (n + 1) / 2;  // red stays the largest
			const char *made = single ? " (single)" : " (double)";
			set_levels(n, single, g);
			step(1);
			ASSERT_EQ(level(&XColor::red), n < 255 ? n + 1 : 255) << "forward from " << n << made;
			ASSERT_EQ(level(&XColor::green), n < 255 ? g + 1 : g) << "forward from " << n << made;
			set_levels(n, single, g);
			step(-1);
			ASSERT_EQ(level(&XColor::red), n > 0 ? n - 1 : 0) << "backward from " << n << made;
			ASSERT_EQ(level(&XColor::green), n > 0 ? g - 1 : 0) << "backward from " << n << made;
		}
	set_levels(100, true, 50);
	step(0);
	EXPECT_EQ(level(&XColor::red), 101) << "a position of zero is forward";
}

}  // namespace
