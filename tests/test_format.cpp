// The value format comes from outside and is handed to printf with three
// int arguments. Anything that could read another argument or another
// type must be turned away at start-up, with one warning, and the default
// used in its place, both on screen and in the report.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/session.h"
#include "harness/xserver.h"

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

// ---- end to end

// The real editor on cell 0 holding a colour of this client's own cell, so
// that the report at Quit has one line.
struct Editor : ::testing::Test {
	XServer server;
	Display *d = nullptr;
	std::string colour;

	void SetUp() override
	{
		server = start_xserver(suite_depth());
		d = XOpenDisplay(server.display.c_str());
		ASSERT_NE(d, nullptr);
		colour = colour_argument(d, 0x1234, 0xabcd, 0x5678);
	}
	void TearDown() override
	{
		if (d)
			XCloseDisplay(d);
		stop_xserver(server.pid);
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
		Child editor = spawn_tintwell(server.display, args);
		Run r{};
		Window shell = find_window(d, "tintwell", "Tintwell");
		if (shell == None) {
			r.status = wait_exit(editor, 2000);
			r.out = editor.out;
			r.err = editor.err;
			stop(editor);
			return r;
		}
		wait_idle(d);
		r.value = convert_selection(d, "PRIMARY_COLOR", "STRING").bytes;
		Window quit = form_child(d, shell, "quit");
		click(d, quit, 5, 5);
		r.status = wait_exit(editor);
		r.out = editor.out;
		r.err = editor.err;
		stop(editor);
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
