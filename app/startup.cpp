// Start-up: from the command line and the resource database to a running
// editor, in one fixed order. Everything after it happens in callbacks
// and actions dispatched by the main loop.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Toggle.h>
#include <X11/Xmu/CharSet.h>
#include <X11/Xmu/CurUtil.h>
#include <X11/cursorfont.h>

#include "app/scale.h"
#include "app/tintwell.h"
#include "app/widgets.h"

namespace tintwell {

Widget redLocked, greenLocked, blueLocked, title, quit, hueLabel, satLabel, valLabel;

namespace {

// Room for a fatal message that names an argument.
char fatal_message[160];

// Names an argument in a message; its text is cut, never interpreted.
// What the toolkit leaves over may be a mistyped pixel, an unknown option
// or a known one whose value is missing, so the message allows for all.
// The argument is shown as one line of printable text, escaped and cut.
[[noreturn]] void fatal_argument(const char *arg)
{
	char shown[64];
	show_format(arg, shown, sizeof shown);
	snprintf(fatal_message, sizeof fatal_message,
		"tintwell: \"%s\" is neither a pixel value, a colour nor an option with its value",
		shown);
	fatal(fatal_message);
}

// Said alike of a read-only cell, a free one and one the editor has just
// taken for itself (it was free a moment before): none of them is a cell
// of another client's that the editor could retune.
constexpr char NOT_WRITABLE[] = "is not a writable colour cell of another client";

[[noreturn]] void fatal_pixel(const char *what, unsigned long pixel)
{
	snprintf(fatal_message, sizeof fatal_message, "tintwell: pixel %lu %s", pixel, what);
	fatal(fatal_message);
}

// Said where there is no cell to retune: a static visual draws every
// colour with its own fixed pixel.
constexpr char NO_WRITABLE_CELLS[] =
	"cannot be retuned: retuning another client's colour cells needs a display with "
	"writable colour cells (tintwell-nested gives one)";

// A store into a cell this client may not write must end the start-up
// with a message, not with the library's protocol dump.
unsigned long failed_serial;
bool store_failed;

int trap_store_error(Display *, XErrorEvent *error)
{
	if (!store_failed) {
		store_failed = true;
		failed_serial = error->serial;
	}
	return 0;
}

// Writes each command-line cell back with its own colour, synchronously
// and with errors trapped: a cell that is read-only or free fails here,
// before anything is shown. Called right after the cells are queried.
void check_writable(const int *lent, int n)
{
	unsigned long serials[MEMORY_CELLS];
	store_failed = false;
	// No sync first: the query just answered came after the errors of
	// every earlier request, so none of those is left to be trapped here.
	XErrorHandler previous = XSetErrorHandler(trap_store_error);
	for (int i = 0; i < n; i++) {
		XColor cell = table_entry(MEMORY_BASE + lent[i]);
		serials[i] = XNextRequest(display);
		XStoreColor(display, colormap, &cell);
	}
	XSync(display, False);
	XSetErrorHandler(previous);
	if (!store_failed)
		return;
	for (int i = 0; i < n; i++)
		if (serials[i] == failed_serial)
			fatal_pixel(NOT_WRITABLE, table_entry(MEMORY_BASE + lent[i]).pixel);
	fatal("tintwell: a pixel argument is not a writable colour cell of another client");
}

// The present colours of the lent cells, in one request; from then on
// they are used.
void query_lent(const int *lent, int n)
{
	XColor query[MEMORY_CELLS];
	for (int i = 0; i < n; i++)
		query[i] = table_entry(MEMORY_BASE + lent[i]);
	XQueryColors(display, colormap, query, n);
	for (int i = 0; i < n; i++) {
		fill_entry(MEMORY_BASE + lent[i], query[i].pixel,
			RGB{query[i].red, query[i].green, query[i].blue});
		use_cell(lent[i]);
	}
}

// On a visual that decomposes pixels, a pixel is one index per channel
// put together; elsewhere it is an index below the map's size.
bool in_colormap(const Visual *visual, unsigned long pixel)
{
	if (visual->c_class == DirectColor || visual->c_class == TrueColor)
		return (pixel & ~(visual->red_mask | visual->green_mask | visual->blue_mask)) == 0;
	return pixel < (unsigned long) visual->map_entries;
}

struct Registration {
	Widget *widget;
	String list;
	XtCallbackProc proc;
	int id;
};

// widget            list           procedure     client data
const Registration registrations[] = {
	{&redScroll,    XtNjumpProc,   rgb_jump,     SCROLL_RED},
	{&greenScroll,  XtNjumpProc,   rgb_jump,     SCROLL_GREEN},
	{&blueScroll,   XtNjumpProc,   rgb_jump,     SCROLL_BLUE},
	{&lockedScroll, XtNjumpProc,   rgb_jump,     SCROLL_LOCKED},
	{&redScroll,    XtNscrollProc, scroll_step,  SCROLL_RED},
	{&greenScroll,  XtNscrollProc, scroll_step,  SCROLL_GREEN},
	{&blueScroll,   XtNscrollProc, scroll_step,  SCROLL_BLUE},
	{&lockedScroll, XtNscrollProc, scroll_step,  SCROLL_LOCKED},
	{&hueScroll,    XtNscrollProc, scroll_step,  SCROLL_HUE},
	{&satScroll,    XtNscrollProc, scroll_step,  SCROLL_SAT},
	{&valScroll,    XtNscrollProc, scroll_step,  SCROLL_VAL},
	{&hueScroll,    XtNjumpProc,   hsv_jump,     SCROLL_HUE},
	{&satScroll,    XtNjumpProc,   hsv_jump,     SCROLL_SAT},
	{&valScroll,    XtNjumpProc,   hsv_jump,     SCROLL_VAL},
};

// The scrollbars' cursors, by resource, and the cursor each names by
// default. Made by Xt's converter at creation they would hold up the
// first drawing: where the cursor library finds a theme, it reads a file
// for each and asks the server about the extension that names them. So
// the scrollbars are created with none, and the cursors the resources
// name are made once the window has been drawn.
struct ScrollbarCursor {
	String resource;
	const char *shape;
};
const ScrollbarCursor SCROLLBAR_CURSORS[] = {
	{XtNscrollVCursor, "sb_v_double_arrow"}, {XtNscrollHCursor, "sb_h_double_arrow"},
	{XtNscrollUCursor, "sb_up_arrow"},       {XtNscrollDCursor, "sb_down_arrow"},
	{XtNscrollLCursor, "sb_left_arrow"},     {XtNscrollRCursor, "sb_right_arrow"},
};

// A cursor of the cursor font, made once for every scrollbar.
Cursor shape_cursor(int shape)
{
	static Cursor by_shape[XC_num_glyphs / 2 + 1];
	int i = shape / 2;
	if (shape < 0 || shape >= XC_num_glyphs)
		return None;
	if (!by_shape[i])
		by_shape[i] = font_cursor(display, unsigned(shape));
	return by_shape[i];
}

// The scrollbar's EndScroll gives it back the cursor it had at its
// realize, which was none. Xt runs this handler of the release before the
// translations, so the scrollbar is given its own again once the events
// at hand are handled.
struct CursorLost {
	Widget widget;
	Cursor cursor;
};
CursorLost cursor_lost;

Boolean put_cursor_back(XtPointer)
{
	XtVaSetValues(cursor_lost.widget, XtNcursor, cursor_lost.cursor, nullptr);
	cursor_lost = {};
	return True;
}

void cursor_back(Widget w, XtPointer client_data, XEvent *, Boolean *)
{
	if (cursor_lost.widget && cursor_lost.widget != w)
		put_cursor_back(nullptr);
	else if (!cursor_lost.widget)
		XtAppAddWorkProc(XtWidgetToApplicationContext(w), put_cursor_back, nullptr);
	cursor_lost = {w, (Cursor) (uintptr_t) client_data};
}

// The cursors as the scrollbars' resources name them; a name that is no
// shape of the cursor font leaves that cursor to the default. One cursor
// a call: where the cursor library reads a theme's file for each, a
// request that comes meanwhile (a paste of the value, say) waits for one
// file at most.
struct CursorsMade {
	size_t child, cursor;  // the next to make
	Arg args[std::size(SCROLLBAR_CURSORS) + 1];
};
CursorsMade cursors_made;

Boolean make_scrollbar_cursors(XtPointer)
{
	CursorsMade &m = cursors_made;
	while (m.child < std::size(FORM_CHILDREN) && *FORM_CHILDREN[m.child].cls != scrollbarWidgetClass)
		m.child++;
	if (m.child == std::size(FORM_CHILDREN))
		return True;
	const FormChild &c = FORM_CHILDREN[m.child];
	Widget w = *c.handle;
	const ScrollbarCursor &sc = SCROLLBAR_CURSORS[m.cursor];
	XrmDatabase db = XtScreenDatabase(XtScreen(toplevel));
	const char *name = resource_string(db, child_of_form(c.name, scrollbarWidgetClass),
		sc.resource, XtCCursor);
	Cursor cursor = shape_cursor(XmuCursorNameToIndex(name ? name : sc.shape));
	XtSetArg(m.args[m.cursor], sc.resource, cursor);
	XtOrientation orientation = XtorientVertical;
	XtVaGetValues(w, XtNorientation, &orientation, nullptr);
	// the one the scrollbar shows at rest
	String at_rest = orientation == XtorientVertical ? XtNscrollVCursor : XtNscrollHCursor;
	if (strcmp(sc.resource, at_rest) == 0) {
		XtSetArg(m.args[std::size(SCROLLBAR_CURSORS)], XtNcursor, cursor);
		XtAddEventHandler(w, ButtonReleaseMask, False, cursor_back, (XtPointer) (uintptr_t) cursor);
	}
	if (++m.cursor < std::size(SCROLLBAR_CURSORS))
		return False;
	XtSetValues(w, m.args, std::size(m.args));
	m.cursor = 0;
	m.child++;
	return False;
}

// At the first Expose: once everything queued is drawn.
void first_exposed(Widget w, XtPointer, XEvent *event, Boolean *)
{
	if (event->type != Expose)
		return;
	XtRemoveEventHandler(w, ExposureMask, False, first_exposed, nullptr);
	XtAppAddWorkProc(XtWidgetToApplicationContext(w), make_scrollbar_cursors, nullptr);
}

// One child of mixingForm as the table describes it. A text widget that
// is not international never draws with a font set: it gets none, and no
// round trips go to making one.
Widget create_child(const FormChild &c)
{
	if (*c.cls == scrollbarWidgetClass)
		return XtVaCreateManagedWidget(c.name, *c.cls, mixingForm,
			XtNscrollVCursor, None, XtNscrollHCursor, None, XtNscrollUCursor, None,
			XtNscrollDCursor, None, XtNscrollLCursor, None, XtNscrollRCursor, None, nullptr);
	bool no_font_set = (c.how & TEXT) && !uses_font_set(c.name, *c.cls);
	Pixel background = table_entry(c.entry).pixel;
	if (c.how & TYPED_WHITE)
		return XtVaCreateManagedWidget(c.name, *c.cls, mixingForm,
			XtVaTypedArg, XtNforeground, XtRString, "white", 6,
			XtNbackground, background, no_font_set ? XtNfontSet : nullptr, nullptr, nullptr);
	if (c.how & GIVES_BACKGROUND)
		return XtVaCreateManagedWidget(c.name, *c.cls, mixingForm,
			XtNbackground, background, no_font_set ? XtNfontSet : nullptr, nullptr, nullptr);
	return XtVaCreateManagedWidget(c.name, *c.cls, mixingForm,
		no_font_set ? XtNfontSet : nullptr, nullptr, nullptr);
}

void create_widgets()
{
	mixingForm = XtVaCreateManagedWidget("mixingForm", formWidgetClass, toplevel, nullptr);
	for (int i = 0; i < NAMED_CHILDREN; i++) {
		*FORM_CHILDREN[i].handle = create_child(FORM_CHILDREN[i]);
		if (FORM_CHILDREN[i].handle == &mixedColor && app_resources.text)
			XtVaSetValues(mixedColor, XtNlabel, app_resources.text, nullptr);
	}
	// The drag takes the motions queued behind one as steps of their own
	// (mixing/drag.cpp); the toolkit's compression of a Label's motion
	// would hand it the last alone, losing any cut at a limit on the way.
	// No other Label here takes motion.
	XtClass(mixedColor)->core_class.compress_motion = False;

	// three rows of twelve under all the rest; a row starts under the
	// last cell of the row above
	const FormChild &cell = MEMORY_CHILD;
	Widget vert = lowest_child(mixingForm), horiz = nullptr;
	for (int k = 0; k < MEMORY_CELLS; k++) {
		if (k > 0 && k % CELLS_PER_ROW == 0) {
			vert = memory_widgets[k - 1];
			horiz = nullptr;
		} else if (k > 0) {
			horiz = memory_widgets[k - 1];
		}
		memory_widgets[k] = XtVaCreateManagedWidget(cell.name, *cell.cls, mixingForm,
			XtNbackground, table_entry(cell.entry + k).pixel,
			XtNfromVert, vert, XtNfromHoriz, horiz, nullptr);
	}
}

// The palette file's colours, which come after the cells the arguments
// fill: the room left is checked before anything is filled.
RGB palette_colours[MEMORY_CELLS];
int palette_count;

void read_palette_file(int arguments)
{
	if (!app_resources.palette)
		return;
	static char message[PALETTE_MESSAGE_SIZE];
	if (!read_palette(app_resources.palette, palette_colours, MEMORY_CELLS - arguments,
	                  &palette_count, message))
		fatal(message);
}

// The leftover arguments fill the first memory cells in order. A plain
// decimal number is another client's cell, retuned in place; anything
// else must be a colour (read as a paste is read), and gets a cell of
// our own; so does each colour of the palette file after them. The
// other cells take our own pixels from P7 on, black and unused.
void fill_memory(int *argc, char **argv, const unsigned long *pixels)
{
	Visual *visual = DefaultVisual(display, DefaultScreen(display));
	int lent[MEMORY_CELLS], n = 0;
	int next_argument = 1, next_pixel = 7, next_palette = 0;
	constexpr RGB BLACK{0, 0, 0};
	for (int k = 0; k < MEMORY_CELLS; k++) {
		if (*argc < 2) {
			bool from_palette = next_palette < palette_count;
			fill_entry(MEMORY_BASE + k, drawn_colours ? 0 : pixels[next_pixel++],
				from_palette ? palette_colours[next_palette++] : BLACK);
			if (from_palette)
				use_cell(k);
			continue;
		}
		const char *arg = argv[next_argument];
		unsigned long pixel;
		RGB parsed;
		if (parse_pixel_argument(arg, &pixel)) {
			if (drawn_colours)
				fatal_pixel(NO_WRITABLE_CELLS, pixel);
			if (!in_colormap(visual, pixel))
				fatal_pixel("is not a cell of the default colormap", pixel);
			if (std::find(pixels, pixels + ALLOCATED_CELLS, pixel) != pixels + ALLOCATED_CELLS)
				fatal_pixel(NOT_WRITABLE, pixel);
			for (int i = 0; i < n; i++)
				if (table_entry(MEMORY_BASE + lent[i]).pixel == pixel)
					fatal_pixel("is given twice", pixel);
			fill_entry(MEMORY_BASE + k, pixel, BLACK);
			lent[n++] = k;  // used once its colour is read: an ending before reports none
		} else if (read_colour(arg, strlen(arg), &parsed)) {
			fill_entry(MEMORY_BASE + k, drawn_colours ? 0 : pixels[next_pixel++], parsed);
			use_cell(k);
		} else {
			fatal_argument(arg);
		}
		next_argument++;
		(*argc)--;
	}
	if (*argc >= 2)
		fprintf(stderr, "tintwell: ignoring %d argument%s past the %dth\n", *argc - 1,
			*argc == 2 ? "" : "s", MEMORY_CELLS);
	if (n >= 1) {
		query_lent(lent, n);
		check_writable(lent, n);
	}
}

// A format the check refuses is never used: the default stands in for
// it, and a warning says so.
void replace_unsafe_format()
{
	if (format_is_safe(app_resources.format))
		return;
	char shown[SHOWN_FORMAT_SIZE];
	show_format(app_resources.format, shown, sizeof shown);
	fprintf(stderr, "tintwell: format \"%s\" is not a format of at most three int "
		"conversions and %d characters, using \"%s\"\n", shown, FORMAT_MAX, DEFAULT_FORMAT);
	app_resources.format = DEFAULT_FORMAT;
}

bool toolkit_initialised;  // the toolkit is initialised once only

}  // namespace

void fatal(const char *message)
{
	XtError(message);
	exit(1);  // the toolkit's handler does not return; a user's might
}

Display *connect_display(String display_string, String application_name,
                         String application_class, int *argc_pointer, char **argv,
                         const XrmOptionDescRec *options, Cardinal count)
{
	if (!toolkit_initialised) {
		XtToolkitInitialize();
		toolkit_initialised = true;
	}
	XtAppContext context = XtCreateApplicationContext();
	return open_display(context, display_string, application_name, application_class,
		options, count, argc_pointer, argv);
}

// The merge does not override: a line whose specification the user
// already has is dropped, every other line joins the user's entries.
void merge_fallback_resources(Screen *screen, const char *const *lines, int count)
{
	XrmDatabase fallback = nullptr;
	if (count == 0)
		return;
	for (int i = 0; i < count; i++)
		XrmPutLineResource(&fallback, lines[i]);
	if (!fallback)
		return;
	XrmDatabase screen_db = XtScreenDatabase(screen);
	XrmCombineDatabase(fallback, &screen_db, False);
}

void start_up(int *argc, char **argv)
{
	keep_standard_descriptors();
	check_command_line(*argc, argv);
	catch_endings();
	display = connect_display(nullptr, "tintwell", "Tintwell", argc, argv,
		option_table, option_count);
	watch_connection(display);
	merge_scaled_resources(DefaultScreenOfDisplay(display));
	send_start_up_requests();
	// The shell takes the name the toolkit took, -name's if given: its
	// resources and WM_CLASS follow it.
	String name, cls;
	XtGetApplicationNameAndClass(display, &name, &cls);
	toplevel = XtVaAppCreateShell(name, "Tintwell", applicationShellWidgetClass, display,
		nullptr);
	XtGetApplicationResources(toplevel, &app_resources,
		app_resource_table, app_resource_count, nullptr, 0);
	replace_unsafe_format();

	colormap = DefaultColormap(display, DefaultScreen(display));
	choose_colours(display);
	unsigned long pixels[ALLOCATED_CELLS] = {};
	if (!drawn_colours &&
	    !take_allocated_cells(pixels))
		fatal("tintwell: Not enough colormap entries available");

	int arguments = *argc - 1 < MEMORY_CELLS ? *argc - 1 : MEMORY_CELLS;
	read_palette_file(arguments);
	fill_memory(argc, argv, pixels);
	if (app_resources.palette)
		palette_in_cells(arguments);  // from now on every ending writes it back
	survive_colour_errors(display);
	scope_selection_errors();
	drop_drawn_exposures(display);

	// the swatches and the inks, each in its own cell
	constexpr RGB SWATCHES_AND_INKS[] = {
		{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535},                // red, green, blue swatch
		{0, 0, 0}, {65535, 0, 0}, {0x4f00, 0xb500, 0x1e00}, {0, 0, 65535},  // the four inks
	};
	static_assert(std::size(SWATCHES_AND_INKS) == INK_BLUE - RED_INTENSITY + 1);
	for (int i = RED_INTENSITY; i <= INK_BLUE; i++)
		fill_entry(i, pixels[i - RED_INTENSITY], SWATCHES_AND_INKS[i - RED_INTENSITY]);
	start_editing();
	store_colours(0, COLOUR_ENTRIES);

	XtAppAddActions(XtWidgetToApplicationContext(toplevel),
		const_cast<XtActionsRec *>(action_table), action_count);
	create_widgets();
	end_start_up_requests();
	make_mark_gcs();
	draw_used_mark = mark_current;
	release_at_end = release_mark_gcs;
	for (const Registration &r : registrations)
		XtAddCallback(*r.widget, r.list, r.proc, (XtPointer) (intptr_t) r.id);
	XtAddCallback(tripleValue, XtNcallback, value_toggled,
		(XtPointer) start_up_atom_names[PRIMARY_COLOR_ATOM]);
	XtAddCallback(quit, XtNcallback, quit_pressed, (XtPointer) toplevel);
	XtAddEventHandler(redScroll, ExposureMask, False, first_exposed, nullptr);
	// what the desktop reads of the window is there before it is mapped
	XtSetMappedWhenManaged(toplevel, False);
	XtRealizeWidget(toplevel);
	describe_window();
	XtMapWidget(toplevel);

	load_colour(current_colour());
	install_copy_keys();
	install_endings();
}

}  // namespace tintwell
