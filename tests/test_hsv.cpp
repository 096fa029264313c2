// The hue, saturation and value scrollbars: one HSV component from the
// thumb, the colour through the RGB setter, one store and one refresh.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Scrollbar.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

using Colour = std::array<unsigned, 3>;

// The top starts at -1, outside the 0 to 1 range of a thumb, so a read that fills in nothing
// cannot pass for a real position.
float thumb_of(Widget w)
{
	float top = -1;
	XtVaGetValues(w, XtNtopOfThumb, &top, nullptr);
	return top;
}

// Through the callback list, as the scrollbar calls it.
void hsv_move(Widget w, float top)
{
	// A jumpProc takes the address of a float as its call data. The callbacks run before
	// XtCallCallbacks returns, so the address of a parameter lives long enough.
	XtCallCallbacks(w, XtNjumpProc, &top);
	harness::pump();
}

// Colours are 16-bit components from 0 to 65535. The top is measured from the upper end, so 0 asks
// for the full component and 1 for none of it.
struct Move {
	const char *name;
	Colour start;
	const char *scrollbar;
	float top;
	Colour result;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Move. A failure then prints the case's name instead of its bytes.
void PrintTo(const Move &m, std::ostream *os)
{
	*os << m.name;
}

// Halves round up: 65535 * 0.5 is 32767.5, stored as 32768. A hue top of 0 means hue 1, the same
// red as hue 0. Greys and black have no saturation for the hue to act on, so those rows expect
// their start colour back.
const Move moves[] = {
	{"value_half", {65535, 0, 0}, "val", 0.5f, {32768, 0, 0}},
	{"saturation_half", {65535, 0, 0}, "sat", 0.5f, {65535, 32768, 32768}},
	{"value_bottom", {0, 65535, 0}, "val", 1.0f, {0, 0, 0}},
	{"saturation_bottom", {65535, 32768, 0}, "sat", 1.0f, {65535, 65535, 65535}},
	{"hue_top_is_red", {0, 0, 65535}, "hue", 0.0f, {65535, 0, 0}},
	{"hue_on_grey", {30000, 30000, 30000}, "hue", 0.4f, {30000, 30000, 30000}},
	{"hue_on_black", {0, 0, 0}, "hue", 0.7f, {0, 0, 0}},
};

Widget scrollbar(const char *name)
{
	// The std::string makes == compare characters instead of addresses. A name other than "hue" or
	// "sat" falls through to the value scrollbar.
	std::string n = name;
	return n == "hue" ? tintwell::hueScroll : n == "sat" ? tintwell::satScroll : tintwell::valScroll;
}

struct HsvMove : ::testing::TestWithParam<Move> {};

TEST_P(HsvMove, SetsTheColourWithOneStoreAndOneRefresh)
{
	using namespace tintwell;
	const Move &m = GetParam();
	start_in_process(m.start[0], m.start[1], m.start[2]);
	// The cell has to start out unused, or the check after the move would prove nothing.
	ASSERT_FALSE(cell_is_used(harness::current_memory_cell()));

	hsv_move(scrollbar(m.scrollbar), m.top);
	EXPECT_EQ(table_colour(), m.result);
	EXPECT_EQ(table_entry(RED_INTENSITY).red, m.result[0]);
	EXPECT_EQ(table_entry(GREEN_INTENSITY).green, m.result[1]);
	EXPECT_EQ(table_entry(BLUE_INTENSITY).blue, m.result[2]);
	EXPECT_EQ(calls.stores, 1);
	EXPECT_EQ(calls.store_entries, 4);
	EXPECT_EQ(calls.owns, 1);
	EXPECT_TRUE(cell_is_used(harness::current_memory_cell()))
	    << "even a move that changes nothing uses the cell";

	// the RGB thumbs stand at 1 - k / 65536, which gives back k exactly
	Widget rgb[] = {redScroll, greenScroll, blueScroll};
	float least = 1.0f;
	for (int i = 0; i < 3; ++i) {
		// (65536 - k) / 65536 fits a float's 24-bit significand, so exact comparison is sound. For
		// k = 32768 the top is 0.5; for k = 65535 it is 1/65536, not 0.
		float expected = float(1.0 - m.result[size_t(i)] / 65536.0);
		EXPECT_EQ(thumb_of(rgb[i]), expected) << i;
		least = std::min(least, expected);
	}
	// and the HSV thumbs show the colour as stored, the moved one too
	HSV hsv = rgb_to_hsv({(unsigned short) m.result[0], (unsigned short) m.result[1],
	                      (unsigned short) m.result[2]});
	// The expected tops come from the rounded result, not from m.top: in value_half the stored
	// 32768 is slightly more than half of 65535, so the value thumb does not stay at exactly 0.5.
	EXPECT_EQ(thumb_of(hueScroll), 1.0f - hsv.hue);
	EXPECT_EQ(thumb_of(satScroll), 1.0f - hsv.saturation);
	EXPECT_EQ(thumb_of(valScroll), 1.0f - hsv.value);

	// the setter kept those tops: locking all three puts the locked thumb
	// at the least of them
	const char *indicators[] = {"redLocked", "greenLocked", "blueLocked"};
	for (int i = 0; i < 3; ++i) {
		String name[] = {components[i].name};
		Cardinal one = 1;
		lock_toggle(form_child(indicators[i]), nullptr, name, &one);
	}
	EXPECT_EQ(thumb_of(lockedScroll), least);
	// and a later RGB jump stores again
	calls = {};
	// The jump asks for the red component already in place, so the store is expected even though
	// the colour stays the same.
	jump_to(SCROLL_RED, m.result[0]);
	EXPECT_EQ(calls.stores, 1);
}

INSTANTIATE_TEST_SUITE_P(Moves, HsvMove, ::testing::ValuesIn(moves),
                         [](const auto &info) { return std::string(info.param.name); });

// Black and greys keep no hue or saturation: raising the value of black
// gives greys until the saturation is raised.
TEST(HsvInProcess, BlackForgetsItsHue)
{
	using namespace tintwell;
	start_in_process(65535, 0, 0);
	hsv_move(valScroll, 1.0f);
	EXPECT_EQ(table_colour(), (Colour{0, 0, 0}));
	EXPECT_EQ(thumb_of(hueScroll), 1.0f);
	EXPECT_EQ(thumb_of(satScroll), 1.0f);
	// With saturation 0, half value gives three equal components of 32768. The saturation move
	// below then works from hue 0: red keeps 32768 and the other two drop to half of it, 16384.
	hsv_move(valScroll, 0.5f);
	EXPECT_EQ(table_colour(), (Colour{32768, 32768, 32768}));
	hsv_move(satScroll, 0.5f);
	EXPECT_EQ(table_colour(), (Colour{32768, 16384, 16384}));
	EXPECT_EQ(calls.stores, 3);
	EXPECT_EQ(calls.owns, 3);
}

TEST(HsvInProcess, StepsOnTheHsvScrollbarsChangeNothing)
{
	using namespace tintwell;
	// None of these components is a byte repeated twice, so even a rewrite that only rounded them
	// to 8-bit levels would show up as a change.
	start_in_process(0x12AB, 0x34CD, 0x56EF);
	for (Widget w : {hueScroll, satScroll, valScroll})
		for (intptr_t position : {1, -1, 0}) {
			// A scrollProc receives the position itself cast to a pointer, unlike the jumpProc,
			// which receives an address. Zero is tried as well as both signs.
			XtCallCallbacks(w, XtNscrollProc, (XtPointer) position);
			harness::pump();
		}
	EXPECT_EQ(table_colour(), (Colour{0x12AB, 0x34CD, 0x56EF}));
	EXPECT_EQ(calls.stores, 0);
	EXPECT_EQ(calls.owns, 0);
}

// ---- end to end

struct HsvSession : SessionTest<> {};

bool at_bottom(const Session &s, const char *name)
{
	// Both -1 and the last ten rows of a 255-row scrollbar count as the bottom.
	int row = thumb_row(s, name);
	return row == -1 || row >= 245;
}

TEST_F(HsvSession, ValueToTheBottomGivesBlackAndDropsTheOtherThumbs)
{
	s = start_session(0, 65535, 0);
	// Green has hue 1/3, so its thumb stands two thirds down: 255 * 2/3 = 170. Full saturation
	// puts the other thumb at row 0.
	EXPECT_NEAR(thumb_row(s, "hueScroll"), 170, 2);
	EXPECT_NEAR(thumb_row(s, "satScroll"), 0, 1);

	press_at(s, "valScroll", 7, 240, 2);
	// Row 300 lies beyond the 255-row scrollbar, so the drag also checks that the value stops at
	// 0.
	move_to(s, "valScroll", 7, 300);
	release(s, 2);
	EXPECT_EQ(shown_levels(s), (Levels{0, 0, 0}));
	EXPECT_EQ(value_text(s), "#000000");
	EXPECT_TRUE(at_bottom(s, "hueScroll")) << thumb_row(s, "hueScroll");
	EXPECT_TRUE(at_bottom(s, "satScroll")) << thumb_row(s, "satScroll");
	EXPECT_TRUE(at_bottom(s, "valScroll")) << thumb_row(s, "valScroll");

	press_at(s, "valScroll", 7, 127, 2);
	release(s, 2);
	Levels grey = shown_levels(s);
	EXPECT_EQ(grey[0], grey[1]);
	EXPECT_EQ(grey[1], grey[2]);
	EXPECT_NEAR(grey[0], 128, 4);
	EXPECT_TRUE(at_bottom(s, "satScroll"));
}

TEST_F(HsvSession, DraggingTheHueTurnsTheColourRound)
{
	s = start_session(65535, 0, 0);
	press_at(s, "hueScroll", 7, 254, 2);
	// two thirds up is green, a third up is blue
	move_to(s, "hueScroll", 7, 255 - 85);
	// One row of the hue scrollbar is 1/255 of the circle. A component crosses its whole range in
	// a sixth of the circle, so one row shifts it by about 6 levels; the limit of 8 allows for
	// that.
	Levels green = shown_levels(s);
	EXPECT_LE(green[0], 8);
	EXPECT_EQ(green[1], 255);
	EXPECT_LE(green[2], 8);
	move_to(s, "hueScroll", 7, 255 - 170);
	Levels blue = shown_levels(s);
	EXPECT_LE(blue[0], 8);
	EXPECT_LE(blue[1], 8);
	EXPECT_EQ(blue[2], 255);
	release(s, 2);
	EXPECT_EQ(shown_levels(s), blue);
	char text[16];
	snprintf(text, sizeof text, "#%02x%02x%02x", blue[0], blue[1], blue[2]);
	EXPECT_EQ(value_text(s), text);
}

struct Click {
	const char *scrollbar;
	unsigned button;
};

void PrintTo(const Click &c, std::ostream *os)
{
	*os << c.scrollbar << " button " << c.button;
}

struct HsvClick : SessionTest<::testing::TestWithParam<Click>> {};

// Buttons 1 and 3 only show the RGB scrollbars held while they are down.
TEST_P(HsvClick, ChangesNoColour)
{
	auto [name, button] = GetParam();
	// Multiplying by 257 repeats a level in both bytes (200 * 257 = 0xC8C8), so the 8-bit levels
	// read back below are exact.
	s = start_session(200 * 257, 100 * 257, 50 * 257);
	unsigned long own = border_pixel(s, name);
	press_at(s, name, 7, 100, button);
	for (const char *rgb : {"redScroll", "greenScroll", "blueScroll"})
		EXPECT_EQ(border_levels(s, rgb), (Levels{0, 0, 0})) << rgb;
	EXPECT_EQ(border_pixel(s, name), own);
	release(s, button);
	EXPECT_EQ(border_levels(s, "redScroll"), (Levels{255, 0, 0}));
	EXPECT_EQ(border_levels(s, "greenScroll"), (Levels{0x4f, 0xb5, 0x1e}));
	EXPECT_EQ(border_levels(s, "blueScroll"), (Levels{0, 0, 255}));
	EXPECT_EQ(border_pixel(s, name), own);
	EXPECT_EQ(shown_levels(s), (Levels{200, 100, 50}));
	EXPECT_EQ(value_text(s), "#c86432");
}

INSTANTIATE_TEST_SUITE_P(Buttons, HsvClick,
                         ::testing::Values(Click{"hueScroll", 1}, Click{"satScroll", 3},
                                           Click{"valScroll", 1}, Click{"valScroll", 3}),
                         [](const auto &info) {
	                         // The button is part of the name because valScroll occurs twice and
	                         // GoogleTest needs unique names: valScroll_1 and valScroll_3.
	                         return std::string(info.param.scrollbar) + "_" +
	                                std::to_string(info.param.button);
                         });

}  // namespace
