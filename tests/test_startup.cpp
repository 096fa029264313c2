// The colour table, the memory and the application resources as start-up
// leaves them. Read in this process, where every component still has its
// 16 bits; the colormap is read through a second client, which also owns
// the cells handed to the editor as pixel arguments.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/xserver.h"

using namespace tintwell;

namespace {

constexpr char ALL_CHANNELS = DoRed | DoGreen | DoBlue;
constexpr char FALLBACK_LABEL[] =
    "To change the\ncolour of this\nexample text\ntype \"c\" or \"t\"\nin this window.";

using Rgb = std::array<unsigned, 3>;

int store_errors;

int count_store_error(Display *, XErrorEvent *)
{
	store_errors++;
	return 0;
}

Rgb rgb(const XColor &c)
{
	return {c.red, c.green, c.blue};
}

// start_editor opens its observer only after the server exists, too late
// to own cells for the command line; so this fixture starts the server,
// lets its own client allocate, and only then runs start_up.
struct StartUp : ::testing::Test {
	harness::XServer server;
	Display *client = nullptr;
	std::vector<std::string> arguments;
	std::vector<char *> argv_pointers;
	int argc_value = 0;

	void SetUp() override
	{
		server = harness::start_xserver(8);
		client = XOpenDisplay(server.display.c_str());
		ASSERT_NE(client, nullptr);
	}
	void TearDown() override
	{
		if (client)
			XCloseDisplay(client);
		harness::stop_xserver(server.pid);
	}

	Colormap colormap() const { return DefaultColormap(client, DefaultScreen(client)); }

	std::vector<unsigned long> own_cells(int n)
	{
		auto pixels = std::vector<unsigned long>(size_t(n));
		EXPECT_NE(XAllocColorCells(client, colormap(), False, nullptr, 0, pixels.data(), n), 0);
		return pixels;
	}

	void store(unsigned long pixel, unsigned short red, unsigned short green, unsigned short blue)
	{
		XColor c{pixel, red, green, blue, ALL_CHANNELS, 0};
		XStoreColor(client, colormap(), &c);
		XSync(client, False);
	}

	Rgb server_colour(unsigned long pixel) { return rgb(harness::query_colour(client, pixel)); }

	// Every cell that nobody holds: taken one at a time, then given back.
	std::set<unsigned long> free_cells()
	{
		std::vector<unsigned long> cells;
		unsigned long pixel;
		while (XAllocColorCells(client, colormap(), False, nullptr, 0, &pixel, 1))
			cells.push_back(pixel);
		if (!cells.empty())
			XFreeColors(client, colormap(), cells.data(), int(cells.size()), 0);
		XSync(client, False);
		return {cells.begin(), cells.end()};
	}

	// Whether this client may write the cell: the editor's idle cells are
	// writable, the shared cells the toolkit allocates for named colours
	// are not.
	bool writable(unsigned long pixel)
	{
		XColor c = harness::query_colour(client, pixel);
		c.flags = ALL_CHANNELS;
		XSync(client, False);
		store_errors = 0;
		XErrorHandler previous = XSetErrorHandler(count_store_error);
		XStoreColor(client, colormap(), &c);
		XSync(client, False);
		XSetErrorHandler(previous);
		return store_errors == 0;
	}

	// start_up as main calls it; "P0", "P1"... in args stand for pixels[0]...
	void start(const std::vector<std::string> &args, const std::vector<unsigned long> &pixels = {})
	{
		arguments = {"tintwell", "-display", server.display};
		for (const std::string &a : args)
			arguments.push_back(a.size() > 1 && a[0] == 'P'
			                        ? std::to_string(pixels.at(std::stoul(a.substr(1))))
			                        : a);
		for (std::string &a : arguments)
			argv_pointers.push_back(a.data());
		argv_pointers.push_back(nullptr);
		argc_value = int(arguments.size());
		start_up(&argc_value, argv_pointers.data());
		harness::pump();
	}
};

std::set<unsigned long> minus(const std::set<unsigned long> &a, const std::set<unsigned long> &b)
{
	std::set<unsigned long> result;
	std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
	                    std::inserter(result, result.begin()));
	return result;
}

}  // namespace

TEST_F(StartUp, WithoutPixelArgumentsTheMemoryIsBlackUnusedAndInTheEditorsOwnCells)
{
	std::set<unsigned long> before = free_cells();
	start({});
	std::set<unsigned long> taken = minus(before, free_cells());

	EXPECT_EQ(argc_value, 1);
	std::set<unsigned long> editor;
	for (int i = 1; i < COLOUR_ENTRIES; i++)
		editor.insert(table_entry(i).pixel);
	EXPECT_EQ(editor.size(), size_t(ALLOCATED_CELLS)) << "entries 1 to 43 share a pixel";
	for (unsigned long p : editor)
		EXPECT_TRUE(taken.count(p)) << "pixel " << p << " is no cell of the editor's";
	for (unsigned long p : minus(taken, editor))
		EXPECT_FALSE(writable(p)) << "cell " << p << " allocated but given to no entry";

	EXPECT_EQ(harness::current_memory_cell(), 0);
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, table_entry(MEMORY_BASE).pixel);
	for (int k = 0; k < MEMORY_CELLS; k++) {
		SCOPED_TRACE("memory cell " + std::to_string(k));
		EXPECT_FALSE(cell_is_used(k));
		EXPECT_EQ(rgb(table_entry(MEMORY_BASE + k)), (Rgb{0, 0, 0}));
	}
	EXPECT_EQ(rgb(table_entry(CURRENT_COLOUR)), (Rgb{0, 0, 0}));
	// The swatches follow the black current colour once the thumbs are placed.
	EXPECT_EQ(rgb(table_entry(RED_INTENSITY)), (Rgb{0, 0, 0}));
	EXPECT_EQ(rgb(table_entry(GREEN_INTENSITY)), (Rgb{0, 0, 0}));
	EXPECT_EQ(rgb(table_entry(BLUE_INTENSITY)), (Rgb{0, 0, 0}));
	for (Widget w : {redScroll, greenScroll, blueScroll, lockedScroll})
		EXPECT_EQ(harness::thumb_top(w), 1.0f) << XtName(w);
	// nothing is locked: every indicator on the form's background, the
	// locked scrollbar insensitive
	for (const char *indicator : {"redLocked", "greenLocked", "blueLocked"})
		EXPECT_EQ(harness::background_of(harness::form_child(indicator)),
		          harness::background_of(mixingForm)) << indicator;
	EXPECT_FALSE(XtIsSensitive(lockedScroll));

	EXPECT_EQ(rgb(table_entry(INK_BLACK)), (Rgb{0, 0, 0}));
	EXPECT_EQ(rgb(table_entry(INK_RED)), (Rgb{0xffff, 0, 0}));
	EXPECT_EQ(rgb(table_entry(INK_GREEN)), (Rgb{0x4f00, 0xb500, 0x1e00}));
	EXPECT_EQ(rgb(table_entry(INK_BLUE)), (Rgb{0, 0, 0xffff}));

	// The colormap holds the table, as far as 8 significant bits go.
	for (int i = 0; i < COLOUR_ENTRIES; i++) {
		SCOPED_TRACE("entry " + std::to_string(i));
		const XColor &c = table_entry(i);
		EXPECT_EQ(c.flags, ALL_CHANNELS);
		EXPECT_EQ(server_colour(c.pixel),
		          (Rgb{(c.red >> 8) * 0x101u, (c.green >> 8) * 0x101u, (c.blue >> 8) * 0x101u}));
	}
	EXPECT_EQ(server_colour(table_entry(INK_GREEN).pixel), (Rgb{0x4f4f, 0xb5b5, 0x1e1e}));

	// and a step of the locked scrollbar moves no component
	XtCallCallbacks(lockedScroll, XtNscrollProc, (XtPointer) 1);
	EXPECT_EQ(rgb(table_entry(CURRENT_COLOUR)), (Rgb{0, 0, 0})) << "a component starts locked";
}

TEST_F(StartUp, PixelArgumentsFillTheFirstMemoryCellsWithTheirColours)
{
	std::vector<unsigned long> given = own_cells(3);
	store(given[0], 0x1234, 0xabcd, 0x00ff);
	store(given[1], 0xffff, 0x8000, 0x0101);
	store(given[2], 0x0000, 0x4242, 0xfedc);
	std::vector<Rgb> kept;  // what the server keeps of them
	for (unsigned long p : given)
		kept.push_back(server_colour(p));
	std::set<unsigned long> before = free_cells();

	start({"P0", "P1", "P2"}, given);
	std::set<unsigned long> taken = minus(before, free_cells());

	EXPECT_EQ(argc_value, 1);
	std::set<unsigned long> editor;
	for (int i = RED_INTENSITY; i < COLOUR_ENTRIES; i++)
		editor.insert(table_entry(i).pixel);
	int idle = 0;
	for (unsigned long p : minus(taken, editor))
		idle += writable(p);
	EXPECT_EQ(idle, 3) << "all 43 cells stay allocated, 3 of them given to no entry";
	for (int k = 0; k < 3; k++) {
		SCOPED_TRACE("memory cell " + std::to_string(k));
		EXPECT_EQ(table_entry(MEMORY_BASE + k).pixel, given[size_t(k)]);
		EXPECT_TRUE(cell_is_used(k));
		EXPECT_EQ(rgb(table_entry(MEMORY_BASE + k)), kept[size_t(k)]);
		EXPECT_EQ(table_entry(MEMORY_BASE + k).flags, ALL_CHANNELS);
	}
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, given[0]);
	EXPECT_EQ(rgb(table_entry(CURRENT_COLOUR)), (Rgb{0x1212, 0xabab, 0x0000}));
	EXPECT_EQ(rgb(table_entry(RED_INTENSITY)), (Rgb{0x1212, 0, 0}));
	EXPECT_EQ(rgb(table_entry(GREEN_INTENSITY)), (Rgb{0, 0xabab, 0}));
	EXPECT_EQ(rgb(table_entry(BLUE_INTENSITY)), (Rgb{0, 0, 0}));
	EXPECT_EQ(server_colour(given[0]), (Rgb{0x1212, 0xabab, 0x0000}));
	EXPECT_EQ(server_colour(given[1]), kept[1]) << "written back unchanged";
	EXPECT_EQ(server_colour(given[2]), kept[2]) << "written back unchanged";

	std::set<unsigned long> seen(given.begin(), given.end());
	for (int i = RED_INTENSITY; i <= INK_BLUE; i++)
		EXPECT_TRUE(seen.insert(table_entry(i).pixel).second) << "entry " << i;
	for (int k = 3; k < MEMORY_CELLS; k++) {
		SCOPED_TRACE("memory cell " + std::to_string(k));
		const XColor &c = table_entry(MEMORY_BASE + k);
		EXPECT_FALSE(cell_is_used(k));
		EXPECT_EQ(rgb(c), (Rgb{0, 0, 0}));
		EXPECT_TRUE(taken.count(c.pixel)) << "not one of the editor's cells";
		EXPECT_TRUE(seen.insert(c.pixel).second) << "pixel given out twice";
	}
}

TEST_F(StartUp, BeyondThirtySixPixelArgumentsTheRestAreLeftAlone)
{
	std::vector<unsigned long> given = own_cells(40);
	std::vector<std::string> args;
	for (int k = 0; k < 40; k++) {
		store(given[size_t(k)], (unsigned short) (k * 0x0600), 0x8000, (unsigned short) (0xffff - k * 0x0600));
		args.push_back("P" + std::to_string(k));
	}
	std::vector<Rgb> kept;
	for (unsigned long p : given)
		kept.push_back(server_colour(p));

	start(args, given);

	for (int k = 0; k < MEMORY_CELLS; k++) {
		EXPECT_EQ(table_entry(MEMORY_BASE + k).pixel, given[size_t(k)]) << "cell " << k;
		EXPECT_TRUE(cell_is_used(k)) << "cell " << k;
	}
	EXPECT_EQ(argc_value, 5) << "the last four are neither used nor counted off";
	for (size_t k = 0; k < 40; k++)
		EXPECT_EQ(server_colour(given[k]), kept[k]) << "cell " << k;
}

// On a DirectColor screen a pixel puts one index per channel together,
// so another client's cell is a number far past the map's 256 entries.
struct StartUpDirectColor : StartUp {
	void SetUp() override
	{
		server = harness::start_xserver(24, {"-cc", "5"});
		client = XOpenDisplay(server.display.c_str());
		ASSERT_NE(client, nullptr);
		ASSERT_EQ(DefaultVisual(client, DefaultScreen(client))->c_class, DirectColor);
	}
};

TEST_F(StartUpDirectColor, AnotherClientsCellIsTakenWhateverItsNumber)
{
	std::vector<unsigned long> given = own_cells(2);
	ASSERT_GE(given[1], (unsigned long) DefaultVisual(client, DefaultScreen(client))->map_entries);
	store(given[0], 0x4000, 0x8000, 0xc000);
	store(given[1], 0xffff, 0x0000, 0x8000);
	Rgb kept = server_colour(given[1]);

	start({"P0", "P1"}, given);

	EXPECT_EQ(table_entry(MEMORY_BASE).pixel, given[0]);
	EXPECT_EQ(table_entry(MEMORY_BASE + 1).pixel, given[1]);
	EXPECT_TRUE(cell_is_used(0) && cell_is_used(1));
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, given[0]);
	EXPECT_EQ(server_colour(given[1]), kept) << "written back unchanged";
}

// The options and their values are the toolkit's to take; none of them
// may become a pixel, whichever side of the pixel argument it stands.
struct OptionCase {
	const char *name;
	std::vector<std::string> args;  // "P0" is the client's cell
	const char *value;  // the value text of P0's colour, 12 ab 00
	const char *label;  // of mixedColor
};

// Named in test output by its case name, not by its bytes.
void PrintTo(const OptionCase &c, std::ostream *os)
{
	*os << c.name;
}

const OptionCase option_cases[] = {
    {"none", {"P0"}, "#12ab00", FALLBACK_LABEL},
    {"silent", {"-silent", "P0"}, "#12ab00", FALLBACK_LABEL},
    {"text", {"P0", "-text", "200"}, "#12ab00", "200"},
    {"emptyText", {"-text", "", "P0"}, "#12ab00", ""},
    {"format", {"-format", "%d %d %d", "P0"}, "18 171 0", FALLBACK_LABEL},
    {"all", {"-format", "%02X%02X%02X", "P0", "-silent", "-text", "17"}, "12AB00", "17"},
};

struct Options : StartUp, ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, SetTheApplicationResourcesAndNeverReachTheMemory)
{
	const OptionCase &c = GetParam();
	std::vector<unsigned long> given = own_cells(1);
	store(given[0], 0x1212, 0xabab, 0x0000);
	start(c.args, given);

	EXPECT_EQ(argc_value, 1);
	EXPECT_EQ(table_entry(MEMORY_BASE).pixel, given[0]);
	EXPECT_TRUE(cell_is_used(0));
	EXPECT_FALSE(cell_is_used(1)) << "an option or its value became a pixel";

	// silent shows only in the report at the end (test_report.cpp ends the
	// editor with it); the text and the format show at once
	String label = nullptr, value = nullptr;
	XtVaGetValues(mixedColor, XtNlabel, &label, nullptr);
	XtVaGetValues(tripleValue, XtNlabel, &value, nullptr);
	EXPECT_STREQ(label, c.label);
	EXPECT_STREQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(StartUp, Options, ::testing::ValuesIn(option_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartUp, AnAbbreviatedToolkitOptionIsNoPixelArgument)
{
	start({"-geom", "100x80"});
	EXPECT_EQ(argc_value, 1);
	EXPECT_FALSE(cell_is_used(0));
	Dimension width = 0, height = 0;
	XtVaGetValues(toplevel, XtNwidth, &width, XtNheight, &height, nullptr);
	EXPECT_EQ(width, 100);
	EXPECT_EQ(height, 80);
}
