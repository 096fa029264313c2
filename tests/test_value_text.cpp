// The value text in tripleValue and the selections that offer it, with the
// editor running in this process: the text and the toggle's state are
// read from the widgets, the selections from a second client.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Toggle.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/inprocess.h"

using namespace harness;

namespace {

std::string label()
{
	String text = nullptr;
	XtVaGetValues(tintwell::tripleValue, XtNlabel, &text, nullptr);
	return text ? text : "(null)";
}

bool toggle_state()
{
	Boolean state = False;
	XtVaGetValues(tintwell::tripleValue, XtNstate, &state, nullptr);
	return state;
}

SelectionReply ask(const char *selection, const char *target)
{
	return convert_selection(observer(), selection, target, 5000, pump);
}

Window owner(const char *selection)
{
	return selection_owner(observer(), selection);
}

Window triple_window()
{
	return XtWindow(tintwell::tripleValue);
}

void set_current(unsigned red, unsigned green, unsigned blue)
{
	const unsigned levels[3] = {red, green, blue};
	for (int i = 0; i < 3; i++)
		tintwell::set_current_component(i, (unsigned short) levels[i]);
	tintwell::update_triple(tintwell::tripleValue, nullptr, nullptr, nullptr);
	pump();
}

void click_toggle()
{
	click(observer(), triple_window(), 20, 5);
	pump();
}

// A button-2 press and release in redScroll: a colour change through the
// scrollbar's own actions, at the time of a new event.
void drag_red(int y = 100)
{
	Window red = XtWindow(tintwell::redScroll);
	move_pointer(observer(), red, 7, y);
	press_button(observer(), 2);
	release_button(observer(), 2);
	pump();
}

float top_of(Widget scrollbar)
{
	float top = -1;
	XtVaGetValues(scrollbar, XtNtopOfThumb, &top, nullptr);
	return top;
}

TEST(ValueText, HighBytesByTheDefaultFormat)
{
	start_editor();
	EXPECT_EQ(label(), "#000000");  // the fallback "#ffffff" is replaced at once

	struct Case {
		unsigned red, green, blue;
		const char *text;
	};
	const Case cases[] = {
		{0xffff, 0x8000, 0x00ff, "#ff8000"},
		{0xff00, 0x80ff, 0x0000, "#ff8000"},  // only the low bytes differ
		{0x1234, 0xabcd, 0xfedc, "#12abfe"},
		{0xffff, 0xffff, 0xffff, "#ffffff"},
		{0x00ff, 0x00ff, 0x00ff, "#000000"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		set_current(c.red, c.green, c.blue);
		EXPECT_EQ(label(), c.text);
		SelectionReply r = ask("PRIMARY_COLOR", "STRING");
		ASSERT_TRUE(r.answered);
		ASSERT_FALSE(r.refused);
		EXPECT_EQ(r.type, XA_STRING);
		EXPECT_EQ(r.format, 8);
		EXPECT_EQ(r.bytes, c.text);  // no NUL counted
	}
}

// A new value text is on the screen as soon as the change is made,
// before the editor reads any event: not one round trip later, on the
// Expose of the toolkit's own clearing, which is then let go. An Expose
// made after that drawing is still drawn.
int triple_exposes;
XtExposeProc toggle_expose;

void counting_expose(Widget w, XEvent *event, Region region)
{
	if (w == tintwell::tripleValue)
		triple_exposes++;
	toggle_expose(w, event, region);
}

TEST(ValueText, IsDrawnAtOnceAndItsOwnExposeLetGo)
{
	start_editor();
	pump();
	WidgetClass cls = XtClass(tintwell::tripleValue);
	toggle_expose = cls->core_class.expose;
	cls->core_class.expose = counting_expose;
	Window w = triple_window();
	XWindowAttributes a;
	ASSERT_TRUE(XGetWindowAttributes(observer(), w, &a));
	auto shown = [&] { return read_pixels(observer(), w, 0, 0, a.width, a.height); };
	std::vector<unsigned long> before = shown();

	const unsigned short levels[3] = {0xffff, 0x8000, 0x00ff};
	for (int i = 0; i < 3; i++)
		tintwell::set_current_component(i, levels[i]);
	tintwell::update_triple(tintwell::tripleValue, nullptr, nullptr, nullptr);
	XSync(tintwell::display, False);  // done by the server; no event read
	EXPECT_EQ(triple_exposes, 1);
	std::vector<unsigned long> drawn = shown();
	EXPECT_NE(drawn, before) << "the new text waits for an Expose";

	pump();  // the clearing's Expose, made before the drawing
	EXPECT_EQ(triple_exposes, 1);
	EXPECT_EQ(shown(), drawn);

	XClearArea(tintwell::display, w, 0, 0, 0, 0, True);
	pump();
	EXPECT_EQ(triple_exposes, 2) << "an exposure after the drawing was dropped";
	EXPECT_EQ(shown(), drawn);
	cls->core_class.expose = toggle_expose;
}

// The first value text replaces the fallback label even when it is
// empty: black through %c%c%c is three NULs, all left out.
TEST(ValueText, AnEmptyFirstTextStillReplacesTheFallback)
{
	start_editor({"-xrm", "*format: %c%c%c"});
	EXPECT_EQ(label(), "");
}

// The value text is the whole formatted value, as long as the format
// makes it: no nine-character cut.
TEST(ValueText, LongFormatIsShownWhole)
{
	start_editor({"-format", "%d %d %d"});
	set_current(0xffff, 0xffff, 0xffff);
	EXPECT_EQ(label(), "255 255 255");
	EXPECT_EQ(ask("PRIMARY_COLOR", "STRING").bytes, "255 255 255");
	set_current(0, 0x0a00, 0x6400);
	EXPECT_EQ(label(), "0 10 100");
}

// About the longest text an accepted format makes: FORMAT_MAX characters,
// three of the widest conversions among them. It is shown and pasted
// whole, and the buffer behind it is not overrun (the sanitizer build
// would stop).
TEST(ValueText, LongestFormatIsShownWhole)
{
	const std::string widest = "%#.999x%#.999x%#.999x";
	const std::string format = std::string(tintwell::FORMAT_MAX - widest.size(), '.') + widest;
	start_editor({"-format", format});
	// accepted: black is shown by it, each zero in 999 digits
	ASSERT_EQ(label(), std::string(tintwell::FORMAT_MAX - widest.size(), '.') +
	                       std::string(3 * 999, '0'));
	set_current(0xffff, 0x0100, 0xffff);
	std::string digits(996, '0');
	std::string expected = std::string(tintwell::FORMAT_MAX - widest.size(), '.') +
	                       "0x" + digits + "0ff" + "0x" + digits + "001" + "0x" + digits + "0ff";
	EXPECT_EQ(label(), expected);
	EXPECT_EQ(ask("PRIMARY_COLOR", "STRING").bytes, expected);
}

TEST(ValueText, HsvThumbsFollowTheColour)
{
	start_editor();
	struct Case {
		unsigned red, green, blue;
		float hue_top, sat_top, val_top;
	};
	// the top of an HSV scrollbar stands for 1, its bottom for 0
	const Case cases[] = {
		{0xffff, 0, 0, 1.0f, 0.0f, 0.0f},
		{0, 0xffff, 0, 1.0f - 1.0f / 3, 0.0f, 0.0f},
		{0, 0, 0xffff, 1.0f - 2.0f / 3, 0.0f, 0.0f},
		{0x8080, 0x8080, 0x8080, 1.0f, 1.0f, 1.0f - 0x8080 / 65535.0f},
		{0xffff, 0x8000, 0x8000, 1.0f, 1.0f - 0x7fff / 65535.0f, 0.0f},
		{0, 0, 0, 1.0f, 1.0f, 1.0f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << c.red << " " << c.green << " " << c.blue);
		set_current(c.red, c.green, c.blue);
		EXPECT_NEAR(top_of(tintwell::hueScroll), c.hue_top, 1e-6);
		EXPECT_NEAR(top_of(tintwell::satScroll), c.sat_top, 1e-6);
		EXPECT_NEAR(top_of(tintwell::valScroll), c.val_top, 1e-6);
		// the thumbs are placed from the colour's exact HSV, in single precision
		tintwell::HSV hsv = tintwell::rgb_to_hsv(
		    {(unsigned short) c.red, (unsigned short) c.green, (unsigned short) c.blue});
		EXPECT_EQ(top_of(tintwell::hueScroll), 1.0f - hsv.hue);
		EXPECT_EQ(top_of(tintwell::satScroll), 1.0f - hsv.saturation);
		EXPECT_EQ(top_of(tintwell::valScroll), 1.0f - hsv.value);
	}
}

TEST(Selections, TextTargetsCarryTheShownText)
{
	start_editor();
	set_current(0xffff, 0x8000, 0x00ff);
	struct Case {
		const char *target;
		Atom type;
	};
	Display *d = observer();
	const Case cases[] = {
		{"STRING", XA_STRING},
		{"UTF8_STRING", XInternAtom(d, "UTF8_STRING", False)},
		{"TEXT", XA_STRING},
	};
	click_toggle();  // so that PRIMARY answers too
	for (const char *selection : {"PRIMARY_COLOR", "PRIMARY"})
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(selection) + " " + c.target);
			SelectionReply r = ask(selection, c.target);
			ASSERT_TRUE(r.answered);
			ASSERT_FALSE(r.refused);
			EXPECT_EQ(r.type, c.type);
			EXPECT_EQ(r.format, 8);
			EXPECT_EQ(r.bytes, "#ff8000");
		}
}

TEST(Selections, TargetsListsTheTextTargets)
{
	start_editor();
	std::vector<std::string> first;
	for (const char *selection : {"PRIMARY_COLOR", "PRIMARY_COLOR"}) {
		SelectionReply r = ask(selection, "TARGETS");
		ASSERT_TRUE(r.answered);
		ASSERT_FALSE(r.refused);
		EXPECT_EQ(r.type, XA_ATOM);
		EXPECT_EQ(r.format, 32);
		std::vector<std::string> names = atom_names(observer(), r);
		for (const char *target : {"STRING", "UTF8_STRING", "TEXT", "CLASS", "TARGETS", "MULTIPLE"})
			EXPECT_EQ(std::count(names.begin(), names.end(), target), 1) << target;
		// a second request gets the same list, not one grown by the first
		if (first.empty())
			first = names;
		else
			EXPECT_EQ(names, first);
	}
}

// A standard target other than TARGETS comes through the same copy.
TEST(Selections, StandardTargetIsAnswered)
{
	start_editor();
	SelectionReply r = ask("PRIMARY_COLOR", "CLASS");
	ASSERT_TRUE(r.answered);
	ASSERT_FALSE(r.refused);
	EXPECT_EQ(r.format, 8);
	EXPECT_EQ(r.bytes, std::string("tintwell\0Tintwell\0", 18));
}

#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the process holds on the heap now.
size_t heap_in_use()
{
#ifdef __SANITIZE_ADDRESS__
	return __sanitizer_get_current_allocated_bytes();
#else
	return mallinfo2().uordblks;
#endif
}

// The standard conversion allocates each answer; none of it may stay
// behind once the answer is sent.
TEST(Selections, StandardAnswersKeepNothingOnTheHeap)
{
	start_editor();
	auto answer_all = [] {
		for (const char *target : {"TARGETS", "CLASS", "NAME", "STRING"})
			ASSERT_FALSE(ask("PRIMARY_COLOR", target).refused) << target;
	};
	for (int i = 0; i < 20; i++)
		answer_all();  // the toolkit's and the library's own storage settles
	size_t before = heap_in_use();
	for (int i = 0; i < 200; i++)
		answer_all();
	// a TARGETS list alone is over 80 bytes: 200 kept would be 16k
	EXPECT_LT(heap_in_use(), before + 4096);
}

TEST(Selections, UnknownTargetIsRefused)
{
	start_editor();
	for (const char *target : {"PIXMAP", "TINTWELL_NO_SUCH_TARGET", "INTEGER"}) {
		SelectionReply r = ask("PRIMARY_COLOR", target);
		EXPECT_TRUE(r.answered) << target;
		EXPECT_TRUE(r.refused) << target;
	}
}

TEST(Selections, ToggleTakesAndGivesUpBoth)
{
	start_editor();
	EXPECT_EQ(owner("PRIMARY_COLOR"), triple_window());
	EXPECT_EQ(owner("PRIMARY"), None);
	EXPECT_FALSE(toggle_state());

	drag_red();  // a colour change does not take PRIMARY
	EXPECT_EQ(owner("PRIMARY"), None);

	click_toggle();
	EXPECT_TRUE(toggle_state());
	EXPECT_EQ(owner("PRIMARY_COLOR"), triple_window());
	EXPECT_EQ(owner("PRIMARY"), triple_window());
	EXPECT_EQ(ask("PRIMARY", "STRING").bytes, label());

	drag_red(150);  // taking PRIMARY_COLOR again loses nothing
	EXPECT_TRUE(toggle_state());
	EXPECT_EQ(owner("PRIMARY_COLOR"), triple_window());
	EXPECT_EQ(owner("PRIMARY"), triple_window());
	EXPECT_EQ(ask("PRIMARY", "STRING").bytes, label());

	click_toggle();
	EXPECT_FALSE(toggle_state());
	EXPECT_EQ(owner("PRIMARY_COLOR"), None);
	EXPECT_EQ(owner("PRIMARY"), None);

	std::string before = label();
	drag_red(50);
	EXPECT_EQ(owner("PRIMARY_COLOR"), triple_window());
	EXPECT_EQ(owner("PRIMARY"), None);
	EXPECT_FALSE(toggle_state());
	EXPECT_NE(label(), before);
	EXPECT_EQ(ask("PRIMARY_COLOR", "STRING").bytes, label());
}

TEST(Selections, AnotherClientTakingPrimaryTurnsTheToggleOff)
{
	start_editor();
	click_toggle();
	ASSERT_TRUE(toggle_state());
	ASSERT_NE(own_selection(observer(), "PRIMARY"), None);
	pump();
	EXPECT_FALSE(toggle_state());
	EXPECT_EQ(owner("PRIMARY_COLOR"), triple_window());
	EXPECT_EQ(ask("PRIMARY_COLOR", "STRING").bytes, "#000000");
}

TEST(Selections, AnotherClientTakingPrimaryColorLeavesPrimary)
{
	start_editor();
	click_toggle();
	ASSERT_TRUE(toggle_state());
	ASSERT_NE(own_selection(observer(), "PRIMARY_COLOR"), None);
	pump();
	EXPECT_FALSE(toggle_state());
	EXPECT_EQ(owner("PRIMARY"), triple_window());

	drag_red();  // and the next change takes PRIMARY_COLOR back
	EXPECT_EQ(owner("PRIMARY_COLOR"), triple_window());
}

}  // namespace
