// The ways start-up fails: the editor says why in one line on standard
// error, exits with status 1, and has created no window by then.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

struct Fatal : ServerTest<> {
	void start(int depth, const std::vector<std::string> &server_args = {})
	{
		ASSERT_NO_FATAL_FAILURE(start_server(depth, server_args));
		// Every window made on the server shows up as a CreateNotify here.
		XSelectInput(client, DefaultRootWindow(client), SubstructureNotifyMask);
		XSync(client, False);
	}

	Colormap colormap() const { return DefaultColormap(client, DefaultScreen(client)); }

	// Runs the editor to its end and checks how it ended.
	void expect_failure(const std::vector<std::string> &args, const std::string &message)
	{
		SCOPED_TRACE("arguments: " + join(args));
		Child editor = spawn_tintwell(server.display, args);
		EXPECT_EQ(wait_exit(editor), 1);
		EXPECT_EQ(editor.err, "Error: " + message + "\n");
		EXPECT_EQ(editor.out, "");
		XSync(client, False);
		XEvent event;
		EXPECT_FALSE(XCheckTypedEvent(client, CreateNotify, &event)) << "a window was created";
		stop(editor);
	}

	static std::string join(const std::vector<std::string> &args)
	{
		std::string text;
		for (const std::string &a : args)
			text += "\"" + a + "\" ";
		return text;
	}
};

std::string pixel_message(unsigned long pixel, const char *what)
{
	return "tintwell: pixel " + std::to_string(pixel) + " " + what;
}

std::string argument_message(const std::string &arg)
{
	return "tintwell: \"" + arg + "\" is neither a pixel value, a colour nor an option with its value";
}

}  // namespace

// One line names the display tried, where it came from (-display, however
// abbreviated, or DISPLAY) and why it did not open, as far as the library
// tells: no server there, a malformed name, or the server's own refusal.
TEST_F(Fatal, ADisplayThatCannotBeOpened)
{
	start(8);
	const std::string &missing = missing_display();
	const std::string prefix = "Could not open Display \"";
	const std::string no_server = ": no X server answers there";
	const std::string bad_name = ": not a display name ([host]:number[.screen])";
	struct Case {
		std::string display;  // as -display gives it; "" leaves it to DISPLAY
		std::vector<std::string> env;
		std::string message;
	} const cases[] = {
	    {missing, {}, prefix + missing + "\" (from -display)" + no_server},
	    {missing, {"DISPLAY=" + server.display}, prefix + missing + "\" (from -display)" + no_server},
	    {"", {"DISPLAY=" + missing}, prefix + missing + "\" (from DISPLAY)" + no_server},
	    {"", {"DISPLAY=" + server.display + ".5"},
	     prefix + server.display + ".5\" (from DISPLAY)" + no_server + ", or it has no screen 5"},
	    {":abc", {}, prefix + ":abc\" (from -display)" + bad_name},
	    {"", {"DISPLAY=nohost"}, prefix + "nohost\" (from DISPLAY)" + bad_name},
	    {"", {}, "Could not open Display: neither -display nor DISPLAY names one"},
	    {"", {"DISPLAY="}, "Could not open Display: neither -display nor DISPLAY names one"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("-display \"" + c.display + "\"");
		Child editor = spawn_tintwell(c.display, {}, c.env);
		EXPECT_EQ(wait_exit(editor), 1);
		EXPECT_EQ(editor.err, "Error: " + c.message + "\n");
		stop(editor);
	}
	// and the toolkit's abbreviation of -display
	expect_failure({"-d", missing}, prefix + missing + "\" (from -display)" + no_server);
}

// A server that wants a cookie the editor does not have: its reason, from
// the library, is in the one line, and nothing else is said.
TEST_F(Fatal, ADisplayThatRefusesTheConnection)
{
	char dir[] = "/tmp/tintwell-auth.XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string cookies = std::string(dir) + "/cookies";
	{
		// one entry for every address and display: FamilyWild, the cookie
		std::string entry = {'\xff', '\xff', 0, 0, 0, 0, 0, 18};
		entry += "MIT-MAGIC-COOKIE-1";
		entry += std::string{0, 16} + "0123456789abcdef";
		FILE *f = fopen(cookies.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(entry.data(), 1, entry.size(), f);
		fclose(f);
	}
	// the same entry lets the harness's own probe in
	setenv("XAUTHORITY", cookies.c_str(), 1);
	XServer guarded = start_xserver(8, {"-auth", cookies});
	unsetenv("XAUTHORITY");
	for (const char *display : {"", guarded.display.c_str()}) {
		std::vector<std::string> env = {"XAUTHORITY=" + std::string(dir) + "/none"};
		if (!*display)
			env.push_back("DISPLAY=" + guarded.display);
		Child editor = spawn_tintwell(display, {}, env);
		EXPECT_EQ(wait_exit(editor), 1);
		const std::string expected = "Error: Could not open Display \"" + guarded.display +
		                             "\" (from " + (*display ? "-display" : "DISPLAY") +
		                             "): the server refused the connection: ";
		EXPECT_EQ(editor.err.rfind(expected, 0), 0u) << editor.err;
		EXPECT_GT(editor.err.size(), expected.size() + 1) << "no reason given";
		EXPECT_EQ(editor.err.find('\n'), editor.err.size() - 1) << editor.err;
		stop(editor);
	}
	stop_xserver(guarded.pid);
	unlink(cookies.c_str());
	rmdir(dir);
}

// Checked before any display is opened.
TEST_F(Fatal, AnOptionWithoutItsValue)
{
	start(8);
	for (const char *option : {"-format", "-text", "-xrm", "-geom", "-display"})
		expect_failure({"#123456", option},
		               std::string("tintwell: option \"") + option + "\" needs a value");
}

// -help and its spellings print the usage and end at once, with no
// display: the one here has no server. As an option's value it is text.
TEST_F(Fatal, HelpPrintsTheUsageWithoutADisplay)
{
	const std::vector<std::string> cases[] = {
	    {"-help"}, {"--help"}, {"-h"}, {"-format", "%d", "-h"}, {"#123456", "-help", "junk"},
	};
	for (const std::vector<std::string> &args : cases) {
		SCOPED_TRACE(join(args));
		Child editor = spawn_tintwell(missing_display(), args);
		EXPECT_EQ(wait_exit(editor), 0);
		EXPECT_EQ(editor.err, "");
		EXPECT_EQ(editor.out.rfind("usage: tintwell [toolkit options] [-silent]", 0), 0u);
		for (const char *shown : {"-display display", "-name name", "-xrm resource-line",
		                          "-silent", "-text string", "-format format", "Ctrl+C",
		                          "Ctrl+G", "pixel", "colour"})
			EXPECT_NE(editor.out.find(shown), std::string::npos) << shown;
		stop(editor);
	}
	Child editor = spawn_tintwell(missing_display(), {"-text", "-help"});
	EXPECT_EQ(wait_exit(editor), 1);
	EXPECT_EQ(editor.out, "");
	stop(editor);
}

// A dynamic visual whose free cells do not suffice.
TEST_F(Fatal, TooFewFreeColourCells)
{
	start(8);
	unsigned long cell;
	std::vector<unsigned long> taken;
	while (XAllocColorCells(client, colormap(), False, nullptr, 0, &cell, 1))
		taken.push_back(cell);
	ASSERT_GE(taken.size(), 42u);
	XFreeColors(client, colormap(), taken.data(), 42, 0);  // one short of what the editor takes
	XSync(client, False);
	expect_failure({}, "tintwell: Not enough colormap entries available");
}

// A static visual has no cells to retune: pixel arguments are refused
// there, by the first of them, whatever else the command line holds.
TEST_F(Fatal, PixelArgumentsWhereNoCellIsWritable)
{
	const char *refusal =
	    "cannot be retuned: retuning another client's colour cells needs a display with "
	    "writable colour cells (tintwell-nested gives one)";
	struct Server {
		int depth;
		std::vector<std::string> args;
	} const servers[] = {{24, {}}, {16, {}}, {8, {"-cc", "2"}}, {8, {"-cc", "0"}}};
	for (const Server &s : servers) {
		SCOPED_TRACE("depth " + std::to_string(s.depth) + " " + join(s.args));
		start(s.depth, s.args);
		expect_failure({"5"}, pixel_message(5, refusal));
		expect_failure({"#123456", "17", "5"}, pixel_message(17, refusal));
		TearDown();
	}
}

TEST_F(Fatal, ALeftoverArgumentThatIsNoPlainDecimalNumber)
{
	start(8);
	unsigned long good;
	ASSERT_NE(XAllocColorCells(client, colormap(), False, nullptr, 0, &good, 1), 0);
	const std::string g = std::to_string(good);
	const std::vector<std::string> cases[] = {
	    {"abc"}, {"-5"}, {"12x"}, {"+7"}, {" 7"}, {""}, {"-nosuchoption"},
	    {"4294967296"},  // past 32 bits: no pixel of any colormap
	    {g, "abc"},      // the bad one need not come first
	    // nor a colour: a name the server does not know, hex of a width
	    // that is none of 1 to 4 digits a channel, a channel that is no hex
	    {"nosuchcolour"}, {"#12345"}, {"#1234567890abc"}, {"rgb:zz/00/00"}, {"#12345g"},
	    {"navy", "rgb:1/2"},
	};
	for (const std::vector<std::string> &args : cases)
		expect_failure(args, argument_message(args.back()));
	// shown as one line of printable text, however it was typed
	expect_failure({"red\n\x1b[2J"}, argument_message("red\\n\\x1b[2J"));
	expect_failure({std::string(200, 'x')}, argument_message(std::string(60, 'x') + "..."));
}

TEST_F(Fatal, APixelThatIsNoWritableCellOfAnotherClient)
{
	start(8);
	unsigned long good;
	ASSERT_NE(XAllocColorCells(client, colormap(), False, nullptr, 0, &good, 1), 0);
	XColor shared{0, 0x1234, 0x5678, 0x9abc, DoRed | DoGreen | DoBlue, 0};
	ASSERT_NE(XAllocColor(client, colormap(), &shared), 0);
	// Cells that were free: the editor takes the lowest free cells for
	// itself, so the first of these becomes one of its own and the last
	// stays unallocated.
	unsigned long spare[60];
	ASSERT_NE(XAllocColorCells(client, colormap(), False, nullptr, 0, spare, 60), 0);
	XFreeColors(client, colormap(), spare, 60, 0);
	XSync(client, False);
	const unsigned long own = spare[0], unallocated = spare[59];
	XColor before = query_colour(client, good);

	constexpr char NOT_WRITABLE[] = "is not a writable colour cell of another client";
	struct Case {
		std::vector<std::string> args;
		unsigned long named;
		const char *what;
	} const cases[] = {
	    {{"256"}, 256, "is not a cell of the default colormap"},
	    {{"4294967295"}, 4294967295UL, "is not a cell of the default colormap"},
	    {{std::to_string(shared.pixel)}, shared.pixel, NOT_WRITABLE},
	    {{std::to_string(unallocated)}, unallocated, NOT_WRITABLE},
	    {{std::to_string(own)}, own, NOT_WRITABLE},
	    {{std::to_string(good), std::to_string(shared.pixel)}, shared.pixel, NOT_WRITABLE},
	    {{std::to_string(good), std::to_string(own)}, own, NOT_WRITABLE},
	    // two memory cells cannot be one colour cell
	    {{std::to_string(good), "navy", std::to_string(good)}, good, "is given twice"},
	};
	for (const Case &c : cases)
		expect_failure(c.args, pixel_message(c.named, c.what));

	XColor after = query_colour(client, good);
	EXPECT_EQ(after.red, before.red);
	EXPECT_EQ(after.green, before.green);
	EXPECT_EQ(after.blue, before.blue);
}

// A toolkit option is the toolkit's even when abbreviated; and a valid
// pixel argument starts the editor.
TEST_F(Fatal, NoFailureForAToolkitOptionOrAValidPixel)
{
	start(8);
	unsigned long good;
	ASSERT_NE(XAllocColorCells(client, colormap(), False, nullptr, 0, &good, 1), 0);
	Child editor = spawn_tintwell(server.display, {"-geom", "600x500", std::to_string(good)});
	Window shell = find_window(client, "tintwell", "Tintwell");
	ASSERT_NE(shell, 0u) << editor.err;
	Box box = window_box(client, shell);
	EXPECT_EQ(box.width, 600);
	EXPECT_EQ(box.height, 500);
	EXPECT_EQ(read_pixel(client, form_child(client, shell, "colorMemory", 0), 11, 11), good);
	stop(editor);
	EXPECT_EQ(editor.err, "");
}
