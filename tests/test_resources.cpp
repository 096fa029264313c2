// The fallback lines against the user's own resources: a user entry with
// a fallback line's exact specification replaces it, any other joins it
// under the ordinary precedence. Creation arguments are beyond reach.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xaw/Form.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace tintwell;

namespace {

constexpr const char *SCROLLBARS[] = {"redScroll",    "greenScroll", "blueScroll", "lockedScroll",
                                      "hueScroll",    "satScroll",   "valScroll"};
using Widths = std::array<int, 7>;  // in the order of SCROLLBARS

struct WidthCase {
	const char *name;
	const char *user_line;
	Widths widths;     // the width resource each scrollbar gets
	int lock_width;    // and redLocked
	int shell_width;   // when the line reaches the shell too; -1 if not
};

// Named in test output by its case name, not by its bytes.
void PrintTo(const WidthCase &c, std::ostream *os)
{
	*os << c.name;
}

const WidthCase width_cases[] = {
    // the fallback line is dropped, not merely outranked
    {"sameSpecification", "*Scrollbar.width: 30", {30, 30, 30, 30, 30, 30, 30}, 15, -1},
    {"moreSpecific", "Tintwell*Scrollbar.width: 25", {25, 25, 25, 25, 25, 25, 25}, 15, -1},
    {"oneWidget", "*hueScroll.width: 21", {15, 15, 15, 15, 21, 15, 15}, 15, -1},
    {"classOfResource", "*Scrollbar.Width: 40", {15, 15, 15, 15, 15, 15, 15}, 15, -1},
    {"lessSpecific", "*width: 40", {15, 15, 15, 15, 15, 15, 15}, 15, 40},
    // naming the application class outranks every fallback line, which
    // all leave that level out
    {"classLevel", "Tintwell*width: 40", {40, 40, 40, 40, 40, 40, 40}, 40, 40},
};

struct ScrollbarWidth : ::testing::TestWithParam<WidthCase> {};

int width_of(Widget w)
{
	Dimension width = 0;
	XtVaGetValues(w, XtNwidth, &width, nullptr);
	return width;
}

// The width the resource database gives a child of mixingForm.
int resource_width(const char *name, const char *cls)
{
	std::string full_name = std::string("tintwell.mixingForm.") + name + ".width";
	std::string full_class = std::string("Tintwell.Form.") + cls + ".Width";
	char *type = nullptr;
	XrmValue value{};
	if (!XrmGetResource(XtDatabase(display), full_name.c_str(), full_class.c_str(), &type, &value))
		return -1;
	return atoi(value.addr);
}

}  // namespace

// A line that also reaches the shell makes the whole window that narrow,
// and the Form then squeezes every child, whatever its own width says.
TEST_P(ScrollbarWidth, FollowsTheUsersEntryByPrecedence)
{
	const WidthCase &c = GetParam();
	harness::start_editor({"-xrm", c.user_line});
	for (size_t i = 0; i < std::size(SCROLLBARS); i++)
		EXPECT_EQ(resource_width(SCROLLBARS[i], "Scrollbar"), c.widths[i]) << SCROLLBARS[i];
	EXPECT_EQ(resource_width("redLocked", "Label"), c.lock_width);
	if (c.shell_width >= 0) {
		EXPECT_EQ(width_of(toplevel), c.shell_width);
		return;
	}
	for (size_t i = 0; i < std::size(SCROLLBARS); i++)
		EXPECT_EQ(width_of(harness::form_child(SCROLLBARS[i])), c.widths[i]) << SCROLLBARS[i];
	EXPECT_EQ(width_of(harness::form_child("redLocked")), c.lock_width);
}

INSTANTIATE_TEST_SUITE_P(Resources, ScrollbarWidth, ::testing::ValuesIn(width_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Resources, TheApplicationResourcesComeFromTheUsersEntriesToo)
{
	harness::start_editor({"-xrm", "Tintwell.silent: on", "-xrm", "*text: hello", "-xrm",
	                       "tintwell.format: %02X.%02X.%02X"});
	// silent shows only in the report at the end (test_report.cpp)
	String text = nullptr, value = nullptr;
	XtVaGetValues(mixedColor, XtNlabel, &text, nullptr);
	XtVaGetValues(tripleValue, XtNlabel, &value, nullptr);
	EXPECT_STREQ(text, "hello");
	EXPECT_STREQ(value, "00.00.00");
}

TEST(Resources, AUsersTranslationReplacesTheFallbackOne)
{
	harness::start_editor({"-xrm", "*colorMemory.translations: <Btn3Down>: pick_memory()"});
	Display *d = harness::observer();
	harness::click(d, XtWindow(memory_widgets[4]), 11, 11, 1);
	harness::pump();
	EXPECT_EQ(harness::current_memory_cell(), 0)
	    << "the fallback binding of button 1 is still there";
	harness::click(d, XtWindow(memory_widgets[4]), 11, 11, 3);
	harness::pump();
	EXPECT_EQ(harness::current_memory_cell(), 4);
}

TEST(Resources, CreationArgumentsOutrankEveryEntry)
{
	harness::start_editor({"-xrm", "*mixedColor.foreground: red", "-xrm",
	                       "*mixedColor.background: blue", "-xrm", "*colorMemory.fromVert: title",
	                       "-xrm", "*redIntensity.background: green"});
	Pixel foreground = 0, background = 0, swatch = 0;
	XtVaGetValues(mixedColor, XtNforeground, &foreground, XtNbackground, &background, nullptr);
	XtVaGetValues(redIntensity, XtNbackground, &swatch, nullptr);
	XColor text = harness::query_colour(harness::observer(), foreground);
	EXPECT_EQ(text.red, 0xffff);
	EXPECT_EQ(text.green, 0xffff);
	EXPECT_EQ(text.blue, 0xffff);
	EXPECT_EQ(background, table_entry(CURRENT_COLOUR).pixel);
	EXPECT_EQ(swatch, table_entry(RED_INTENSITY).pixel);
	// the first cell hangs under the lowest child, at these sizes the
	// first scrollbar, not under the title the entry names
	Widget from_vert = nullptr;
	XtVaGetValues(memory_widgets[0], XtNfromVert, &from_vert, nullptr);
	EXPECT_EQ(from_vert, redScroll);
}

namespace {

// The user's resources as a real session has them: the server's
// RESOURCE_MANAGER property and the XENVIRONMENT file, with the width
// another client sees on the window.
struct UserResources {
	const char *name;
	const char *server_property;  // null: none
	const char *environment_file;
	int red_width, lock_width;
};

// Named in test output by its case name, not by its bytes.
void PrintTo(const UserResources &c, std::ostream *os)
{
	*os << c.name;
}

const UserResources user_cases[] = {
    {"propertySameSpecification", "*Scrollbar.width: 30\n", nullptr, 30, 15},
    {"propertyLessSpecific", "*Scrollbar.Width: 40\n", nullptr, 15, 15},
    {"fileMoreSpecific", nullptr, "Tintwell*Scrollbar.width: 25\n", 25, 15},
    {"fileOverProperty", "*Scrollbar.width: 30\n", "*Scrollbar.width: 20\n", 20, 15},
    {"none", nullptr, nullptr, 15, 15},
};

struct UserResourceFiles : ::testing::TestWithParam<UserResources> {};

// The test's environment must not bring resources of its own.
const std::vector<std::string> hermetic = {"XENVIRONMENT", "XAPPLRESDIR", "XUSERFILESEARCHPATH",
                                           "XFILESEARCHPATH"};

}  // namespace

TEST_P(UserResourceFiles, ShapeTheWindowAnotherClientSees)
{
	const UserResources &c = GetParam();
	harness::XServer server = harness::start_xserver(harness::suite_depth());
	Display *d = XOpenDisplay(server.display.c_str());
	ASSERT_NE(d, nullptr);
	if (c.server_property) {
		XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8,
		                PropModeReplace, reinterpret_cast<const unsigned char *>(c.server_property),
		                int(strlen(c.server_property)));
		XSync(d, False);
	}
	// HOME without files: no ~/.Xdefaults stands in for a missing property
	char home[] = "/tmp/tintwell-home-XXXXXX";
	ASSERT_NE(mkdtemp(home), nullptr);
	std::string file = std::string(home) + "/environment";
	std::vector<std::string> env = hermetic;
	env.push_back(std::string("HOME=") + home);
	if (c.environment_file) {
		FILE *f = fopen(file.c_str(), "w");
		ASSERT_NE(f, nullptr);
		fputs(c.environment_file, f);
		fclose(f);
		env.push_back("XENVIRONMENT=" + file);
	}

	harness::Child editor = harness::spawn_tintwell(server.display, {}, env);
	Window shell = harness::find_window(d, "tintwell", "Tintwell");
	if (shell) {
		EXPECT_EQ(harness::window_box(d, harness::form_child(d, shell, "redScroll")).width,
		          c.red_width);
		EXPECT_EQ(harness::window_box(d, harness::form_child(d, shell, "redLocked")).width,
		          c.lock_width);
	}
	harness::stop(editor);
	EXPECT_NE(shell, 0u) << editor.err;
	unlink(file.c_str());
	rmdir(home);
	XCloseDisplay(d);
	harness::stop_xserver(server.pid);
}

INSTANTIATE_TEST_SUITE_P(Resources, UserResourceFiles, ::testing::ValuesIn(user_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// -name renames the application: its resources are read under the new
// name, the font set of an international label among them, and WM_CLASS
// gives it with the class.
TEST(Resources, TheNameOptionNamesTheApplication)
{
	harness::XServer server = harness::start_xserver(harness::suite_depth());
	Display *d = XOpenDisplay(server.display.c_str());
	ASSERT_NE(d, nullptr);
	harness::Child editor = harness::spawn_tintwell(server.display,
		{"-name", "foo", "-xrm", "foo.format: %d,%d,%d", "-xrm", "tintwell.format: %d-%d-%d",
		 "-xrm", "foo*redScroll.width: 30", "-xrm", "foo*international: true", "#010203"},
		hermetic);
	Window shell = harness::find_window(d, "foo", "Tintwell");
	if (shell) {
		EXPECT_EQ(harness::window_box(d, harness::form_child(d, shell, "redScroll")).width, 30);
		harness::SelectionReply value = harness::convert_selection(d, "PRIMARY_COLOR", "STRING");
		EXPECT_EQ(value.bytes, "1,2,3");
	}
	harness::stop(editor);
	EXPECT_NE(shell, 0u) << editor.err;
	EXPECT_EQ(editor.err, "");
	XCloseDisplay(d);
	harness::stop_xserver(server.pid);
}
