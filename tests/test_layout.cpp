// The widget tree: what start-up creates, in which order, with what the
// fallback lines give it, and how another client sees it laid out.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Toggle.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "app/widgets.h"
#include "harness/client.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace tintwell;

namespace {

constexpr char FALLBACK_LABEL[] =
    "To change the\ncolour of this\nexample text\ntype \"c\" or \"t\"\nin this window.";

// mixingForm's children before the memory cells, in creation order: the
// program's own table, whose names the other tests find windows by
const FormChild *const form_children = FORM_CHILDREN;
constexpr int NAMED = NAMED_CHILDREN;

// Placement and size as the fallback lines give them; 4 is the Form's
// default distance, -1 a size the font decides.
struct Placed {
	const char *name;
	// These name other rows of the table. A null pointer means the distance is counted from the
	// form's own edge.
	const char *from_horiz, *from_vert;
	int horiz_distance, vert_distance;
	int width, height, border;
};

// A neighbour's border counts on both sides. redLocked starts at x 5 and ends at 5 + 15 + 2 = 22,
// so greenLocked, 6 further on, starts at 28.
const Placed placements[] = {
    {"redLocked", nullptr, nullptr, 5, 4, 15, 15, 1},
    {"greenLocked", "redLocked", nullptr, 6, 4, 15, 15, 1},
    {"blueLocked", "greenLocked", nullptr, 6, 4, 15, 15, 1},
    {"title", "blueLocked", nullptr, 4, 6, 187, 15, 0},
    {"redScroll", nullptr, "redLocked", 4, 4, 15, 255, 2},
    {"greenScroll", "redScroll", "greenLocked", 4, 4, 15, 255, 2},
    {"blueScroll", "greenScroll", "blueLocked", 4, 4, 15, 255, 2},
    {"lockedScroll", "blueScroll", "title", 4, 4, 15, 255, 2},
    {"mixedColor", "lockedScroll", "title", 4, 4, 162, 148, 1},
    {"redIntensity", "lockedScroll", "mixedColor", 4, 4, 50, 50, 1},
    {"greenIntensity", "redIntensity", "mixedColor", 4, 4, 50, 50, 1},
    {"blueIntensity", "greenIntensity", "mixedColor", 4, 4, 50, 50, 1},
    {"tripleValue", "lockedScroll", "redIntensity", 4, 4, 162, -1, 1},
    {"quit", "lockedScroll", "tripleValue", 4, 4, 162, -1, 1},
    {"hueLabel", "title", nullptr, 6, 4, 15, 15, 1},
    {"satLabel", "hueLabel", nullptr, 6, 4, 15, 15, 1},
    {"valLabel", "satLabel", nullptr, 6, 4, 15, 15, 1},
    {"hueScroll", "mixedColor", "hueLabel", 4, 4, 15, 255, 2},
    {"satScroll", "hueScroll", "satLabel", 4, 4, 15, 255, 2},
    {"valScroll", "satScroll", "valLabel", 4, 4, 15, 255, 2},
};

Widget named(const char *name)
{
	// The table holds the address of each widget variable, so the handle is read at the time of
	// the call and is only useful once the editor has started. An unknown name gives nullptr.
	for (int i = 0; i < NAMED; i++)
		if (!strcmp(form_children[i].name, name))
			return *form_children[i].handle;
	return nullptr;
}

std::string label_of(Widget w)
{
	// The string obtained here belongs to the widget and must not be freed; the return value is a
	// copy. "(null)" keeps a missing label apart from the empty one the lock indicators are
	// expected to have.
	String label = nullptr;
	XtVaGetValues(w, XtNlabel, &label, nullptr);
	return label ? label : "(null)";
}

using Rgb = std::array<unsigned, 3>;

Rgb server_colour(Pixel pixel)
{
	// A pixel is only an index or bit pattern, so tests that care about the visible colour ask the
	// server what it stands for, over the observer's connection.
	XColor c = harness::query_colour(harness::observer(), pixel);
	return {c.red, c.green, c.blue};
}

}  // namespace

TEST(WidgetTree, NamesClassesParentsAndCreationOrder)
{
	harness::start_editor();
	EXPECT_STREQ(XtName(toplevel), "tintwell");
	EXPECT_EQ(XtClass(toplevel), applicationShellWidgetClass);
	const char *name = nullptr, *cls = nullptr;
	XtGetApplicationNameAndClass(XtDisplay(toplevel), &name, &cls);
	EXPECT_STREQ(name, "tintwell");
	EXPECT_STREQ(cls, "Tintwell");

	ASSERT_NE(mixingForm, nullptr);
	EXPECT_STREQ(XtName(mixingForm), "mixingForm");
	EXPECT_EQ(XtClass(mixingForm), formWidgetClass);
	EXPECT_EQ(XtParent(mixingForm), toplevel);
	EXPECT_TRUE(XtIsManaged(mixingForm));

	// XtNchildren hands out the form's own array, not a copy, so it must not be freed or changed.
	WidgetList children = nullptr;
	Cardinal count = 0;
	XtVaGetValues(mixingForm, XtNchildren, &children, XtNnumChildren, &count, nullptr);
	// This has to be an assertion that ends the test: the loops below index the array up to this
	// count.
	ASSERT_EQ(count, Cardinal(NAMED + MEMORY_CELLS));
	for (int i = 0; i < NAMED; i++) {
		const FormChild &n = form_children[i];
		SCOPED_TRACE(n.name);
		EXPECT_STREQ(XtName(children[i]), n.name);
		EXPECT_EQ(XtClass(children[i]), *n.cls);
		EXPECT_EQ(children[i], *n.handle);
		EXPECT_TRUE(XtIsManaged(children[i]));
	}
	for (int k = 0; k < MEMORY_CELLS; k++) {
		Widget cell = children[NAMED + k];
		EXPECT_STREQ(XtName(cell), "colorMemory") << "cell " << k;
		EXPECT_EQ(XtClass(cell), widgetClass) << "cell " << k;
		EXPECT_EQ(cell, memory_widgets[k]) << "cell " << k;
	}
}

TEST(WidgetTree, SizesTextsAndColoursFromTheFallbackLines)
{
	harness::start_editor();
	for (const Placed &p : placements) {
		SCOPED_TRACE(p.name);
		Widget w = named(p.name);
		// XtVaGetValues writes as many bytes as the resource has, so each variable needs the
		// resource's exact type: Dimension for sizes and borders, int for distances. A wrong type
		// would corrupt neighbouring memory or leave part of the value unset.
		Dimension width = 0, height = 0, border = 0;
		int horiz = -1, vert = -1;
		Widget from_horiz = nullptr, from_vert = nullptr;
		XtVaGetValues(w, XtNwidth, &width, XtNheight, &height, XtNborderWidth, &border,
		              XtNhorizDistance, &horiz, XtNvertDistance, &vert, XtNfromHoriz,
		              &from_horiz, XtNfromVert, &from_vert, nullptr);
		EXPECT_EQ(width, p.width);
		// Rows with height -1 take their height from the font, which differs between machines, so
		// only their other values are compared.
		if (p.height >= 0) {
			EXPECT_EQ(height, p.height);
		}
		EXPECT_EQ(border, p.border);
		EXPECT_EQ(horiz, p.horiz_distance);
		EXPECT_EQ(vert, p.vert_distance);
		EXPECT_EQ(from_horiz, p.from_horiz ? named(p.from_horiz) : nullptr);
		EXPECT_EQ(from_vert, p.from_vert ? named(p.from_vert) : nullptr);
	}

	const struct {
		const char *widget;
		const char *label;
	} labels[] = {
	    {"redLocked", ""}, {"greenLocked", ""}, {"blueLocked", ""}, {"title", "TintWell v1.2"},
	    {"hueLabel", "H"}, {"satLabel", "S"},   {"valLabel", "V"},  {"quit", "Quit"},
	    {"mixedColor", FALLBACK_LABEL},         {"tripleValue", "#000000"},
	};
	for (const auto &l : labels)
		EXPECT_EQ(label_of(named(l.widget)), l.label) << l.widget;

	const struct {
		const char *widget;
		Rgb foreground, border;
	} inks[] = {
	    {"redScroll", {0xffff, 0, 0}, {0xffff, 0, 0}},
	    {"greenScroll", {0x4f4f, 0xb5b5, 0x1e1e}, {0x4f4f, 0xb5b5, 0x1e1e}},
	    {"blueScroll", {0, 0, 0xffff}, {0, 0, 0xffff}},
	    {"lockedScroll", {0, 0, 0}, {0, 0, 0}},
	    {"title", {0, 0, 0}, {0, 0, 0}},
	};
	for (const auto &i : inks) {
		Pixel foreground = 0, border = 0;
		XtVaGetValues(named(i.widget), XtNforeground, &foreground, XtNborderColor, &border,
		              nullptr);
		EXPECT_EQ(server_colour(foreground), i.foreground) << i.widget;
		EXPECT_EQ(server_colour(border), i.border) << i.widget;
	}
	Pixel form_background = 0;
	XtVaGetValues(mixingForm, XtNbackground, &form_background, nullptr);
	EXPECT_EQ(server_colour(form_background), (Rgb{0xffff, 0xffff, 0xffff}));
	// No component is locked at start-up, so the locked scrollbar has nothing to move and must be
	// insensitive.
	EXPECT_FALSE(XtIsSensitive(lockedScroll));

	// backgrounds given at creation: the editor's own cells
	const struct {
		Widget *widget;
		int entry;
	} swatches[] = {{&mixedColor, CURRENT_COLOUR},
	                {&redIntensity, RED_INTENSITY},
	                {&greenIntensity, GREEN_INTENSITY},
	                {&blueIntensity, BLUE_INTENSITY}};
	for (const auto &s : swatches) {
		Pixel background = 0;
		XtVaGetValues(*s.widget, XtNbackground, &background, nullptr);
		// Pixels are compared here, not colours: a swatch has to sit on the very colour cell its
		// table entry names, and another cell that happened to hold the same colour would not do.
		EXPECT_EQ(background, table_entry(s.entry).pixel) << XtName(*s.widget);
	}
	Pixel text = 0;
	XtVaGetValues(mixedColor, XtNforeground, &text, nullptr);
	EXPECT_EQ(server_colour(text), (Rgb{0xffff, 0xffff, 0xffff}));
}

// At the fallback sizes the seven scrollbars end lowest, below quit; the
// grid hangs under the first of them, clear of them all.
TEST(WidgetTree, TheMemoryGridHangsUnderTheScrollbarsInThreeRowsOfTwelve)
{
	harness::start_editor();
	// y is the outer corner of the border and height leaves the border out, so it is added twice.
	// redScroll starts at 4 + 15 + 2 + 4 = 25 and ends at 25 + 255 + 4 = 284.
	auto bottom = [](Widget w) {
		Position y = 0;
		Dimension height = 0, border = 0;
		XtVaGetValues(w, XtNy, &y, XtNheight, &height, XtNborderWidth, &border, nullptr);
		return y + height + 2 * border;
	};
	EXPECT_GT(bottom(redScroll), bottom(named("quit")));
	for (int i = 0; i < NAMED; i++)
		EXPECT_LE(bottom(*form_children[i].handle), bottom(redScroll)) << form_children[i].name;
	const int top = bottom(redScroll) + 4;
	for (int k = 0; k < MEMORY_CELLS; k++) {
		SCOPED_TRACE("cell " + std::to_string(k));
		Widget cell = memory_widgets[k];
		Widget from_horiz = nullptr, from_vert = nullptr;
		Dimension width = 0, height = 0, border = 0;
		Position x = 0, y = 0;
		Pixel background = 0;
		XtVaGetValues(cell, XtNfromHoriz, &from_horiz, XtNfromVert, &from_vert, XtNwidth, &width,
		              XtNheight, &height, XtNborderWidth, &border, XtNx, &x, XtNy, &y,
		              XtNbackground, &background, nullptr);
		int row = k / CELLS_PER_ROW, column = k % CELLS_PER_ROW;
		// The first cell of a row has no left neighbour and is placed from the form's edge.
		EXPECT_EQ(from_horiz, column ? memory_widgets[k - 1] : nullptr);
		// Later rows hang under the last cell of the row above: with twelve cells to a row, cells
		// 12 to 23 all name cell 11. The first row hangs under redScroll.
		EXPECT_EQ(from_vert, row ? memory_widgets[row * CELLS_PER_ROW - 1] : redScroll);
		EXPECT_EQ(width, 22);
		EXPECT_EQ(height, 22);
		EXPECT_EQ(border, 1);
		// The pitch of 28 is 22 for the cell, 2 for its borders and 4 for the gap, so cell 11
		// starts at 4 + 11 * 28 = 312.
		EXPECT_EQ(x, 4 + column * 28);
		EXPECT_EQ(y, top + row * 28);
		EXPECT_EQ(background, table_entry(MEMORY_BASE + k).pixel);
	}
}

// Fallback translations are bound to the editor's actions: a press of the
// right button in the right place runs them.
TEST(WidgetTree, TheTranslationsReachTheEditorsActions)
{
	harness::start_editor();
	Display *d = harness::observer();
	auto cell_window = [](int k) { return XtWindow(memory_widgets[k]); };

	// The click comes from a second connection while the editor runs in this same process, so
	// nothing reacts until pump() has run. The same holds for each input below.
	harness::click(d, cell_window(7), 11, 11, 3);
	harness::pump();
	EXPECT_EQ(harness::current_memory_cell(), 0) << "button 3 picks nothing";
	harness::click(d, cell_window(5), 11, 11, 1);
	harness::pump();
	EXPECT_EQ(harness::current_memory_cell(), 5);
	// Equal pixels show that picking a cell makes the edited colour use the cell itself, not a
	// copy of its components.
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, table_entry(MEMORY_BASE + 5).pixel);

	harness::click(d, XtWindow(named("greenLocked")), 7, 7, 1);
	harness::pump();
	auto background = [](const char *name) {
		Pixel p = 0;
		XtVaGetValues(named(name), XtNbackground, &p, nullptr);
		return p;
	};
	EXPECT_EQ(background("greenLocked"), table_entry(INK_GREEN).pixel)
	    << "green alone is locked";
	Pixel form = 0;
	XtVaGetValues(mixingForm, XtNbackground, &form, nullptr);
	// An unlocked indicator blends into the form, so these two must still have its background
	// after the click on green.
	EXPECT_EQ(background("redLocked"), form);
	EXPECT_EQ(background("blueLocked"), form);
	EXPECT_TRUE(XtIsSensitive(lockedScroll));

	// With no explicit focus, a key goes to the window under the pointer, so the pointer must be
	// inside mixedColor before the key is tapped.
	harness::move_pointer(d, XtWindow(mixedColor), 80, 140);
	harness::tap_key(d, XK_c);
	harness::pump();
	Pixel text = 0;
	XtVaGetValues(mixedColor, XtNforeground, &text, nullptr);
	EXPECT_EQ(text, table_entry(MEMORY_BASE + 5).pixel);

	// button 2 moves the thumb to the pointer at once: near the top, red
	// is near full
	harness::move_pointer(d, XtWindow(redScroll), 7, 3);
	harness::press_button(d, 2);
	harness::pump();
	harness::release_button(d, 2);
	harness::pump();
	// Row 3 of 255 leaves red at about 1 - 3/255 = 0.988 of its range, or roughly 0xfd00,
	// comfortably above this limit.
	EXPECT_GT(table_entry(CURRENT_COLOUR).red, 0xf000);
	// The edit has to be charged to cell 5, which was picked above, not to the cell that was
	// current at start-up.
	EXPECT_TRUE(cell_is_used(5));
}

// Xt realizes a composite's children last first, and each new window
// goes on top of its siblings: XQueryTree, bottom to top, thus lists the
// form's windows in the reverse of the widgets' creation order.
TEST(WidgetTree, QueryTreeListsTheFormsWindowsInReverseCreationOrder)
{
	harness::start_editor();
	Window root = 0, parent = 0, *windows = nullptr;
	unsigned count = 0;
	ASSERT_TRUE(XQueryTree(harness::observer(), XtWindow(mixingForm), &root, &parent, &windows,
	                       &count));
	// Xlib allocates the list, so it is copied before XFree releases it.
	std::vector<Window> stacked(windows, windows + count);
	XFree(windows);
	std::vector<Window> created;
	for (int i = 0; i < NAMED; i++)
		created.push_back(XtWindow(*form_children[i].handle));
	// The cells are appended after the named children because that is their creation order;
	// swapping the loops would break the comparison after the reversal.
	for (Widget cell : memory_widgets)
		created.push_back(XtWindow(cell));
	std::reverse(created.begin(), created.end());
	EXPECT_EQ(stacked, created);
}

// Another client finds the window by its class and sees every child where
// its constraints put it.
TEST(Layout, AnotherClientSeesTheFormAsItsConstraintsPlaceIt)
{
	// This test runs the program as a separate process on a server of its own, so all it can use
	// is what the X protocol shows to any client.
	harness::XServer server = harness::start_xserver(harness::suite_depth());
	Display *d = XOpenDisplay(server.display.c_str());
	ASSERT_NE(d, nullptr);
	const std::string given_arg = harness::colour_argument(d, 0x1000, 0x2000, 0x3000);
	harness::Child editor = harness::spawn_tintwell(server.display, {given_arg});
	Window shell = harness::find_window(d, "tintwell", "Tintwell");
	ASSERT_NE(shell, 0u) << editor.err;
	std::vector<Window> children = harness::form_children(d, shell);
	// The boxes below are looked up by position in this list, so a wrong count must end the test
	// before any index is used.
	ASSERT_EQ(children.size(), size_t(harness::FORM_CHILD_COUNT));

	auto box = [&](const char *name, int cell = 0) {
		return harness::window_box(d, children[size_t(harness::form_index(name, cell))]);
	};
	auto right = [](const harness::Box &b) { return b.x + b.width + 2 * b.border; };
	auto bottom = [](const harness::Box &b) { return b.y + b.height + 2 * b.border; };
	for (const Placed &p : placements) {
		SCOPED_TRACE(p.name);
		harness::Box b = box(p.name);
		// Positions are worked out from the neighbour's box as the server reports it. For
		// greenScroll that is 4 + 15 + 4 = 23 for the right edge of redScroll, plus 4, giving 27.
		EXPECT_EQ(b.x, (p.from_horiz ? right(box(p.from_horiz)) : 0) + p.horiz_distance);
		EXPECT_EQ(b.y, (p.from_vert ? bottom(box(p.from_vert)) : 0) + p.vert_distance);
		EXPECT_EQ(b.width, p.width);
		if (p.height >= 0) {
			EXPECT_EQ(b.height, p.height);
		}
		EXPECT_EQ(b.border, p.border);
	}
	// the grid hangs under whichever other child ends lowest
	int lowest = 0;
	// The maximum is taken over every placed child, including those whose height depends on the
	// font, and only then compared with redScroll.
	for (const Placed &p : placements)
		lowest = std::max(lowest, bottom(box(p.name)));
	EXPECT_EQ(lowest, bottom(box("redScroll")));
	for (int k = 0; k < MEMORY_CELLS; k++) {
		SCOPED_TRACE("cell " + std::to_string(k));
		harness::Box b = box("colorMemory", k);
		int column = k % CELLS_PER_ROW;
		// The integer division finds the row's first cell, and one less is the last cell of the
		// row above: k = 30 gives 30 / 12 * 12 - 1 = 23.
		int above = k < CELLS_PER_ROW
		                ? lowest
		                : bottom(box("colorMemory", k / CELLS_PER_ROW * CELLS_PER_ROW - 1));
		EXPECT_EQ(b.x, column ? right(box("colorMemory", k - 1)) + 4 : 4);
		EXPECT_EQ(b.y, above + 4);
		EXPECT_EQ(b.width, 22);
		EXPECT_EQ(b.height, 22);
		EXPECT_EQ(b.border, 1);
	}

	// The given colour is memory cell 0 and the colour being edited.
	unsigned long given =
	    harness::read_pixel(d, harness::form_child(d, shell, "colorMemory", 0), 11, 11);
	EXPECT_TRUE(harness::shows_levels(d, given, 0x10, 0x20, 0x30));
	// An argument without a leading '#' is the number of a colour cell, and the editor must then
	// show that very pixel instead of one that merely looks the same.
	if (given_arg[0] != '#') {
		EXPECT_EQ(std::to_string(given), given_arg);  // the lent cell itself
	}
	// The point (2, 2) is in the corner of the swatch, away from the example text, so it reads the
	// background.
	EXPECT_EQ(harness::read_pixel(d, harness::form_child(d, shell, "mixedColor"), 2, 2), given);

	// The order matters: the editor goes first, then this connection, and the server last. Xlib
	// ends the whole process when it finds a connection broken, so the display must be closed
	// while the server still runs.
	harness::stop(editor);
	XCloseDisplay(d);
	harness::stop_xserver(server.pid);
}

// Whatever heights the user's resources give the scrollbars and the
// colour swatch, the memory grid and the mark around each of its cells
// (3 pixels out from the cell's border) lie clear of every other child,
// hang just under the lowest of them, and fit in the form.
TEST(Layout, TheMemoryGridClearsTheOtherChildrenAtAnySizes)
{
	struct Case {
		const char *name;
		std::vector<std::string> args;
		const char *lowest;  // the child the grid hangs under
	};
	// The two cases with a tall swatch push quit below the scrollbars. With height 320 the swatch
	// alone ends at 25 + 320 + 2 = 347, past the scrollbars' 284; with scrollbars of 100, they end
	// at 129 and a swatch of 200 at 227.
	const Case cases[] = {
	    {"fallback sizes", {}, "redScroll"},
	    {"taller scrollbars", {"-xrm", "*Scrollbar.height: 400"}, "redScroll"},
	    {"shorter swatch", {"-xrm", "*mixedColor.height: 60"}, "redScroll"},
	    {"taller swatch", {"-xrm", "*mixedColor.height: 320"}, "quit"},
	    {"short scrollbars, tall swatch",
	     {"-xrm", "*Scrollbar.height: 100", "-xrm", "*mixedColor.height: 200"},
	     "quit"},
	};
	constexpr int MARK = 3;
	auto bottom = [](const harness::Box &b) { return b.y + b.height + 2 * b.border; };
	auto right = [](const harness::Box &b) { return b.x + b.width + 2 * b.border; };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		harness::Session s = harness::start_session({{0x4000, 0x8000, 0xc000}}, c.args);
		std::vector<harness::Box> others, cells;
		// Indices below COLOR_MEMORY are the children other than the cells.
		for (int i = 0; i < harness::COLOR_MEMORY; i++)
			others.push_back(harness::window_box(s.d, s.children[size_t(i)]));
		for (int k = 0; k < MEMORY_CELLS; k++)
			cells.push_back(harness::window_box(s.d, s.child("colorMemory", k)));
		harness::Box form = harness::window_box(s.d, s.form);

		int lowest = 0;
		for (const harness::Box &o : others)
			lowest = std::max(lowest, bottom(o));
		// This confirms that the sizes really make the intended child the lowest; otherwise a case
		// could pass without testing the situation it was written for.
		EXPECT_EQ(lowest, bottom(harness::window_box(s.d, s.child(c.lowest))));
		for (int k = 0; k < MEMORY_CELLS; k++) {
			SCOPED_TRACE("cell " + std::to_string(k));
			const harness::Box &b = cells[size_t(k)];
			// Only the first row hangs directly under the lowest child; later rows hang under
			// other cells.
			if (k < CELLS_PER_ROW) {
				EXPECT_EQ(b.y, lowest + 4);
			}
			for (int i = 0; i < harness::COLOR_MEMORY; i++) {
				const harness::Box &o = others[size_t(i)];
				// Two boxes are apart if one lies wholly beyond the other on at least one side.
				// right() and bottom() give the first pixel past the border, so touching is
				// allowed. Under the lowest child the gap of 4 less the mark of 3 leaves one pixel
				// free.
				bool apart = b.x - MARK >= right(o) || right(b) + MARK <= o.x ||
				             b.y - MARK >= bottom(o) || bottom(b) + MARK <= o.y;
				EXPECT_TRUE(apart) << "the cell or its mark covers " << harness::FORM_CHILDREN[i];
			}
			// The form's height leaves out its own border, and a child's y counts from inside that
			// border, so the two compare directly. The mark needs its 3 pixels here too.
			EXPECT_LE(bottom(b) + MARK, form.height) << "the form cuts the cell off";
		}
		harness::end_session(s);
	}
}
