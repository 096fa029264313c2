// tintwell: the start-up, its tables and the fallback resources. This
// folder is the top of the program: it reads every other folder, and
// none of them reads it. Its header gathers every folder's, for the
// start-up and the tests.
#pragma once

#include <X11/Intrinsic.h>

#include "colour/colour.h"
#include "memory/memory.h"
#include "mixing/mixing.h"
#include "screen/colours.h"
#include "value/value.h"

namespace tintwell {

// app/fallback.cpp, app/tables.cpp
extern const char *const fallback_resources[];
extern const int fallback_count;
extern const XtActionsRec action_table[];
extern const int action_count;
extern const XrmOptionDescRec option_table[];
extern const int option_count;
// Every application resource is in resource_table. Its first, the
// scale, is read from the database before the shell exists
// (app/scale.cpp); app_resource_table, the others, into app_resources.
extern XtResource resource_table[];
extern const int resource_count;
constexpr int SCALE_RESOURCE = 0;
extern XtResource *const app_resource_table;
extern const int app_resource_count;

// app/startup.cpp
Display *connect_display(String display_string, String application_name,
                         String application_class, int *argc_pointer, char **argv,
                         const XrmOptionDescRec *options, Cardinal count);
void merge_fallback_resources(Screen *screen, const char *const *lines, int count);
void start_up(int *argc, char **argv);
[[noreturn]] void fatal(const char *message);  // through XtError, status 1

// app/desktop.cpp: XtOpenDisplay, or an end with one line that names
// the display, where it came from and why it did not open; and, once the
// shell is realized and before it is mapped, what the desktop reads: the
// process, the icon at the scale and the least size of the window
Display *open_display(XtAppContext context, String display_string, String name, String cls,
                      const XrmOptionDescRec *options, Cardinal count, int *argc, char **argv);
void describe_window();

// app/icon.cpp: the icon, ICON_SIZE pixels square, two letters a pixel
// naming its colour in ICON_PALETTE
constexpr int ICON_SIZE = 48;
extern const unsigned long ICON_PALETTE[];
extern const char *const ICON_ROWS[ICON_SIZE];

// app/layout.cpp: the child of the form whose lower edge lies lowest
Widget lowest_child(Widget form);

// app/startup_batch.cpp: what the start-up will ask the server goes out in
// one batch, right after the resource database is complete; the cells
// come from it (all ALLOCATED_CELLS, or false); once the widgets exist,
// replies never asked for are let go
void send_start_up_requests();
bool take_allocated_cells(unsigned long *pixels);
void end_start_up_requests();
bool uses_font_set(const char *name, WidgetClass cls);  // a Label that is international

// app/resources.cpp: resources looked up in a database before the
// widgets exist, as the toolkit will look them up. Whose a resource is:
// the database's top level's (Xft.dpi), the application's under the name
// and class the toolkit took (-name changes the name), mixingForm's, or
// the form's child name of class cls.
struct ResourceOwner {
	int depth;  // of the path before the resource: 0 to 3
	const char *name;
	WidgetClass cls;
};
constexpr ResourceOwner TOP_LEVEL{0, nullptr, nullptr};
constexpr ResourceOwner APPLICATION{1, nullptr, nullptr};
constexpr ResourceOwner FORM{2, nullptr, nullptr};
constexpr ResourceOwner child_of_form(const char *name, WidgetClass cls)
{
	return {3, name, cls};
}
// The owner's path into names and classes; returns its depth.
int resource_path(const ResourceOwner &owner, XrmQuark *names, XrmQuark *classes);
// The database's entry for the owner's resource, a name and a class of
// at most eight parts: its value when it is a string, else null; *found,
// when asked for, tells an entry that is no string from none.
const char *resource_string(XrmDatabase db, const ResourceOwner &owner, const char *resource,
                            const char *resource_class, bool *found = nullptr);
// Whether a resource's value is a true Boolean: "true", "yes", "on" or
// "1" in any case; false for null.
bool is_true(const char *value);

// app/errors.cpp: failed colour stores and queries are reported, not
// fatal; the errors of answers to selection requests are dropped
void survive_colour_errors(Display *d);

// app/command_line.cpp: the options the toolkit parses itself, besides
// option_table. Before the display opens, -help prints the usage and
// -version the version, each ending the program, and an option missing
// its value is fatal; option_words is the number of arguments an option
// takes with its value (0 for no option, or a prefix of several), matched
// as the toolkit does; display_tried is the display a failed start tried,
// and sets origin to where it came from: "-display", "DISPLAY", or null
// when neither is set.
struct ToolkitOption {
	const char *option;
	XrmOptionKind kind;
};
extern const ToolkitOption toolkit_options[];
extern const int toolkit_option_count;
int option_words(const char *arg);
void check_command_line(int argc, char **argv);
const char *display_tried(const char **origin);

// app/args.cpp: a pixel argument is a plain decimal number; false otherwise
bool parse_pixel_argument(const char *arg, unsigned long *pixel);

}  // namespace tintwell
