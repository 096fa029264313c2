// The command line before the display opens: -help, -version, options
// missing their value, the display asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/tintwell.h"

namespace tintwell {

// The options Xt parses for every application, as the Intrinsics
// document them; a test holds each one's kind to what XtOpenDisplay does.
// The editor's own are in option_table.
const ToolkitOption toolkit_options[] = {
	// option              kind
	{"+rv",                XrmoptionNoArg},
	{"+synchronous",       XrmoptionNoArg},
	{"-background",        XrmoptionSepArg},
	{"-bd",                XrmoptionSepArg},
	{"-bg",                XrmoptionSepArg},
	{"-bordercolor",       XrmoptionSepArg},
	{"-borderwidth",       XrmoptionSepArg},
	{"-bw",                XrmoptionSepArg},
	{"-display",           XrmoptionSepArg},
	{"-fg",                XrmoptionSepArg},
	{"-fn",                XrmoptionSepArg},
	{"-font",              XrmoptionSepArg},
	{"-foreground",        XrmoptionSepArg},
	{"-geometry",          XrmoptionSepArg},
	{"-iconic",            XrmoptionNoArg},
	{"-name",              XrmoptionSepArg},
	{"-reverse",           XrmoptionNoArg},
	{"-rv",                XrmoptionNoArg},
	{"-selectionTimeout",  XrmoptionSepArg},
	{"-synchronous",       XrmoptionNoArg},
	{"-title",             XrmoptionSepArg},
	{"-xnllanguage",       XrmoptionSepArg},
	{"-xrm",               XrmoptionResArg},
	{"-xtsessionID",       XrmoptionSepArg},
};
const int toolkit_option_count = std::size(toolkit_options);

namespace {

// Printed with fputs, not printf, so the percent signs of the -format entry stand here as they are
// and need no doubling.
constexpr char USAGE[] =
	"usage: tintwell [toolkit options] [-silent] [-text string] [-format format]\n"
	"                [-scale n] [-palette file] [pixel | colour...]\n"
	"\n"
	"  -display display    the X server to use (default: $DISPLAY)\n"
	"  -geometry geometry  the position of the window, and its size if given\n"
	"  -bg colour          the background of the interface\n"
	"  -fg colour          the foreground of the interface\n"
	"  -fn font            the font of the labels\n"
	"  -name name          the application name under which resources are looked up\n"
	"  -title string       the title of the window\n"
	"  -xrm resource-line  a resource line, as it would stand in a resource file\n"
	"  -iconic, -rv, -synchronous and the toolkit's other options: see tintwell(1)\n"
	"  -silent             no ending writes a report\n"
	"  -text string        the example text of the colour swatch\n"
	"  -format format      the printf format of the value and the report,\n"
	"                      of three ints, red, green and blue, 0 to 255, and %N,\n"
	"                      the nearest X colour name (default \"#%02x%02x%02x\")\n"
	"  -scale n            every size and the font n times larger, 1 to 4\n"
	"                      (default: the desktop's Xft.dpi over 96, rounded)\n"
	"  -palette file       a palette (GIMP .gpl, or one colour a line) read into the\n"
	"                      memory at the start and written back at every ending\n"
	"  -help               this message\n"
	"  -version            the version\n"
	"  pixel               a writable colour cell of another client, retuned live\n"
	"  colour              a colour such as #123456, rgb:ff/00/80, navy, ff8000,\n"
	"                      rgb(255, 128, 0), hsl(30, 100%, 50%) or 255 128 0\n"
	"\n"
	"Up to 36 pixels and colours fill the memory cells in order; at the end the\n"
	"report lists every used cell on standard output.\n"
	"Keys: Ctrl+C copies the value to the clipboard; Ctrl+G picks a colour off the\n"
	"screen, with a loupe beside the pointer: button 1, Return or space takes the\n"
	"pixel under it, the arrows move by one pixel (Shift: ten), the wheel and +/-\n"
	"zoom, 3/5/7/9 take the mean of that square (1: one pixel), Escape or button 3\n"
	"cancels. Ctrl+V pastes the clipboard's colours, one a line, from the cell\n"
	"being edited on; button 2 on a memory cell pastes PRIMARY's from that cell on.\n"
	"More in tintwell(1).\n";

// The pieces are joined at compile time, so TINTWELL_VERSION must be a macro that gives a string
// literal.
constexpr char VERSION[] = "tintwell " TINTWELL_VERSION "\n";

// Points into argv, not at a copy. It stays null until check_command_line meets the option; when
// the option is given twice, the last one counts.
const char *display_asked;  // the value of -display, if given

// The kinds of option whose value is the next argument.
bool takes_value(XrmOptionKind kind)
{
	// XrmoptionSkipArg is here because the toolkit drops the next argument along with such an
	// option: it must be stepped over too, though nobody reads it.
	return kind == XrmoptionSepArg || kind == XrmoptionResArg || kind == XrmoptionSkipArg;
}

bool asks_for_help(const char *arg)
{
	// Whole words, not prefixes: "-hel" is no request for help and goes on to option_words like
	// any other argument.
	return strcmp(arg, "-help") == 0 || strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

bool asks_for_version(const char *arg)
{
	return strcmp(arg, "-version") == 0 || strcmp(arg, "--version") == 0;
}

[[noreturn]] void print_and_exit(const char *text)
{
	fputs(text, stdout);
	// Standard output is buffered, so a full disk may show only at the flush; the exit status is
	// then 1, and a script can tell that the text was lost.
	exit(fflush(stdout) == 0 ? 0 : 1);
}

}  // namespace

// As the toolkit matches options: the whole name, else a prefix of
// exactly one.
int option_words(const char *arg)
{
	// The number of names arg is a proper prefix of, or -1 once a name equals it.
	int prefixes = 0;
	// The words of the latest match. A second prefix overwrites the first, which does no harm:
	// with two or more the result is 0 anyway.
	int words = 0;
	size_t n = strlen(arg);
	// Both tables go through this one test and share the counts, so a prefix that fits one name in
	// each table is ambiguous. It returns true on an exact match, which wins however many prefixes
	// came before it.
	auto consider = [&](const char *name, XrmOptionKind kind) {
		if (strcmp(arg, name) == 0) {
			words = takes_value(kind) ? 2 : 1;
			prefixes = -1;  // exact: ends the search
		} else if (prefixes >= 0 && strncmp(arg, name, n) == 0) {
			words = takes_value(kind) ? 2 : 1;
			prefixes++;
		}
		return prefixes < 0;
	};
	// An empty argument would be a prefix of every name, and a lone "-" of nearly all; neither is
	// an option.
	if (n < 2)
		return 0;
	for (const ToolkitOption &o : toolkit_options)
		if (consider(o.option, o.kind))
			return words;
	for (int i = 0; i < option_count; i++)
		if (consider(option_table[i].option, option_table[i].argKind))
			return words;
	// "-geom" fits -geometry alone among the toolkit's names and gives 2 if option_table adds no
	// other match; "-bor" fits -bordercolor and -borderwidth and gives 0.
	return prefixes == 1 ? words : 0;
}

// Steps through the words as the toolkit will, value by value, so that a value is not taken for an
// option: in "-title -help" the second word is the title, and no help is printed. The first
// request for help or the version ends the program, whatever follows it.
void check_command_line(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		if (asks_for_help(arg))
			print_and_exit(USAGE);
		if (asks_for_version(arg))
			print_and_exit(VERSION);
		// 0 is a pixel, a colour or an unknown or ambiguous option, 1 an option that stands alone:
		// neither uses up the next word.
		if (option_words(arg) < 2)
			continue;
		// A value can be missing only at the end of the line, since any following word, even one
		// with a dash, is taken as the value. Past this test argv[i + 1] is a real argument.
		if (i + 1 == argc) {
			static char message[96];
			char shown[32];
			show_format(arg, shown, sizeof shown);
			snprintf(message, sizeof message, "tintwell: option \"%s\" needs a value", shown);
			fatal(message);
		}
		// Compared over the length of arg, so that an abbreviation such as "-disp" is noticed as
		// well; ambiguous ones were passed over above.
		if (strncmp(arg, "-display", strlen(arg)) == 0)
			display_asked = argv[i + 1];
		// Steps over the value; the loop's own i++ then goes to the next option.
		i++;
	}
}

// Named in the message when no display opens: the one asked for, else
// the environment's.
const char *display_tried(const char **origin)
{
	// An empty value names no display, so the environment is tried as if the option had not been
	// given.
	if (display_asked && *display_asked) {
		*origin = "-display";
		return display_asked;
	}
	const char *env = getenv("DISPLAY");
	*origin = env && *env ? "DISPLAY" : nullptr;
	// The result is not null: with DISPLAY unset or empty it is "" and *origin is null, by which
	// open_display chooses the message that no display was named.
	return env ? env : "";
}

}  // namespace tintwell
