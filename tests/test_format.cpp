// The value format comes from outside and is handed to printf with three
// int arguments. Anything that could read another argument or another
// type must be turned away at start-up, with one warning, and the default
// used in its place, both on screen and in the report.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

struct FormatCase {
	const char *format;
	bool safe;
};

const FormatCase format_cases[] = {
	// what three ints satisfy
	{"#%02x%02x%02x", true},
	{"", true},
	{"no conversions at all", true},
	{"%%", true},
	{"100%% %d", true},
	{"%d%%%d%%%d%%", true},
	{"%%d%%d%%d%%d", true},  // all literal
	{"%d %d %d", true},
	{"%i %o %u", true},
	{"%x %X %c", true},
	{"%-+ #0d", true},
	{"%3d", true},
	{"%999d", true},
	{"%.3x", true},
	{"%.x", true},
	{"%5.2X", true},
	{"%hhx%hd%hhu", true},
	{"rgb(%d, %d, %d)", true},

	// another type, or nothing that printf knows
	{nullptr, false},
	{"%s", false},
	{"#%02x%02x%s", false},
	{"%n", false},
	{"%hhn", false},
	{"%p", false},
	{"%f", false},
	{"%e %g %a", false},
	{"%ld", false},
	{"%lld", false},
	{"%lx", false},
	{"%zu", false},
	{"%jd", false},
	{"%Lf", false},
	{"%hhhd", false},
	{"%hc", false},   // a short char is no conversion C defines
	{"%hhc", false},
	{"%m", false},
	{"%S", false},
	{"%q", false},
	// arguments chosen by the format
	{"%*d", false},
	{"%.*d", false},
	{"%1$d", false},
	{"%2$x%1$x", false},
	// too many
	{"%d%d%d%d", false},
	{"%d %%d %d %d %d", false},
	// cut short
	{"%", false},
	{"abc%", false},
	{"#%02x%02x%02", false},
	{"%5", false},
	{"%.", false},
	{"%-", false},
	// widths past three digits
	{"%1000d", false},
	{"%.1000d", false},
};

TEST(FormatIsSafe, AcceptsOnlyThreeIntConversions)
{
	for (const FormatCase &c : format_cases)
		EXPECT_EQ(tintwell::format_is_safe(c.format), c.safe)
			<< (c.format ? c.format : "(null)");
}

// The length bound that keeps every value text whole in its buffer.
TEST(FormatIsSafe, AcceptsAtMostFormatMaxCharacters)
{
	const std::string conversions = "%#.999x%+.999d%999c";
	std::string longest = std::string(tintwell::FORMAT_MAX - conversions.size(), 'a') + conversions;
	EXPECT_TRUE(tintwell::format_is_safe(longest.c_str()));
	EXPECT_FALSE(tintwell::format_is_safe(("a" + longest).c_str()));
	EXPECT_FALSE(tintwell::format_is_safe(std::string(100000, '%').c_str()));
	EXPECT_TRUE(tintwell::format_is_safe(std::string(tintwell::FORMAT_MAX, '%').c_str()));
}

// What a rejected format is shown as in the warning: printable ASCII,
// one line, bounded.
TEST(ShowFormat, EscapesAndCuts)
{
	const std::string long_text = "%s" + std::string(100 * 1024, 'x');
	const std::string long_escapes(100 * 1024, '\x1b');
	struct Case {
		std::string format;
		const char *shown;
	};
	const Case cases[] = {
		{"#%02x%02x%s", "#%02x%02x%s"},
		{"%d%d%d%d", "%d%d%d%d"},
		{"a\nb\n", "a\\nb\\n"},
		{"\x1b[31m%s\x1b[0m", "\\x1b[31m%s\\x1b[0m"},
		{"tab\tcr\rdel\x7f", "tab\\tcr\\rdel\\x7f"},
		{"caf\xc3\xa9 %s", "caf\\xc3\\xa9 %s"},
		{"say \"%s\" \\n", "say \\\"%s\\\" \\\\n"},  // the shown \\n is no newline
		{std::string(87, 'y'), nullptr},                     // fits exactly
		{long_text, nullptr},
		{long_escapes, nullptr},
	};
	const std::string exact(87, 'y');
	const std::string cut_text = "%s" + std::string(82, 'x') + "...";
	std::string cut_escapes;
	for (int i = 0; i < 21; i++)
		cut_escapes += "\\x1b";  // whole escapes only
	cut_escapes += "...";
	const std::string expected_long[] = {exact, cut_text, cut_escapes};
	int k = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.format.substr(0, 40));
		char shown[tintwell::SHOWN_FORMAT_SIZE];
		memset(shown, '#', sizeof shown);
		tintwell::show_format(c.format.c_str(), shown, sizeof shown);
		ASSERT_NE(memchr(shown, '\0', sizeof shown), nullptr);
		std::string got = shown;
		EXPECT_EQ(got, c.shown ? std::string(c.shown) : expected_long[k++]);
		EXPECT_LT(got.size(), tintwell::SHOWN_FORMAT_SIZE);
		EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }));
	}
	char small[4];
	tintwell::show_format(nullptr, small, sizeof small);
	EXPECT_STREQ(small, "");
	tintwell::show_format("abc", small, sizeof small);
	EXPECT_STREQ(small, "abc");
	tintwell::show_format("abcd", small, sizeof small);
	EXPECT_STREQ(small, "...");
	tintwell::show_format("\n", small, 2);
	EXPECT_STREQ(small, "");  // no room for "...", and no half escape
}

// ---- end to end

// The real editor on cell 0 holding a colour of this client's own cell, so
// that the report at Quit has one line.
struct Editor : SessionTest<> {
	std::string colour;

	void SetUp() override
	{
		ASSERT_NE(open_session(s), nullptr);
		colour = colour_argument(s.d, 0x1234, 0xabcd, 0x5678);
	}

	struct Run {
		std::string value;  // PRIMARY_COLOR as STRING
		int status;
		std::string out, err;
	};

	// Starts the editor, reads the value text, presses Quit.
	Run run(const std::vector<std::string> &options)
	{
		std::vector<std::string> args = options;
		args.push_back(colour);
		Run r{};
		if (launch(s, args)) {
			r.value = convert_selection(s.d, "PRIMARY_COLOR", "STRING").bytes;
			r.status = quit(s);
		} else {
			r.status = wait_exit(s.editor, 2000);
		}
		r.out = s.editor.out;
		r.err = s.editor.err;
		stop(s.editor);
		return r;
	}
};

int lines(const std::string &s)
{
	return int(std::count(s.begin(), s.end(), '\n'));
}

TEST_F(Editor, RejectedFormatFallsBackToTheDefaultWithOneWarning)
{
	// each would read an argument never passed, or write through one
	const std::vector<std::vector<std::string>> cases = {
		{"-format", "%s%s%s"},
		{"-format", "%n"},
		{"-format", "%d%d%d%d"},
		{"-format", "%1$d"},
		{"-format", "#%02x%02x%"},
		{"-xrm", "tintwell.format: %ld %ld %ld"},  // from a resource, not the option
	};
	for (const auto &options : cases) {
		SCOPED_TRACE(options[1]);
		Run r = run(options);
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.value, "#12ab56");
		EXPECT_EQ(r.out, "#12ab56\n");
		EXPECT_EQ(lines(r.err), 1) << r.err;
		std::string rejected = options[0] == "-format" ? options[1] : "%ld %ld %ld";
		EXPECT_NE(r.err.find("\"" + rejected + "\""), std::string::npos) << r.err;
	}
}

// Whatever is wrong with the format, the warning is one line of at most
// 200 bytes that shows it escaped, and says what a format must be.
TEST_F(Editor, WarningIsOneBoundedLine)
{
	const std::string long_format = "%s" + std::string(100 * 1024, 'x');
	struct Case {
		const char *name;
		std::string format;
		std::string shown;
	};
	const Case cases[] = {
		{"newline", "#%02x\n%02x%s\n", "#%02x\\n%02x%s\\n"},
		{"ESC", "\x1b]0;title\x07%s", "\\x1b]0;title\\x07%s"},
		{"100 kB", long_format, "%s" + std::string(82, 'x') + "..."},
		{"too long for its conversions", std::string(2000, 'a') + "%d", std::string(84, 'a') + "..."},
		{"non-ASCII", "\xc2\xa7%s\xff", "\\xc2\\xa7%s\\xff"},
		{"four conversions", "%d %d %d %d", "%d %d %d %d"},
		{"%s", "%s", "%s"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Run r = run({"-format", c.format});
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.value, "#12ab56");
		EXPECT_EQ(r.err, "tintwell: format \"" + c.shown + "\" is not a format of at most three "
		                 "int conversions and 1024 characters, using \"#%02x%02x%02x\"\n");
		EXPECT_LE(r.err.size(), 200u);
		EXPECT_EQ(lines(r.err), 1);
	}
}

TEST_F(Editor, AcceptedFormatIsUsedWithoutWarning)
{
	Run r = run({"-format", "%d/%d/%d"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.value, "18/171/86");
	EXPECT_EQ(r.out, "18/171/86\n");
	EXPECT_EQ(r.err, "");

	Run plain = run({});
	EXPECT_EQ(plain.value, "#12ab56");
	EXPECT_EQ(plain.err, "");
}

}  // namespace
