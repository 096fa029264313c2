// The border highlight: the scrollbars a held button is moving turn
// black, and take their inks back when it is let go.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

// In step with INKS and Press::black: index 0 is red, 1 green, 2 blue in all three, so a change of
// order here has to be made there too.
constexpr const char *RGB_SCROLLBARS[] = {"redScroll", "greenScroll", "blueScroll"};
constexpr Levels INKS[] = {{255, 0, 0}, {0x4f, 0xb5, 0x1e}, {0, 0, 255}};
constexpr Levels BLACK{0, 0, 0};

// ---- end to end

struct Press {
	// Becomes part of the test's name through the generator below. GoogleTest takes only letters,
	// digits and underscores there and wants each name unique, hence "red_scroll_1".
	const char *name;
	const char *widget;
	unsigned button;
	bool black[3];  // red, green, blue scrollbar while held
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case;
// without it the struct would be dumped as raw bytes.
void PrintTo(const Press &p, std::ostream *os)
{
	*os << p.name;
}

// On a colour's own scrollbar or swatch that colour alone turns black. On mixedColor the button
// chooses it: 1 red, 2 green, 3 blue. A press in hueScroll blackens all three.
const Press presses[] = {
	{"red_scroll_1", "redScroll", 1, {true, false, false}},
	{"green_scroll_2", "greenScroll", 2, {false, true, false}},
	{"blue_scroll_3", "blueScroll", 3, {false, false, true}},
	{"mixed_1", "mixedColor", 1, {true, false, false}},
	{"mixed_2", "mixedColor", 2, {false, true, false}},
	{"mixed_3", "mixedColor", 3, {false, false, true}},
	{"green_swatch_1", "greenIntensity", 1, {false, true, false}},
	{"hue_2", "hueScroll", 2, {true, true, true}},
};

struct Border : SessionTest<::testing::TestWithParam<Press>> {};

TEST_P(Border, IsBlackWhileHeldAndInkedAfter)
{
	const Press &p = GetParam();
	// 128 * 257 is 0x8080, the 8-bit level 128 repeated in both bytes of a 16-bit one.
	s = start_session(128 * 257, 128 * 257, 128 * 257);
	// Asserted before the press, so that a border already black or wrongly inked cannot be taken
	// for the effect of the button.
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(border_levels(s, RGB_SCROLLBARS[i]), INKS[i]) << RGB_SCROLLBARS[i];
	// The widgets differ in size, so the press goes to the middle of whatever box this one has.
	harness::Box box = harness::window_box(s.d, s.child(p.widget));
	press_at(s, p.widget, box.width / 2, box.height / 2, p.button);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(border_levels(s, RGB_SCROLLBARS[i]), p.black[i] ? BLACK : INKS[i])
		    << "held: " << RGB_SCROLLBARS[i];
	release(s, p.button);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(border_levels(s, RGB_SCROLLBARS[i]), INKS[i]) << "let go: " << RGB_SCROLLBARS[i];
}

INSTANTIATE_TEST_SUITE_P(Presses, Border, ::testing::ValuesIn(presses),
                         [](const auto &info) { return std::string(info.param.name); });

struct BorderSession : SessionTest<> {};

TEST_F(BorderSession, LockedScrollbarBlackensTheLockedComponentsOnly)
{
	s = start_session(128 * 257, 128 * 257, 128 * 257);
	click_at(s, "redLocked", 7, 7, 1);
	click_at(s, "blueLocked", 7, 7, 1);
	// Read after the two locks and compared as pixels: these two borders only have to stay as they
	// were, whatever colour that is.
	unsigned long green = border_pixel(s, "greenScroll");
	unsigned long locked = border_pixel(s, "lockedScroll");
	// Each round ends with the inks back, which the next button's round relies on.
	for (unsigned button : {1u, 2u, 3u}) {
		press_at(s, "lockedScroll", 7, 120, button);
		EXPECT_EQ(border_levels(s, "redScroll"), BLACK) << button;
		EXPECT_EQ(border_levels(s, "blueScroll"), BLACK) << button;
		EXPECT_EQ(border_pixel(s, "greenScroll"), green) << button;
		EXPECT_EQ(border_pixel(s, "lockedScroll"), locked) << button;
		release(s, button);
		EXPECT_EQ(border_levels(s, "redScroll"), INKS[0]) << button;
		EXPECT_EQ(border_levels(s, "blueScroll"), INKS[2]) << button;
		EXPECT_EQ(border_pixel(s, "greenScroll"), green) << button;
		EXPECT_EQ(border_pixel(s, "lockedScroll"), locked) << button;
	}
}

// ---- in process

Pixel border_of(Widget w)
{
	// Read from the widget's resource, not from the screen, so no events need handling first.
	Pixel p = 0;
	XtVaGetValues(w, XtNborderColor, &p, nullptr);
	return p;
}

// The count is kept apart from the list so that it can be smaller: "none_given" passes "reset"
// with a count of 0 and expects black.
struct Params {
	const char *name;
	std::vector<String> list;
	Cardinal count;
	bool reset;
};

void PrintTo(const Params &p, std::ostream *os)
{
	*os << p.name;
}

// Only the one parameter "reset" resets; a count of zero hides the
// "reset" behind it, which must not be read.
const Params params[] = {
	{"reset", {"reset"}, 1, true},
	{"capitalised", {"Reset"}, 1, false},
	{"two", {"reset", "reset"}, 2, false},
	{"none", {}, 0, false},
	{"none_given", {"reset"}, 0, false},
	{"other", {"press"}, 1, false},
};

struct BorderParams : ::testing::TestWithParam<Params> {};

TEST_P(BorderParams, ResetOnlyForExactlyReset)
{
	using namespace tintwell;
	start_in_process(0, 0, 0);
	// A copy, because GetParam() gives a const reference and border() takes a list it could write
	// to.
	Params p = GetParam();
	for (const Component &c : components) {
		// The border starts from an entry that is neither this component's ink nor INK_BLACK, the
		// two results looked for below.
		Pixel neither = table_entry(MEMORY_BASE + 5).pixel;
		XtVaSetValues(*c.scroll, XtNborderColor, neither, nullptr);
		Cardinal count = p.count;
		border(*c.scroll, nullptr, p.list.data(), &count);
		EXPECT_EQ(border_of(*c.scroll), table_entry(p.reset ? c.ink : INK_BLACK).pixel) << c.name;
		for (const Component &other : components) {
			if (&other == &c)
				continue;
			EXPECT_NE(border_of(*other.scroll), table_entry(INK_BLACK).pixel)
			    << c.name << " changed " << other.name;
		}
		// Puts the ink back, since the later rounds check that this scrollbar is not black.
		XtVaSetValues(*c.scroll, XtNborderColor, table_entry(c.ink).pixel, nullptr);
	}
}

INSTANTIATE_TEST_SUITE_P(Params, BorderParams, ::testing::ValuesIn(params),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BorderInProcess, LockedScrollbarWithNothingLockedChangesNothing)
{
	using namespace tintwell;
	start_in_process(0, 0, 0);
	Pixel before[] = {border_of(redScroll), border_of(greenScroll), border_of(blueScroll),
	                  border_of(lockedScroll)};
	Cardinal none = 0;
	border(lockedScroll, nullptr, nullptr, &none);
	String reset[] = {"reset"};
	Cardinal one = 1;
	border(lockedScroll, nullptr, reset, &one);
	EXPECT_EQ(border_of(redScroll), before[0]);
	EXPECT_EQ(border_of(greenScroll), before[1]);
	EXPECT_EQ(border_of(blueScroll), before[2]);
	EXPECT_EQ(border_of(lockedScroll), before[3]);

	// with green locked, green alone follows the locked scrollbar
	String green[] = {"green"};
	// The same count of one serves both the "green" and the "reset" list.
	lock_toggle(form_child("greenLocked"), nullptr, green, &one);
	border(lockedScroll, nullptr, nullptr, &none);
	EXPECT_EQ(border_of(greenScroll), table_entry(INK_BLACK).pixel);
	EXPECT_EQ(border_of(redScroll), before[0]);
	EXPECT_EQ(border_of(lockedScroll), before[3]);
	border(lockedScroll, nullptr, reset, &one);
	EXPECT_EQ(border_of(greenScroll), table_entry(INK_GREEN).pixel);
}

}  // namespace
