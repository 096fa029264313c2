// The command line before the display opens: -help, options missing
// their value, the display asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/tintwell.h"

namespace tintwell {

namespace {

// The toolkit's own options, as X(7) lists them; the editor's are in
// option_table. Only whether an option takes a value matters here.
struct ToolkitOption {
	const char *name;
	bool takes_value;
};
constexpr ToolkitOption TOOLKIT_OPTIONS[] = {
	{"+rv", false}, {"+synchronous", false}, {"-background", true}, {"-bd", true},
	{"-bg", true}, {"-bordercolor", true}, {"-borderwidth", true}, {"-bw", true},
	{"-display", true}, {"-fg", true}, {"-fn", true}, {"-font", true},
	{"-foreground", true}, {"-geometry", true}, {"-iconic", false}, {"-name", true},
	{"-reverse", false}, {"-rv", false}, {"-selectionTimeout", true},
	{"-synchronous", false}, {"-title", true}, {"-xnllanguage", true}, {"-xrm", true},
	{"-xtsessionID", true},
};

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
	"  -iconic, -rv, -synchronous and the toolkit's other options, as X(7) describes\n"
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
	"  pixel               a writable colour cell of another client, retuned live\n"
	"  colour              a colour such as #123456, rgb:ff/00/80, navy, ff8000,\n"
	"                      rgb(255, 128, 0), hsl(30, 100%, 50%) or 255 128 0\n"
	"\n"
	"Up to 36 pixels and colours fill the memory cells in order; at the end the\n"
	"report lists every used cell on standard output.\n"
	"Keys: Ctrl+C copies the value to the clipboard; Ctrl+G picks a colour off the\n"
	"screen, with a loupe beside the pointer: button 1, Return or space takes the\n"
	"pixel under it, the arrows move by one pixel (Shift: ten), the wheel and +/-\n"
	"zoom, Escape or button 3 cancels. Ctrl+V pastes the clipboard's colours, one a\n"
	"line, from the cell being edited on; button 2 on a memory cell pastes PRIMARY's\n"
	"from that cell on.\n"
	"More in tintwell(1).\n";

const char *display_asked;  // the value of -display, if given

// As the toolkit matches options: the whole name, else a prefix of
// exactly one. Sets takes_value; false when no option matches.
bool option_matches(const char *arg, bool *takes_value)
{
	int prefixes = 0;
	size_t n = strlen(arg);
	auto consider = [&](const char *name, bool value) {
		if (strcmp(arg, name) == 0) {
			*takes_value = value;
			prefixes = -1;  // exact: ends the search
		} else if (prefixes >= 0 && strncmp(arg, name, n) == 0) {
			*takes_value = value;
			prefixes++;
		}
		return prefixes < 0;
	};
	if (n < 2)
		return false;
	for (const ToolkitOption &o : TOOLKIT_OPTIONS)
		if (consider(o.name, o.takes_value))
			return true;
	for (int i = 0; i < option_count; i++)
		if (consider(option_table[i].option, option_table[i].argKind == XrmoptionSepArg))
			return true;
	return prefixes == 1;
}

bool asks_for_help(const char *arg)
{
	return strcmp(arg, "-help") == 0 || strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

}  // namespace

void check_command_line(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		bool takes_value = false;
		if (asks_for_help(arg)) {
			fputs(USAGE, stdout);
			exit(fflush(stdout) == 0 ? 0 : 1);
		}
		if (!option_matches(arg, &takes_value) || !takes_value)
			continue;
		if (i + 1 == argc) {
			static char message[96];
			char shown[32];
			show_format(arg, shown, sizeof shown);
			snprintf(message, sizeof message, "tintwell: option \"%s\" needs a value", shown);
			fatal(message);
		}
		if (strncmp(arg, "-display", strlen(arg)) == 0)
			display_asked = argv[i + 1];
		i++;
	}
}

// Named in the message when no display opens: the one asked for, else
// the environment's.
const char *display_tried()
{
	if (display_asked && *display_asked)
		return display_asked;
	const char *env = getenv("DISPLAY");
	return env ? env : "";
}

}  // namespace tintwell
