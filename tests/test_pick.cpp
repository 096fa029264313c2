// Picking memory cells: a used cell is loaded through its high bytes, an
// unused one receives the colour being edited, and the colour being
// edited always lives in the current cell's pixel. Also the text colour
// keys of the swatch.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/keysym.h>

#include <cstring>
#include <set>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/session.h"

using namespace tintwell;
using harness::Components;
using harness::Levels;
using harness::Mark;

namespace {

// The low byte of each component differs from its high byte, so a colour that went through its
// high bytes can be told from one kept whole.
constexpr Components A{0x12ab, 0x80ff, 0xfe01};
// A as a load leaves it, each high byte repeated in the low one: 0x12ab gives 0x12 * 257 = 0x1212.
constexpr Components A_LOADED{0x1212, 0x8080, 0xfefe};
constexpr Components B{0x3456, 0x789a, 0xbcde};

// Calls the action procedure directly, with no event or parameters, so the widget alone tells
// which cell is meant. The editor must have been started, or there are no widgets to pass.
void pick(int k)
{
	pick_memory(memory_widgets[k], nullptr, nullptr, nullptr);
}

// The mark is looked for in the form's window around the cell. In these tests Solid goes with a
// current used cell, Dashed with a current unused one, and Absent with a cell that is not current.
Mark mark(int k)
{
	harness::pump();
	return harness::mark_around(harness::observer(), XtWindow(mixingForm),
	                           XtWindow(memory_widgets[k]));
}

// Asks for the levels behind the cell's pixel instead of trusting the table's components. Levels
// are eight bits each, so 0x12ab and 0x1212 both read as 0x12.
Levels cell_levels(int k)
{
	harness::pump();
	return harness::levels(harness::observer(), table_entry(MEMORY_BASE + k).pixel);
}

Pixel pixel_resource(Widget w, const char *name)
{
	// Xt writes nothing for a resource the widget does not have, so p starts at a known value. Its
	// type must be Pixel, since Xt copies as many bytes as the resource has.
	Pixel p = 0;
	XtVaGetValues(w, name, &p, nullptr);
	return p;
}

// Turns the three thumb positions back into a colour. A thumb's top is 1 at no intensity and 0 at
// full, so red 0x12 sits at 1 - 18/255, about 0.93, and comes back as 0x1212.
Components thumbs()
{
	return {unsigned(component_from_top(harness::thumb_top(redScroll))),
	        unsigned(component_from_top(harness::thumb_top(greenScroll))),
	        unsigned(component_from_top(harness::thumb_top(blueScroll)))};
}

// ---- in process

TEST(Pick, AUsedCellIsLoadedThroughItsHighBytes)
{
	harness::start_editor();
	// Editing is what makes a cell used, so each colour is set while its own cell is current: A in
	// cell 0, then B in cell 1.
	harness::edit_colour(A);
	pick(1);
	harness::edit_colour(B);
	ASSERT_TRUE(cell_is_used(0));
	ASSERT_TRUE(cell_is_used(1));
	ASSERT_EQ(mark(1), Mark::Solid);

	pick(0);

	EXPECT_EQ(harness::current_memory_cell(), 0);
	EXPECT_EQ(harness::table_colour(CURRENT_COLOUR), A_LOADED);
	// Each intensity entry carries one component of the loaded colour and zero for the other two.
	EXPECT_EQ(harness::table_colour(RED_INTENSITY), (Components{A_LOADED[0], 0, 0}));
	EXPECT_EQ(harness::table_colour(GREEN_INTENSITY), (Components{0, A_LOADED[1], 0}));
	EXPECT_EQ(harness::table_colour(BLUE_INTENSITY), (Components{0, 0, A_LOADED[2]}));
	EXPECT_EQ(harness::thumb_top(redScroll), (float) (1.0 - 0x12 / 255.0));
	EXPECT_EQ(thumbs(), A_LOADED);
	// one store of the first four entries, one of the cell left
	EXPECT_EQ(harness::calls.stores, 1);
	EXPECT_EQ(harness::calls.store_entries, 4);
	EXPECT_EQ(harness::calls.store_first, &table_entry(0));
	EXPECT_EQ(harness::calls.single_stores, 1);
	// The single store goes to the cell being left, whose own entry still holds B with its low
	// bytes.
	EXPECT_EQ(harness::calls.single_last.pixel, table_entry(MEMORY_BASE + 1).pixel);
	EXPECT_EQ(harness::table_colour(MEMORY_BASE + 1), B);
	EXPECT_EQ(harness::calls.owns, 1);
	// the HSV thumbs follow the loaded colour
	HSV loaded = rgb_to_hsv({(unsigned short) A_LOADED[0], (unsigned short) A_LOADED[1],
	                         (unsigned short) A_LOADED[2]});
	// Exact float comparison holds only because the expected value comes from the same rgb_to_hsv
	// and the same subtraction.
	EXPECT_EQ(harness::thumb_top(hueScroll), 1.0f - loaded.hue);
	EXPECT_EQ(harness::thumb_top(satScroll), 1.0f - loaded.saturation);
	EXPECT_EQ(harness::thumb_top(valScroll), 1.0f - loaded.value);

	// The current colour has no pixel of its own: its entry and the swatch's background both take
	// over the picked cell's.
	Pixel pixel = table_entry(MEMORY_BASE).pixel;
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, pixel);
	EXPECT_EQ(pixel_resource(mixedColor, XtNbackground), pixel);
	// The levels of A and A_LOADED are equal, so the load does not show in the cell.
	EXPECT_EQ(cell_levels(0), harness::levels_of(A));
	EXPECT_EQ(cell_levels(1), harness::levels_of(B));
	EXPECT_EQ(harness::read_pixel(harness::observer(), XtWindow(mixedColor), 2, 2), pixel);
	EXPECT_EQ(harness::value_text_in_process(), "#1280fe");
	EXPECT_EQ(mark(0), Mark::Solid);
	EXPECT_EQ(mark(1), Mark::Absent);
}

TEST(Pick, AnUnusedCellReceivesTheColourAndStaysUnused)
{
	harness::start_editor();
	harness::edit_colour(A);
	Components tops_before = thumbs();
	std::string text = harness::value_text_in_process();
	// Cleared after the edit, so that the counts below are those of the pick alone.
	harness::calls = {};

	pick(7);

	EXPECT_EQ(harness::current_memory_cell(), 7);
	EXPECT_FALSE(cell_is_used(7));
	EXPECT_EQ(harness::calls.stores, 0);
	EXPECT_EQ(harness::calls.single_stores, 2);  // the cell left, then this one
	EXPECT_EQ(harness::calls.single_last.pixel, table_entry(MEMORY_BASE + 7).pixel);
	EXPECT_EQ(harness::calls.owns, 0);
	// The colour is carried over whole, low bytes included, where a used cell's would come back as
	// A_LOADED.
	EXPECT_EQ(harness::table_colour(MEMORY_BASE + 7), A);
	EXPECT_EQ(harness::table_colour(MEMORY_BASE), A);
	EXPECT_EQ(harness::table_colour(CURRENT_COLOUR), A);
	EXPECT_EQ(thumbs(), tops_before);
	Pixel pixel = table_entry(MEMORY_BASE + 7).pixel;
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, pixel);
	EXPECT_EQ(pixel_resource(mixedColor, XtNbackground), pixel);
	EXPECT_EQ(cell_levels(7), harness::levels_of(A));
	EXPECT_EQ(cell_levels(0), harness::levels_of(A));
	EXPECT_EQ(harness::value_text_in_process(), text);
	EXPECT_EQ(mark(7), Mark::Dashed);
	EXPECT_EQ(mark(0), Mark::Absent);

	// the first change while it is current makes it used; the cell left
	// keeps its colour
	harness::edit_colour(B);
	EXPECT_TRUE(cell_is_used(7));
	EXPECT_EQ(mark(7), Mark::Solid);
	EXPECT_EQ(cell_levels(7), harness::levels_of(B));
	EXPECT_EQ(cell_levels(0), harness::levels_of(A));
}

TEST(Pick, TheCurrentUsedCellAgainLosesItsLowBytes)
{
	harness::start_editor();
	harness::edit_colour({0x12ab, 0x3456, 0xffff});

	pick(0);

	EXPECT_EQ(harness::current_memory_cell(), 0);
	// Only the current colour is reduced to its high bytes; the cell's own entry keeps 0x12ab. In
	// the last component 0xffff repeats its high byte already and stays as it was.
	EXPECT_EQ(harness::table_colour(MEMORY_BASE), (Components{0x12ab, 0x3456, 0xffff}));
	EXPECT_EQ(harness::table_colour(CURRENT_COLOUR), (Components{0x1212, 0x3434, 0xffff}));
	// The cell left and the cell picked are the same here, yet both the single store and the store
	// of the first entries take place.
	EXPECT_EQ(harness::calls.single_stores, 1);
	EXPECT_EQ(harness::calls.stores, 1);
	EXPECT_EQ(cell_levels(0), (Levels{0x12, 0x34, 0xff}));
	EXPECT_EQ(mark(0), Mark::Solid);
	EXPECT_EQ(harness::value_text_in_process(), "#1234ff");
}

TEST(Pick, TheCurrentUnusedCellAgainChangesNothingVisible)
{
	harness::start_editor();
	// Sets the colour without making the cell used, which edit_colour would do.
	harness::set_colour_quietly({0x12ab, 0x3456, 0x789a});
	std::string text = harness::value_text_in_process();
	harness::calls = {};

	pick(0);

	EXPECT_EQ(harness::current_memory_cell(), 0);
	EXPECT_FALSE(cell_is_used(0));
	EXPECT_EQ(harness::table_colour(CURRENT_COLOUR), (Components{0x12ab, 0x3456, 0x789a}));
	EXPECT_EQ(harness::table_colour(MEMORY_BASE), (Components{0x12ab, 0x3456, 0x789a}));
	EXPECT_EQ(harness::calls.stores, 0);
	EXPECT_EQ(harness::calls.owns, 0);
	EXPECT_EQ(cell_levels(0), (Levels{0x12, 0x34, 0x78}));
	EXPECT_EQ(mark(0), Mark::Dashed);
	EXPECT_EQ(harness::value_text_in_process(), text);
}

TEST(Pick, FromAWidgetThatIsNoMemoryCellSendsNothing)
{
	harness::start_editor();
	harness::edit_colour(A);
	pick(4);
	// Work still pending from the pick is finished first, so that it cannot count against the
	// calls below.
	harness::pump();
	harness::calls = {};
	std::vector<XColor> before = harness::whole_table();
	// The serial number Xlib will give its next request; if it has not moved, nothing was sent on
	// this connection.
	unsigned long next = NextRequest(display);

	for (Widget w : {mixedColor, redScroll, mixingForm, toplevel,
	                 XtNameToWidget(mixingForm, "quit"), tripleValue})
		pick_memory(w, nullptr, nullptr, nullptr);

	// Checked before mark(), whose pump may itself send requests.
	EXPECT_EQ(NextRequest(display), next);
	EXPECT_TRUE(harness::same_table(before, harness::whole_table()));
	EXPECT_EQ(harness::current_memory_cell(), 4);
	EXPECT_EQ(harness::calls.stores + harness::calls.single_stores + harness::calls.owns, 0);
	EXPECT_EQ(mark(4), Mark::Dashed);
}

// Through any run of picks and edits the swatch and the table follow the
// current cell, and no memory cell changes its pixel or loses its use.
TEST(Pick, TheColourBeingEditedAlwaysLivesInTheCurrentCell)
{
	harness::start_editor();
	Pixel pixels[MEMORY_CELLS];
	for (int k = 0; k < MEMORY_CELLS; ++k)
		pixels[k] = table_entry(MEMORY_BASE + k).pixel;
	// With two cells on one pixel, the comparisons below could not tell which cell the swatch
	// follows.
	ASSERT_EQ(std::set<Pixel>(pixels, pixels + MEMORY_CELLS).size(), size_t(MEMORY_CELLS));

	// One pick, followed by an edit where edit is set. The run returns to cells 3, 35 and 0 after
	// they were edited, so it covers loading as well as carrying a colour along.
	struct Step {
		int cell;
		bool edit;
	} steps[] = {{3, false}, {3, true}, {14, false}, {0, true},  {35, true},
	             {12, false}, {3, false}, {35, false}, {0, false}, {24, true}};
	bool used[MEMORY_CELLS] = {};
	// Rises with each edit, so the four edits set red to 0x2020, 0x3030, 0x4040 and 0x5050, and
	// none repeats an earlier colour.
	unsigned level = 0x20;
	for (const Step &step : steps) {
		SCOPED_TRACE(testing::Message() << "cell " << step.cell);
		pick(step.cell);
		if (step.edit) {
			harness::edit_colour({level * 257, 0x4000, 0x8000});
			level += 0x10;
		}
		// Use is never taken back: cell 3 is edited in the second step and must still be used when
		// picked again without an edit.
		used[step.cell] = used[step.cell] || step.edit;
		EXPECT_EQ(harness::current_memory_cell(), step.cell);
		EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, pixels[step.cell]);
		EXPECT_EQ(pixel_resource(mixedColor, XtNbackground), pixels[step.cell]);
		harness::pump();
		// Compared with the table's current colour, which is right both for a loaded colour and
		// for one carried along.
		EXPECT_EQ(harness::levels(harness::observer(), pixels[step.cell]),
		          harness::levels_of(harness::table_colour(CURRENT_COLOUR)));
		// Every cell is checked after every step, so a pick that disturbs a cell other than the
		// two involved is caught at that step.
		for (int k = 0; k < MEMORY_CELLS; ++k) {
			EXPECT_EQ(table_entry(MEMORY_BASE + k).pixel, pixels[k]);
			EXPECT_EQ(pixel_resource(memory_widgets[k], XtNbackground), pixels[k]);
			EXPECT_EQ(cell_is_used(k), used[k]) << "cell " << k;
		}
	}
}

TEST(ChangeTextColour, GivesTheTextTheCurrentCellsPixel)
{
	harness::start_editor();
	pick(9);
	change_text_colour(tripleValue, nullptr, nullptr, nullptr);
	EXPECT_EQ(pixel_resource(mixedColor, XtNforeground), table_entry(MEMORY_BASE + 9).pixel);
	pick(2);
	// The text keeps the pixel of the cell that was current at the key, while the background moves
	// on to cell 2.
	EXPECT_EQ(pixel_resource(mixedColor, XtNforeground), table_entry(MEMORY_BASE + 9).pixel);
}

// ---- end to end

TEST(PickByPointer, ClickingCellsMovesTheEditing)
{
	harness::Session s = harness::start_session({{0x4000, 0x8000, 0xc000}});
	Window cell0 = s.child("colorMemory", 0), cell1 = s.child("colorMemory", 1);
	ASSERT_EQ(harness::mark_around(s.d, s.form, cell0), Mark::Solid);

	harness::click_in(s, "colorMemory", 1, 5, 5, 1);
	unsigned long p1 = harness::read_pixel(s.d, cell1, 5, 5);
	// With read-only colours a pixel follows from its colour, so two cells of the same colour may
	// share one; only writable cells must differ.
	if (harness::writable_visual(s.d)) {
		EXPECT_NE(p1, s.cells[0]);  // a cell of its own, holding the colour taken along
	}
	EXPECT_EQ(harness::shown_pixel(s), p1);
	EXPECT_EQ(harness::levels(s.d, p1), (Levels{0x40, 0x80, 0xc0}));
	EXPECT_EQ(harness::mark_around(s.d, s.form, cell1), Mark::Dashed);
	EXPECT_EQ(harness::mark_around(s.d, s.form, cell0), Mark::Absent);
	EXPECT_EQ(harness::value_text(s), "#4080c0");

	// This click raises red by one level, 0x40 to 0x41, which makes cell 1 used and leaves cell 0
	// alone.
	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	EXPECT_EQ(harness::levels(s.d, harness::cell_pixel(s, 1)), (Levels{0x41, 0x80, 0xc0}));
	EXPECT_EQ(harness::levels(s.d, harness::cell_pixel(s, 0)), (Levels{0x40, 0x80, 0xc0}));
	EXPECT_EQ(harness::mark_around(s.d, s.form, cell1), Mark::Solid);

	harness::click_in(s, "colorMemory", 0, 5, 5, 1);
	EXPECT_EQ(harness::shown_pixel(s), harness::cell_pixel(s, 0));
	EXPECT_EQ(harness::value_text(s), "#4080c0");
	EXPECT_EQ(harness::mark_around(s.d, s.form, cell0), Mark::Solid);
	EXPECT_EQ(harness::mark_around(s.d, s.form, cell1), Mark::Absent);

	EXPECT_EQ(harness::quit(s), 0);
	// Both cells are used by now, so each gives a line, in the order of the cells and not of the
	// last pick.
	EXPECT_EQ(s.editor.out, "#4080c0\n#4180c0\n");
	harness::end_session(s);
}

TEST(PickByPointer, KeysCAndTGiveTheExampleTextTheCurrentCellsColour)
{
	harness::Session s = harness::start_session({{0x4000, 0x8000, 0xc000}});
	Window swatch = s.child("mixedColor");
	ASSERT_GE(harness::swatch_pixels(s).size(), 2u);  // white text on the colour

	harness::move_pointer(s.d, swatch, 20, 20);
	harness::tap_key(s.d, XK_c);
	harness::settle(s);
	const unsigned long first = harness::cell_pixel(s, 0);
	// Text and background now share one pixel, so the swatch shows a single value.
	EXPECT_EQ(harness::swatch_pixels(s), std::set<unsigned long>{first});

	// picked away, the text keeps the first cell's colour, on the new cell
	harness::click_in(s, "colorMemory", 3, 5, 5, 1);
	// Button 3 lowers red by one level, to 0x3f. Without a change of colour the two cells could
	// have the same pixel on a display of fixed colours, and the set of two below would shrink to
	// one.
	harness::click_in(s, "redScroll", 0, 7, 120, 3);
	unsigned long p3 = harness::read_pixel(s.d, s.child("colorMemory", 3), 5, 5);
	EXPECT_EQ(harness::cell_pixel(s, 0), first);
	EXPECT_EQ(harness::swatch_pixels(s), (std::set<unsigned long>{first, p3}));
	EXPECT_EQ(harness::levels(s.d, first), (Levels{0x40, 0x80, 0xc0}));
	EXPECT_EQ(harness::levels(s.d, p3), (Levels{0x3f, 0x80, 0xc0}));

	harness::move_pointer(s.d, swatch, 20, 20);
	// The t key does what c did, now with cell 3 current, so the swatch is down to one pixel
	// again.
	harness::tap_key(s.d, XK_t);
	harness::settle(s);
	EXPECT_EQ(harness::swatch_pixels(s), std::set<unsigned long>{p3});
	harness::end_session(s);
}

}  // namespace
