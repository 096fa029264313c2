// The command line as the editor reads it before the display opens: which
// options take a value, held to what the toolkit's own parsing does; the
// usage, held to the option table; the version.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

struct ToolkitParsing : ServerTest<> {
	// How many of arg and the two arguments after it XtOpenDisplay takes
	// as toolkit or program options, as start_up calls it.
	int taken(const std::string &arg)
	{
		std::string words[] = {"tintwell", arg, "value", "left"};
		char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
		                nullptr};
		int argc = 4;
		XtAppContext app = XtCreateApplicationContext();
		Display *d = XtOpenDisplay(app, server.display.c_str(), "tintwell", "Tintwell",
			const_cast<XrmOptionDescRec *>(tintwell::option_table), tintwell::option_count,
			&argc, argv);
		EXPECT_NE(d, nullptr) << arg;
		if (d)
			XtCloseDisplay(d);
		XtDestroyApplicationContext(app);
		return 4 - argc;
	}
};

// Every option of both tables, whole and by every prefix, and a few that
// are none: the editor reads each as XtOpenDisplay parses it. An option
// listed as taking a value takes the next argument; one that does not,
// does not; an ambiguous prefix is no option.
TEST_F(ToolkitParsing, TheOptionTablesAgreeWithXtOpenDisplay)
{
	ASSERT_NO_FATAL_FAILURE(start_server());
	XtToolkitInitialize();
	std::set<std::string> candidates = {"-", "+", "--", "-nosuch", "+nosuch", "-help"};
	auto add = [&](const std::string &option) {
		for (size_t n = 2; n <= option.size(); n++)
			candidates.insert(option.substr(0, n));
	};
	for (int i = 0; i < tintwell::toolkit_option_count; i++)
		add(tintwell::toolkit_options[i].option);
	for (int i = 0; i < tintwell::option_count; i++)
		add(tintwell::option_table[i].option);
	// one and two letters after the dash or plus: an option of the
	// toolkit's that the table lacks changes how one of these matches,
	// unless its first two letters begin other options too
	for (char lead : {'-', '+'})
		for (char c = 'a'; c <= 'z'; c++) {
			candidates.insert({lead, c});
			for (char d = 'a'; d <= 'z'; d++)
				candidates.insert({lead, c, d});
		}
	for (const std::string &arg : candidates)
		EXPECT_EQ(tintwell::option_words(arg.c_str()), taken(arg)) << arg;
}

// A usage line's option and what stands beside it: "  -text string  the
// example..." gives -text with its argument; "  -iconic, -rv, -synchronous
// and ..." gives three options, none shown with an argument.
struct UsageLine {
	std::vector<std::string> options;
	bool shows_argument = false;
};

std::vector<UsageLine> usage_lines(const std::string &usage)
{
	std::vector<UsageLine> out;
	std::istringstream in(usage);
	for (std::string line; std::getline(in, line);) {
		if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || (line[2] != '-' && line[2] != '+'))
			continue;
		UsageLine u;
		std::istringstream words(line);
		for (std::string w; words >> w;) {
			if (w[0] != '-' && w[0] != '+')
				break;
			bool listed = w.back() == ',';
			u.options.push_back(listed ? w.substr(0, w.size() - 1) : w);
			if (!listed)
				break;
		}
		// the column: the option, its argument if any, then two blanks
		std::string left = line.substr(2, line.find("  ", 2) - 2);
		u.shows_argument = u.options.size() == 1 && left.find(' ') != std::string::npos;
		out.push_back(u);
	}
	return out;
}

std::string usage()
{
	// the display asked for would not open: -help must not need it
	Child editor = spawn_tintwell("", {"-help"});
	EXPECT_EQ(wait_exit(editor), 0);
	EXPECT_EQ(editor.err, "");
	stop(editor);
	return editor.out;
}

// Every option of the editor's table stands in the usage's synopsis and
// has a line of its own, with an argument exactly where it takes a value;
// every option the usage names is one of the editor's or the toolkit's.
TEST(Usage, NamesEveryOptionOfTheTable)
{
	std::string text = usage();
	std::string synopsis = text.substr(0, text.find("\n\n"));
	std::vector<UsageLine> lines = usage_lines(text);
	auto line_of = [&](const std::string &option) -> const UsageLine * {
		for (const UsageLine &u : lines)
			if (!u.options.empty() && u.options[0] == option)
				return &u;
		return nullptr;
	};
	for (int i = 0; i < tintwell::option_count; i++) {
		const XrmOptionDescRec &o = tintwell::option_table[i];
		bool takes_value = o.argKind == XrmoptionSepArg;
		const UsageLine *u = line_of(o.option);
		ASSERT_NE(u, nullptr) << o.option << " has no line in the usage";
		EXPECT_EQ(u->shows_argument, takes_value) << o.option;
		std::string shown = std::string("[") + o.option + (takes_value ? " " : "]");
		EXPECT_NE(synopsis.find(shown), std::string::npos) << o.option << " is not in\n"
		                                                   << synopsis;
	}
	for (const char *own : {"-help", "-version"}) {
		const UsageLine *u = line_of(own);
		ASSERT_NE(u, nullptr) << own << " has no line in the usage";
		EXPECT_FALSE(u->shows_argument) << own;
	}
	for (const UsageLine &u : lines) {
		for (const std::string &name : u.options) {
			int kind = -1;
			for (int i = 0; i < tintwell::toolkit_option_count; i++)
				if (name == tintwell::toolkit_options[i].option)
					kind = tintwell::toolkit_options[i].kind;
			for (int i = 0; i < tintwell::option_count; i++)
				if (name == tintwell::option_table[i].option)
					kind = tintwell::option_table[i].argKind;
			if (name == "-help" || name == "-version")
				continue;
			ASSERT_NE(kind, -1) << name << " is no option";
			if (u.options.size() == 1) {
				EXPECT_EQ(u.shows_argument, kind != XrmoptionNoArg) << name;
			}
		}
	}
	EXPECT_NE(text.find("tintwell(1)"), std::string::npos);
	EXPECT_EQ(text.find("X(7)"), std::string::npos);
}

// -version prints the name and the version alone and ends at once, with
// no display; as an option's value it is text.
TEST(Version, PrintsTheVersionWithoutADisplay)
{
	const std::vector<std::string> cases[] = {
	    {"-version"}, {"--version"}, {"-format", "%d", "-version"}, {"#123456", "-version", "x"},
	};
	for (const std::vector<std::string> &args : cases) {
		Child editor = spawn_tintwell("", args);
		EXPECT_EQ(wait_exit(editor), 0) << args[0];
		EXPECT_EQ(editor.out, "tintwell " TINTWELL_VERSION "\n") << args[0];
		EXPECT_EQ(editor.err, "") << args[0];
		stop(editor);
	}
	Child editor = spawn_tintwell("", {"-text", "-version"});
	EXPECT_EQ(wait_exit(editor), 1);
	EXPECT_EQ(editor.out, "");
	stop(editor);
}

}  // namespace
