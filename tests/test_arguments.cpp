// Colours as arguments: each fills the next memory cell, shows on screen
// and comes back in the report in order, mixed with pixel values where the
// display has writable cells, alike on PseudoColor and TrueColor.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

struct Arguments : SessionTest<::testing::TestWithParam<int>> {
	void SetUp() override { ASSERT_NE(open_session(s, GetParam()), nullptr); }

	// Starts the editor on args, checks that memory cell k shows line k of
	// the report it should give, quits at once and returns the report;
	// the editor must say err on standard error and nothing else.
	std::string report_of(const std::vector<std::string> &args, const std::string &expected,
	                      const std::string &err = "")
	{
		SCOPED_TRACE(args.empty() ? "" : args.front());
		bool shown = launch(s, args);
		EXPECT_TRUE(shown) << s.editor.err;
		if (!shown) {
			stop(s.editor);
			return "(no window)";
		}
		size_t at = 0;
		for (int k = 0; at < expected.size(); k++) {
			unsigned r, g, b;
			EXPECT_EQ(std::sscanf(expected.c_str() + at, "#%2x%2x%2x", &r, &g, &b), 3);
			EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, k), int(r), int(g), int(b))) << "cell " << k;
			at = expected.find('\n', at) + 1;
		}
		EXPECT_EQ(quit(s), 0);
		EXPECT_EQ(s.editor.err, err);
		stop(s.editor);
		return s.editor.out;
	}
};

TEST_P(Arguments, ColoursComeBackInOrder)
{
	struct Case {
		std::vector<std::string> args;
		std::string report;
	} const cases[] = {
	    {{"#123456", "rgb:ff/00/80", "navy"}, "#123456\n#ff0080\n#000080\n"},
	    // the hex widths keep the most significant bits; rgb: scales
	    {{"#abc", "#aabbcc", "#aaabbbccc", "#aaaabbbbcccc", "rgb:a/b/c", "rgb:aaa/bb/c"},
	     "#a0b0c0\n#aabbcc\n#aabbcc\n#aabbcc\n#aabbcc\n#aabbcc\n"},
	    {{"rgbi:1/0/1", "NavajoWhite"}, "#ff00ff\n#ffdead\n"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(report_of(c.args, c.report), c.report);
	EXPECT_EQ(report_of({"-format", "%d,%d,%d", "#010203"}, ""), "1,2,3\n");
}

// The rest are ignored, but never silently: a palette longer than the
// memory would otherwise come back shorter without a word.
TEST_P(Arguments, AtMostThirtySixFillTheMemory)
{
	std::vector<std::string> args;
	std::string report;
	for (int k = 0; k < 40; k++) {
		char spec[8];
		std::snprintf(spec, sizeof spec, "#%02x%02x%02x", k, 255 - k, 7 * k % 256);
		args.push_back(spec);
		if (k < 36)
			report += std::string(spec) + "\n";
	}
	EXPECT_EQ(report_of(args, report, "tintwell: ignoring 4 arguments past the 36th\n"), report);
	args.resize(37);
	EXPECT_EQ(report_of(args, report, "tintwell: ignoring 1 argument past the 36th\n"), report);
	args.pop_back();
	EXPECT_EQ(report_of(args, report), report);
}

// Where cells are writable, pixels and colours mix, each taking the next
// cell; the lent cells keep their colours, read back from the server.
TEST_P(Arguments, PixelsAndColoursMix)
{
	if (GetParam() != 8)
		GTEST_SKIP() << "pixel arguments need writable cells";
	unsigned long a = lend_cell(s.d, 0x1111, 0x2222, 0x3333);
	unsigned long b = lend_cell(s.d, 0xfefe, 0x0101, 0x8080);
	EXPECT_EQ(report_of({"#abcdef", std::to_string(a), "navy", std::to_string(b)},
	                    "#abcdef\n#112233\n#000080\n#fe0180\n"),
	          "#abcdef\n#112233\n#000080\n#fe0180\n");
	XColor after = query_colour(s.d, a);
	EXPECT_EQ(after.red >> 8, 0x11);
}

INSTANTIATE_TEST_SUITE_P(Depths, Arguments, ::testing::Values(8, 24),
                         [](const ::testing::TestParamInfo<int> &info) {
	                         return "depth" + std::to_string(info.param);
                         });

}  // namespace
