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
extern XtResource resource_table[];
extern const int resource_count;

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
// The database's entry for one resource of mixingForm's child name of
// class cls (the form itself when name is null), after the application's
// name and class as the toolkit took them: its value, "" when it is no
// string, null when there is none.
const char *child_resource(XrmDatabase db, const char *name, WidgetClass cls,
                           const char *resource, const char *resource_class);
// Whether a resource's value is a true Boolean: "true", "yes", "on" or
// "1" in any case; false for null.
bool is_true(const char *value);

// app/errors.cpp: failed colour stores and queries are reported, not
// fatal; the errors of answers to selection requests are dropped
void survive_colour_errors(Display *d);

// app/command_line.cpp: before the display opens, -help prints the
// usage and ends, and an option missing its value is fatal;
// display_tried is the display a failed start tried, display_origin
// where it came from: "-display", "DISPLAY", or null when neither is set.
void check_command_line(int argc, char **argv);
const char *display_tried();
const char *display_origin();

// app/args.cpp: a pixel argument is a plain decimal number; false otherwise
bool parse_pixel_argument(const char *arg, unsigned long *pixel);

}  // namespace tintwell
