// Options, application resources and actions: the editor's tables.
#include <cstddef>
#include <iterator>

#include <X11/StringDefs.h>

#include "app/tintwell.h"

namespace tintwell {

// The options set the application's own resources; the program reads
// its settings from resources only.
// Xlib declares these fields writable; it never writes them.
#define S(literal) const_cast<char *>(literal)
const XrmOptionDescRec option_table[] = {
	// option      specifier     kind             value
	{S("-silent"), S(".silent"), XrmoptionNoArg,  S("true")},
	{S("-text"),   S(".text"),   XrmoptionSepArg, nullptr},
	{S("-format"), S(".format"), XrmoptionSepArg, nullptr},
	{S("-scale"),  S(".scale"),  XrmoptionSepArg, nullptr},
	{S("-palette"), S(".palette"), XrmoptionSepArg, nullptr},
};
#undef S
const int option_count = std::size(option_table);

// Writable: the toolkit compiles the names into quarks in place.
#define OFFSET(field) offsetof(AppResources, field)
XtResource resource_table[] = {
	// name     class     type        size             offset          default type  default
	// read from the database before the shell exists (app/scale.cpp): no field
	{"scale",  "Scale",  XtRInt,     0,               0,              XtRImmediate, nullptr},
	{"silent", "Silent", XtRBoolean, sizeof(Boolean), OFFSET(silent), XtRImmediate, (XtPointer) False},
	{"text",   "Text",   XtRString,  sizeof(String),  OFFSET(text),   XtRImmediate, nullptr},
	{"format", "Format", XtRString,  sizeof(String),  OFFSET(format), XtRImmediate,
	 (XtPointer) DEFAULT_FORMAT},
	// given by the fallback lines
	{"loupeSize", "LoupeSize", XtRInt, sizeof(int), OFFSET(loupe_size), XtRImmediate, nullptr},
	{"loupeZoom", "LoupeZoom", XtRInt, sizeof(int), OFFSET(loupe_zoom), XtRImmediate, nullptr},
	{"pickTimeout", "PickTimeout", XtRInt, sizeof(int), OFFSET(pick_timeout), XtRImmediate,
	 (XtPointer) 30},
	{"palette", "Palette", XtRString, sizeof(String), OFFSET(palette), XtRImmediate, nullptr},
	{"pickWith", "PickWith", XtRString, sizeof(String), OFFSET(pick_with), XtRImmediate,
	 (XtPointer) "auto"},
	{"pickArea", "PickArea", XtRInt, sizeof(int), OFFSET(pick_area), XtRImmediate, (XtPointer) 1},
};
#undef OFFSET
const int resource_count = std::size(resource_table);
static_assert(SCALE_RESOURCE == 0, "the application's resources follow the scale");
XtResource *const app_resource_table = resource_table + 1;
const int app_resource_count = resource_count - 1;

// Each action is registered under the name of its procedure.
const XtActionsRec action_table[] = {
	{"lock_toggle",        lock_toggle},
	{"pick_memory",        pick_memory},
	{"draw_boxed",         draw_boxed},
	{"erase_boxed",        erase_boxed},
	{"border",             border},
	{"update_triple",      update_triple},
	{"set_scroll",         set_scroll},
	{"stop_scroll",        stop_scroll},
	{"move_scroll",        move_scroll},
	{"change_text_colour", change_text_colour},
	{"copy_value",         copy_value},
	{"quit_editor",        quit_editor},
	{"pick_screen_colour", pick_screen_colour},
	{"paste_clipboard",    paste_clipboard},
	{"paste_primary",      paste_primary},
};
const int action_count = std::size(action_table);
static_assert(std::size(action_table) == 15);

}  // namespace tintwell
