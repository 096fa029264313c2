// The component setter and the red, green and blue scrollbars: the mapping
// between thumb tops and components, rgb_jump with and without stores,
// one-level steps, and the real scrollbars driven through the pointer.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/session.h"

using namespace tintwell;
using harness::Components;
using harness::Levels;
using harness::Mark;

namespace {

// Checks one colour in several places at once: the table entries held in process, the thumb tops,
// the counts in harness::calls and the levels the server holds. The in-process tests start the
// editor, set a known colour, call the callback or setter directly and read table, thumbs and
// counts at once, but call harness::pump before they read the levels that a store should have
// changed. The last two tests open a session instead, click the real bars and wait for the editor
// to settle before looking. Components are 16 bits wide, while the server and the value text are
// compared by level, 0 to 255.
XtPointer id_data(int id)
{
	// Callbacks take the identifier by value in a pointer-sized argument, so the int is widened to
	// intptr_t first to match the pointer's size.
	return (XtPointer) (intptr_t) id;
}

Widget scrollbar_of(int id)
{
	// Anything but red or green falls through to blue, so pass a single component's identifier,
	// not a mask of several.
	return id == SCROLL_RED ? redScroll : id == SCROLL_GREEN ? greenScroll : blueScroll;
}

int index_of(int id)
{
	// The same index picks the entry of a tops array, the component of a Components and, added to
	// RED_INTENSITY, the swatch entry, so all three must keep the order red, green, blue.
	return id == SCROLL_RED ? 0 : id == SCROLL_GREEN ? 1 : 2;
}

Mark current_mark()
{
	return harness::mark_around(harness::observer(), XtWindow(mixingForm),
	                           XtWindow(memory_widgets[harness::current_memory_cell()]));
}

Levels server_levels(int entry)
{
	// Asks the server about the entry's pixel, where harness::table_colour reads the entry itself;
	// the two differ while a change has not been stored.
	return harness::levels(harness::observer(), table_entry(entry).pixel);
}

// ---- the mapping between tops and components

TEST(TopMapping, EndsAndMiddle)
{
	struct Case {
		float top;
		// The scale is upside down: top 0 is the full component and top 1 is zero. A top of 0.25
		// must give 49152, while rounding 0.75 * 65535 = 49151.25 to the nearest would give 49151.
		// Top 0 must give 65535, the largest value 16 bits hold.
		unsigned component;
	} cases[] = {{0.0f, 65535}, {1.0f, 0}, {0.5f, 32768}, {0.25f, 49152}, {0.75f, 16384}};
	for (const Case &c : cases)
		EXPECT_EQ(component_from_top(c.top), c.component) << "top " << c.top;
}

TEST(TopMapping, EveryLevelComesBackAsTheLevelTimes257InBothPrecisions)
{
	for (int n = 0; n <= 255; ++n) {
		float in_double = (float) (1.0 - n / 255.0);
		float in_double_other_way = (float) (n / -255.0 + 1.0);
		// Here each operation rounds to single precision, so the top may differ in its last bits
		// from in_double. The mapping has to absorb that and still land on n * 257, which repeats
		// the level in both bytes: 0x80 becomes 0x8080.
		float in_single = n / -255.0f + 1.0f;
		EXPECT_EQ(in_double, in_double_other_way) << "level " << n;
		EXPECT_EQ(component_from_top(in_double), n * 257) << "level " << n;
		EXPECT_EQ(component_from_top(in_single), n * 257) << "level " << n;
	}
	EXPECT_EQ(component_from_top((float) (1.0 - 1 / 255.0)), 0x0101);
	EXPECT_EQ(component_from_top((float) (1.0 - 128 / 255.0)), 0x8080);
}

TEST(TopMapping, EveryComponentComesBackFromItsOwnTop)
{
	// ASSERT stops at the first component that fails, where EXPECT could print up to 65536
	// messages.
	for (unsigned k = 0; k <= 65535; ++k)
		ASSERT_EQ(component_from_top(top_from_component(k)), k);
}

// ---- rgb_jump in process

TEST(RgbJump, EveryLevelReachesTheColourAndItsSwatchAlone)
{
	harness::start_editor();
	harness::calls = {};
	for (int id : {SCROLL_RED, SCROLL_GREEN, SCROLL_BLUE}) {
		int i = index_of(id);
		for (int n = 0; n <= 255; ++n) {
			float made[] = {(float) (1.0 - n / 255.0), n / -255.0f + 1.0f};
			for (float t : made) {
				// The other two tops are not in the mask, so their values should have no effect.
				float tops[3] = {1.0f, 1.0f, 1.0f};
				tops[i] = t;
				place_components(id, tops);
				// Only component i is compared, since the others keep what earlier rounds left:
				// red still stands at 65535 when the green rounds begin. The swatch below is
				// compared whole, because it must hold its own component and zeros.
				ASSERT_EQ(harness::table_colour(CURRENT_COLOUR)[i], unsigned(n * 257));
				Components swatch = harness::table_colour(RED_INTENSITY + i);
				Components alone{0, 0, 0};
				alone[i] = unsigned(n * 257);
				ASSERT_EQ(swatch, alone) << "level " << n;
				// Exact equality: the thumb must keep the top it was given, not one worked out
				// again from the component.
				ASSERT_EQ(harness::thumb_top(scrollbar_of(id)), t);
			}
		}
	}
	EXPECT_EQ(harness::calls.stores, 0);
	EXPECT_EQ(harness::calls.owns, 0);
}

TEST(RgbJump, SuppressedChangesTheTableTopsAndThumbsOnly)
{
	harness::start_editor();
	harness::calls = {};
	Levels before_current = server_levels(CURRENT_COLOUR);
	Levels before_swatch = server_levels(GREEN_INTENSITY);
	std::string text = harness::value_text_in_process();
	ASSERT_EQ(text, "#000000");
	ASSERT_EQ(current_mark(), Mark::Dashed);
	harness::calls = {};

	float t = 0.3f;
	// The 0.9 tops are decoys. With only SCROLL_GREEN in the mask, red and blue must stay 0 and
	// the red thumb must stay at 1.0.
	const float tops[3] = {0.9f, t, 0.9f};
	place_components(SCROLL_GREEN, tops);

	EXPECT_EQ(harness::table_colour(CURRENT_COLOUR), (Components{0, component_from_top(t), 0}));
	EXPECT_EQ(harness::table_colour(GREEN_INTENSITY), (Components{0, component_from_top(t), 0}));
	EXPECT_EQ(harness::thumb_top(greenScroll), t);
	EXPECT_EQ(harness::thumb_top(redScroll), 1.0f) << "only the components of the mask move";
	EXPECT_EQ(harness::thumb_top(lockedScroll), 1.0f);
	EXPECT_EQ(harness::calls.stores, 0);
	EXPECT_EQ(harness::calls.single_stores, 0);
	EXPECT_EQ(harness::calls.owns, 0);
	EXPECT_FALSE(cell_is_used(0));

	// Without this, a request still on its way could go unnoticed and the unchanged server levels
	// below would prove nothing.
	harness::pump();
	EXPECT_EQ(server_levels(CURRENT_COLOUR), before_current);
	EXPECT_EQ(server_levels(GREEN_INTENSITY), before_swatch);
	EXPECT_EQ(harness::value_text_in_process(), "#000000");
	EXPECT_EQ(current_mark(), Mark::Dashed);
}

TEST(RgbJump, AChangeIsOneStoreOfTheFirstFourEntriesAndMarksTheCellUsed)
{
	harness::start_editor();
	harness::set_colour_quietly({0x4040, 0, 0xc0c0});
	ASSERT_FALSE(cell_is_used(0));
	ASSERT_EQ(current_mark(), Mark::Dashed);

	// Level 0x9a is 154, so the top is about 0.396 and the component 154 * 257 = 0x9a9a.
	float t = (float) (1.0 - 0x9a / 255.0);
	// The jump callback gets a pointer to the float top, unlike scroll_step, whose position is
	// packed into the pointer itself.
	rgb_jump(greenScroll, id_data(SCROLL_GREEN), &t);

	EXPECT_EQ(harness::calls.stores, 1);
	EXPECT_EQ(harness::calls.store_entries, 4);
	// Comparing addresses shows that the store is handed the table itself from entry 0, so the
	// colour and its three swatches go out in one request.
	EXPECT_EQ(harness::calls.store_first, &table_entry(0));
	EXPECT_EQ(harness::calls.single_stores, 0);
	EXPECT_EQ(harness::calls.owns, 1);
	EXPECT_TRUE(cell_is_used(0));
	EXPECT_EQ(harness::thumb_top(greenScroll), t);
	harness::pump();
	EXPECT_EQ(server_levels(CURRENT_COLOUR), (Levels{0x40, 0x9a, 0xc0}));
	EXPECT_EQ(server_levels(RED_INTENSITY), (Levels{0x40, 0, 0}));
	EXPECT_EQ(server_levels(GREEN_INTENSITY), (Levels{0, 0x9a, 0}));
	EXPECT_EQ(server_levels(BLUE_INTENSITY), (Levels{0, 0, 0xc0}));
	// the cell shows the colour through the shared pixel; its entry lags
	EXPECT_EQ(table_entry(MEMORY_BASE).pixel, table_entry(CURRENT_COLOUR).pixel);
	EXPECT_EQ(harness::table_colour(MEMORY_BASE), (Components{0, 0, 0}));
	EXPECT_EQ(harness::value_text_in_process(), "#409ac0");
	// The largest component is 0xc0c0, level 192, so the value is 192 / 255, about 0.753, and the
	// thumb stands near 0.247. The comparison is exact, so the subtraction here must round as the
	// editor's does.
	EXPECT_EQ(harness::thumb_top(valScroll), 1.0f - rgb_to_hsv({0x4040, 0x9a9a, 0xc0c0}).value)
	    << "the refresh follows the exact colour";
	EXPECT_EQ(current_mark(), Mark::Solid);

	harness::calls = {};
	// The same top again changes no component, yet it must still cost one store and leave the cell
	// used.
	rgb_jump(greenScroll, id_data(SCROLL_GREEN), &t);
	EXPECT_EQ(harness::calls.stores, 1);
	EXPECT_TRUE(cell_is_used(0));
	harness::pump();
	EXPECT_EQ(current_mark(), Mark::Solid);
}

TEST(RgbJump, TopsOutsideTheBarAreHeldToItsEnds)
{
	harness::start_editor();
	struct Case {
		float top, held;
		unsigned component;
	} cases[] = {{-0.5f, 0.0f, 65535}, {1.5f, 1.0f, 0}, {-FLT_MAX, 0.0f, 65535},
	             {FLT_MAX, 1.0f, 0}};
	// The huge tops check that the top is held to 0..1 before it is turned into an integer, since
	// converting an out-of-range float to an integer is undefined in C++.
	for (const Case &c : cases) {
		float t = c.top;
		rgb_jump(redScroll, id_data(SCROLL_RED), &t);
		EXPECT_EQ(table_entry(CURRENT_COLOUR).red, c.component) << "top " << c.top;
		EXPECT_EQ(table_entry(RED_INTENSITY).red, c.component) << "top " << c.top;
		// The thumb shows the held top, not the raw one passed in.
		EXPECT_EQ(harness::thumb_top(redScroll), c.held) << "top " << c.top;
	}
}

TEST(LockedThumb, StandsAtTheLargestLockedComponent)
{
	harness::start_editor();
	struct Case {
		int mask;
		double red, green, blue, expected;
	} cases[] = {
	    {0, 0.2, 0.3, 0.4, 1.0},
	    {SCROLL_RED | SCROLL_GREEN, 0.25, 0.5, 0.1, 0.25},
	    {SCROLL_GREEN | SCROLL_BLUE, 0.9, 0.6, 0.7, 0.6},
	    {SCROLL_BLUE, 0.0, 0.0, 0.8, 0.8},
	    {ALL_COMPONENTS, 0.3, 0.2, 0.1, 0.1},
	};
	// the lock indicators, as a click on them toggles the lock
	auto toggle_locks = [](int mask) {
		const char *indicators[] = {"redLocked", "greenLocked", "blueLocked"};
		for (int i = 0; i < 3; i++)
			if (mask & components[i].bit) {
				// lock_toggle has the form of an Xt action, which takes its parameters as an array
				// of strings and a count; the component's name is the one parameter.
				String name[] = {components[i].name};
				Cardinal one = 1;
				Widget w = harness::form_child(indicators[i]);
				lock_toggle(w, nullptr, name, &one);
			}
	};
	for (const Case &c : cases) {
		const float tops[3] = {float(c.red), float(c.green), float(c.blue)};
		place_components(ALL_COMPONENTS, tops);
		toggle_locks(c.mask);
		// The largest component has the smallest top. With red at 0.25 and green at 0.5 locked,
		// the thumb goes to 0.25; blue's 0.1 is smaller but not locked. With nothing locked it
		// rests at 1.0.
		EXPECT_EQ(harness::thumb_top(lockedScroll), (float) c.expected) << "mask " << c.mask;
		// Toggling the same mask again undoes the locks, so the next case places its tops with
		// none set.
		toggle_locks(c.mask);
	}
}

// ---- scroll_step in process

TEST(ScrollStep, MovesOneLevelFromTheHighByte)
{
	harness::start_editor();
	struct Case {
		int id;
		unsigned start;
		// Only the sign counts: 37 steps as 1 does, -200 as -1, and 0 counts as up. The low byte
		// is dropped before the step, so 0x12ab goes up to level 0x13, stored as 0x1313, and down
		// to 0x1111. The level is held to 0..255, so 0x00ff stepped down gives 0x0000 and 0xff00
		// stepped up gives 0xffff.
		long position;
		unsigned expected;
	} cases[] = {
	    {SCROLL_RED, 0x12ab, 1, 0x1313},    {SCROLL_RED, 0x12ab, -1, 0x1111},
	    {SCROLL_GREEN, 0x12ab, 37, 0x1313}, {SCROLL_BLUE, 0x12ab, -200, 0x1111},
	    {SCROLL_RED, 0x12ab, 0, 0x1313},    {SCROLL_GREEN, 0x0000, 0, 0x0101},
	    {SCROLL_RED, 0x0000, -1, 0x0000},   {SCROLL_BLUE, 0x00ff, -1, 0x0000},
	    {SCROLL_RED, 0xffff, 1, 0xffff},    {SCROLL_GREEN, 0xff00, 1, 0xffff},
	    {SCROLL_BLUE, 0x0100, -1, 0x0000},  {SCROLL_RED, 0xfeff, 1, 0xffff},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "id " << c.id << " from " << std::hex << c.start
		                                << " position " << std::dec << c.position);
		int i = index_of(c.id);
		// Three different values, so that a step applied to the wrong component shows up.
		Components start{0x5555, 0x6666, 0x7777};
		start[i] = c.start;
		// The counts expected below are per case and nothing else in the loop clears them, so this
		// call has to leave harness::calls at zero.
		harness::set_colour_quietly(start);

		scroll_step(scrollbar_of(c.id), id_data(c.id), (XtPointer) (intptr_t) c.position);

		Components expected = start;
		expected[i] = c.expected;
		EXPECT_EQ(harness::table_colour(CURRENT_COLOUR), expected);
		EXPECT_EQ(harness::table_colour(RED_INTENSITY + i)[i], c.expected);
		EXPECT_EQ(component_from_top(harness::thumb_top(scrollbar_of(c.id))), c.expected);
		EXPECT_EQ(harness::calls.stores, 1);
		EXPECT_EQ(harness::calls.store_entries, 4);
		EXPECT_EQ(harness::calls.owns, 1);
		harness::pump();
		EXPECT_EQ(server_levels(CURRENT_COLOUR), harness::levels_of(expected));
	}
}

// At either end the level stays, yet the step is a change like any other.
struct AtTheEnd {
	const char *name;
	// The low byte is not that of a clean level, so the component still moves although the level
	// does not: 0x00c3 becomes 0x0000 and 0xff3c becomes 0xffff.
	unsigned start;
	long position;
	unsigned expected;
	const char *text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AtTheEnd; without it a failure would print the struct as raw bytes.
void PrintTo(const AtTheEnd &c, std::ostream *os)
{
	*os << c.name;
}

class ScrollStepAtTheEnd : public testing::TestWithParam<AtTheEnd> {};

TEST_P(ScrollStepAtTheEnd, StillStoresMarksUsedAndRefreshes)
{
	const AtTheEnd &c = GetParam();
	harness::start_editor();
	harness::set_colour_quietly({c.start, 0, 0});
	ASSERT_FALSE(cell_is_used(0));
	harness::calls = {};

	scroll_step(redScroll, id_data(SCROLL_RED), (XtPointer) (intptr_t) c.position);

	EXPECT_EQ(table_entry(CURRENT_COLOUR).red, c.expected);
	EXPECT_EQ(harness::calls.stores, 1);
	EXPECT_EQ(harness::calls.owns, 1);
	EXPECT_TRUE(cell_is_used(0));
	harness::pump();
	EXPECT_EQ(current_mark(), Mark::Solid);
	EXPECT_EQ(harness::value_text_in_process(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Ends, ScrollStepAtTheEnd,
                         testing::Values(AtTheEnd{"DownAtZero", 0x00c3, -1, 0x0000, "#000000"},
                                         AtTheEnd{"UpAt255", 0xff3c, 1, 0xffff, "#ff0000"}),
                         [](const testing::TestParamInfo<AtTheEnd> &info) {
	                         // The name becomes part of the test's name, so it must be unique in
	                         // the suite and free of spaces and punctuation.
	                         return std::string(info.param.name);
                         });

TEST(ScrollStep, HsvIdentifiersChangeNothing)
{
	harness::start_editor();
	// None of these components is a multiple of 257, so even a step that merely rounded one to its
	// level would change the table.
	harness::set_colour_quietly({0x1234, 0x5678, 0x9abc});
	std::vector<XColor> before = harness::whole_table();
	Widget rgb_bars[] = {redScroll, greenScroll, blueScroll, lockedScroll};
	float thumbs[std::size(rgb_bars)];
	for (size_t i = 0; i < std::size(rgb_bars); i++)
		thumbs[i] = harness::thumb_top(rgb_bars[i]);

	Widget bars[] = {hueScroll, satScroll, valScroll};
	int ids[] = {SCROLL_HUE, SCROLL_SAT, SCROLL_VAL};
	for (int i = 0; i < 3; ++i)
		for (long position : {-1L, 0L, 1L})
			scroll_step(bars[i], id_data(ids[i]), (XtPointer) (intptr_t) position);

	EXPECT_TRUE(harness::same_table(before, harness::whole_table()));
	for (size_t i = 0; i < std::size(rgb_bars); i++)
		EXPECT_EQ(harness::thumb_top(rgb_bars[i]), thumbs[i]) << XtName(rgb_bars[i]);
	EXPECT_EQ(harness::calls.stores, 0);
	EXPECT_EQ(harness::calls.owns, 0);
	EXPECT_FALSE(cell_is_used(0));
}

// ---- end to end, through the pointer

TEST(Scrollbars, ButtonTwoAtTheTopOfRedGivesFullRedInTheSharedCell)
{
	harness::Session s = harness::start_session({});
	Window red = s.child("redScroll");
	ASSERT_EQ(harness::mark_around(s.d, s.form, s.child("colorMemory", 0)), Mark::Dashed);

	// Row 0 is the top of the bar, which maps to a top of 0 and so to 65535.
	harness::move_pointer(s.d, red, 7, 0);
	harness::press_button(s.d, 2);
	harness::settle(s);

	// Pixel numbers are compared before colours: two different cells could hold the same red, but
	// equal pixels show that the swatch and the memory cell are drawn with the same one.
	unsigned long swatch = harness::shown_pixel(s);
	unsigned long cell = harness::read_pixel(s.d, s.child("colorMemory", 0), 5, 5);
	EXPECT_EQ(swatch, cell);
	XColor c = harness::query_colour(s.d, swatch);
	EXPECT_EQ(c.red, 65535);
	EXPECT_EQ(c.green, 0);
	EXPECT_EQ(c.blue, 0);
	unsigned long intensity = harness::read_pixel(s.d, s.child("redIntensity"), 5, 5);
	EXPECT_EQ(harness::query_colour(s.d, intensity).red, 65535);
	EXPECT_EQ(harness::value_text(s), "#ff0000");
	EXPECT_EQ(harness::mark_around(s.d, s.form, s.child("colorMemory", 0)), Mark::Solid);

	// The value was already checked with the button down; letting go must not move it.
	harness::release_button(s.d, 2);
	harness::settle(s);
	EXPECT_EQ(harness::value_text(s), "#ff0000");
	EXPECT_EQ(harness::query_colour(s.d, swatch).red, 65535);
	harness::end_session(s);
}

TEST(Scrollbars, ButtonOneRaisesAndButtonThreeLowersByOneLevel)
{
	harness::Session s = harness::start_session({{0x8000, 0x2000, 0x4000}});
	ASSERT_EQ(harness::shown_pixel(s), harness::cell_pixel(s, 0));
	ASSERT_EQ(harness::value_text(s), "#802040");

	struct Step {
		const char *bar;
		unsigned button;
		Levels levels;
		const char *text;
	} steps[] = {
	    {"redScroll", 1, {0x81, 0x20, 0x40}, "#812040"},
	    {"redScroll", 3, {0x80, 0x20, 0x40}, "#802040"},
	    {"redScroll", 3, {0x7f, 0x20, 0x40}, "#7f2040"},
	    {"greenScroll", 1, {0x7f, 0x21, 0x40}, "#7f2140"},
	    {"blueScroll", 3, {0x7f, 0x21, 0x3f}, "#7f213f"},
	};
	// The steps build on each other: red goes 0x80, 0x81, 0x80, 0x7f and stays there while green
	// and blue move, so their order matters.
	for (const Step &step : steps) {
		SCOPED_TRACE(testing::Message() << step.bar << " button " << step.button);
		// All clicks land at the same height, so the direction comes from the button alone.
		harness::click_in(s, step.bar, 0, 7, 120, step.button);
		EXPECT_EQ(harness::levels(s.d, harness::cell_pixel(s, 0)), step.levels);
		EXPECT_EQ(harness::shown_pixel(s), harness::cell_pixel(s, 0));
		EXPECT_EQ(harness::value_text(s), step.text);
	}
	harness::end_session(s);
}

}  // namespace
