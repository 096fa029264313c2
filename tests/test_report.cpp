// Quit and the colour report, read from the real program's standard output
// and exit status.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "harness/session.h"

using harness::Components;
using harness::Levels;

namespace {

// Two cells of the test's own; an 8-bit server keeps the high bytes.
const std::vector<Components> TWO_CELLS = {{0xffff, 0x0000, 0x8000}, {0x1000, 0x2000, 0x3000}};

TEST(Report, CommandLineCellsAreReportedByTheFormat)
{
	struct Case {
		std::vector<std::string> args;
		std::vector<Components> cells;
		const char *report;
	} cases[] = {
	    {{}, TWO_CELLS, "#ff0080\n#102030\n"},
	    {{"-format", "%d,%d,%d"}, TWO_CELLS, "255,0,128\n16,32,48\n"},
	    {{"-format", "rgb:%02x/%02x/%02x"}, TWO_CELLS, "rgb:ff/00/80\nrgb:10/20/30\n"},
	    {{"-format", "red %3d green %3d blue %3d"}, {{0x0500, 0xa000, 0xff00}},
	     "red   5 green 160 blue 255\n"},
	    {{"-silent"}, TWO_CELLS, ""},
	    {{"-xrm", "Tintwell.silent: on"}, TWO_CELLS, ""},
	    {{}, {}, ""},
	    {{"-silent"}, {}, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "args " << testing::PrintToString(c.args) << ", "
		                                << c.cells.size() << " cells");
		harness::Session s = harness::start_session(c.cells, c.args);
		EXPECT_EQ(harness::quit(s), 0);
		EXPECT_EQ(s.editor.out, c.report);
		harness::end_session(s);
	}
}

TEST(Report, AnEditedCellWithSilentWritesNothing)
{
	harness::Session s = harness::start_session({}, {"-silent"});
	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	ASSERT_EQ(harness::value_text(s), "#010000");
	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "");
	harness::end_session(s);
}

// Lines come in cell order whatever the order of editing; the current cell
// is reported with the colour being edited at that moment; a cell only
// picked, never changed, is not reported.
TEST(Report, UsedCellsInCellOrderWithTheCurrentColourSaved)
{
	harness::Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
	harness::click_in(s, "colorMemory", 20, 5, 5, 1);
	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	harness::click_in(s, "colorMemory", 13, 5, 5, 1);
	harness::click_in(s, "greenScroll", 0, 7, 120, 1);
	harness::click_in(s, "colorMemory", 5, 5, 5, 1);
	harness::click_in(s, "colorMemory", 20, 5, 5, 1);
	harness::click_in(s, "blueScroll", 0, 7, 120, 3);
	harness::click_in(s, "blueScroll", 0, 7, 120, 3);
	ASSERT_EQ(harness::value_text(s), "#11202e");

	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "#102030\n#112130\n#11202e\n");
	harness::end_session(s);
}

TEST(Report, UntouchedCurrentCellIsNotReportedOnceEmptyPicked)
{
	harness::Session s = harness::start_session({});
	harness::click_in(s, "colorMemory", 30, 5, 5, 1);
	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "");
	harness::end_session(s);
}

// The editor writes straight into another client's cell while both run,
// reports what it wrote, and leaves it there when it ends.
TEST(Report, AnotherClientsCellIsRetunedLiveAndReported)
{
	if (harness::suite_depth() != 8)
		GTEST_SKIP() << "no other client's cells to retune on TrueColor";
	harness::Session s = harness::start_session({{0x2000, 0x4000, 0x6000}, {0x0000, 0xff00, 0x0000}});
	unsigned long pixel = s.cells[0];
	Window own = XCreateSimpleWindow(s.d, DefaultRootWindow(s.d), 700, 600, 40, 40, 0, 0, pixel);
	XMapWindow(s.d, own);
	XSync(s.d, False);

	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	harness::click_in(s, "blueScroll", 0, 7, 120, 3);
	EXPECT_EQ(harness::levels(s.d, pixel), (Levels{0x22, 0x40, 0x5f}));
	EXPECT_EQ(harness::read_pixel(s.d, own, 10, 10), pixel);
	EXPECT_EQ(harness::levels(s.d, s.cells[1]), (Levels{0x00, 0xff, 0x00}));

	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "#22405f\n#00ff00\n");
	EXPECT_EQ(harness::levels(s.d, pixel), (Levels{0x22, 0x40, 0x5f}));
	harness::end_session(s);
}

}  // namespace
