// tintwell: the editor state and the procedures every file reaches.
// Everything lives for the whole run and is touched only from the
// toolkit's main loop, so nothing here is locked.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xmu/Atoms.h>

#include "colour/colour.h"

namespace tintwell {

constexpr int MEMORY_CELLS = 36;
constexpr int CELLS_PER_ROW = 12;
constexpr int ALLOCATED_CELLS = 43;
constexpr int MEMORY_BASE = 8;
constexpr int COLOUR_ENTRIES = MEMORY_BASE + MEMORY_CELLS;

// colour_table indices
constexpr int CURRENT_COLOUR = 0;
constexpr int RED_INTENSITY = 1;
constexpr int GREEN_INTENSITY = 2;
constexpr int BLUE_INTENSITY = 3;
constexpr int INK_BLACK = 4;
constexpr int INK_RED = 5;
constexpr int INK_GREEN = 6;
constexpr int INK_BLUE = 7;

// scrollbar identifiers, the client data of every scrollbar callback;
// for the three components they equal the component bits
constexpr int SCROLL_RED = 1;
constexpr int SCROLL_GREEN = 2;
constexpr int SCROLL_BLUE = 4;
constexpr int SCROLL_LOCKED = 8;
constexpr int SCROLL_HUE = 16;
constexpr int SCROLL_SAT = 32;
constexpr int SCROLL_VAL = 64;

// the component bits of the lock and drag masks are the scroll identifiers
constexpr int RED_BIT = SCROLL_RED;
constexpr int GREEN_BIT = SCROLL_GREEN;
constexpr int BLUE_BIT = SCROLL_BLUE;

constexpr float THUMB_LENGTH = 0.025f;
constexpr char DEFAULT_FORMAT[] = "#%02x%02x%02x";
// The format check (value/format.cpp) accepts at most FORMAT_MAX
// characters and conversions no wider than CONVERSION_MAX ("%#.999x" of
// 255: "0x" and 999 digits). Every conversion takes at least two of the
// format's characters, so a whole value text and its NUL fit VALUE_TEXT_SIZE.
constexpr int FORMAT_MAX = 1024;
constexpr int CONVERSION_MAX = 1001;
constexpr int VALUE_TEXT_SIZE = FORMAT_MAX + 3 * CONVERSION_MAX + 1;

struct AppResources {
	Boolean silent;
	String text;
	String format;
	int loupe_size;  // the loupe's image, pixels square (0: the built-in size)
	int loupe_zoom;  // its enlargement at the start of a pick (0: the built-in)
	int scale;       // as given (0: none); app/scale.h has the scale in use
};

// colour table and memory: the start-up fills both; then the setter, the
// pick and the screen seam change colour_table, and the setter cell_used,
// so neither has one owner
inline XColor colour_table[COLOUR_ENTRIES];
inline bool cell_used[MEMORY_CELLS];

// app/fallback.cpp, app/tables.cpp
extern const char *const fallback_resources[];
extern const int fallback_count;
extern const XtActionsRec action_table[];
extern const int action_count;
extern const XrmOptionDescRec option_table[];
extern const int option_count;
extern XtResource resource_table[];
extern const int resource_count;

// app/startup.cpp: start_up sets these once; the widgets are the
// children of mixingForm (app/widgets.h) that other files reach, and the
// memory cells in order
extern Display *display;
extern Widget toplevel;
extern Colormap colormap;
extern AppResources app_resources;
extern Widget mixingForm;
extern Widget redScroll, greenScroll, blueScroll, lockedScroll;
extern Widget mixedColor, redIntensity, greenIntensity, blueIntensity;
extern Widget tripleValue;
extern Widget hueScroll, satScroll, valScroll;
extern Widget memory_widgets[MEMORY_CELLS];
Display *connect_display(String display_string, String application_name,
                         String application_class, int *argc_pointer, char **argv,
                         const XrmOptionDescRec *options, Cardinal count);
void merge_fallback_resources(Screen *screen, const char *const *lines, int count);
void start_up(int *argc, char **argv);
[[noreturn]] void fatal(const char *message);  // through XtError, status 1

// app/layout.cpp: the child of the form whose lower edge lies lowest
Widget lowest_child(Widget form);

// app/startup_batch.cpp: what the start-up will ask the server goes out in
// one batch, right after the resource database is complete; the cells
// come from it (all ALLOCATED_CELLS, or false); once the widgets exist,
// replies never asked for are let go
// The atoms it interns, by index, so that every later XInternAtom of
// them, the toolkit's too, is answered from Xlib's cache; the editor
// names its own by these names.
enum StartUpAtom {
	WM_LOCALE_NAME_ATOM, WM_CLIENT_LEADER_ATOM, WM_PROTOCOLS_ATOM, WM_DELETE_WINDOW_ATOM,
	PRIMARY_COLOR_ATOM, INCR_ATOM, MULTIPLE_ATOM, TIMESTAMP_ATOM, XT_SELECTION_ATOM,
	START_UP_ATOM_COUNT
};
extern const char *const start_up_atom_names[];
void send_start_up_requests();
bool take_allocated_cells(unsigned long *pixels);
void end_start_up_requests();
bool uses_font_set(const char *name, WidgetClass cls);  // a Label that is international

// app/errors.cpp: failed colour stores are reported, not fatal; errors
// of the requests made while answering a selection request are the
// requestor's and are dropped once scope_selection_errors has run, which
// also has MULTIPLE answered by answer_multiple instead of Xt
void survive_colour_errors();
void scope_selection_errors();

// app/command_line.cpp: before the display opens, -help prints the
// usage and ends, and an option missing its value is fatal;
// display_tried is the display a failed start tried.
void check_command_line(int argc, char **argv);
const char *display_tried();

// app/args.cpp: a pixel argument is a plain decimal number; false otherwise
bool parse_pixel_argument(const char *arg, unsigned long *pixel);

// mixing/setter.cpp: place_components sets the components of mask to
// their thumb tops as rgb_jump does, with no store and no refresh; the
// locked thumb stands at the least top of the locked components
void rgb_jump(Widget w, XtPointer client_data, XtPointer call_data);
void scroll_step(Widget w, XtPointer client_data, XtPointer call_data);
void update_locked_thumb();
void colour_changed();
void place_components(int mask, const float tops[3]);
void load_colour(const XColor &colour);
unsigned short component_from_top(float top);
float top_from_component(unsigned component);
float top_from_level(int level);  // 1 - level/255, made in double precision

// The three components as action parameters name them, compared exactly.
struct Component {
	const char *name;
	int bit;                         // also the scroll identifier
	unsigned short XColor::*field;
	int intensity;                   // its swatch entry
	int ink;                         // its border and lock indicator
	Widget *scroll;
};
inline constexpr Component components[3] = {
	{"red",   RED_BIT,   &XColor::red,   RED_INTENSITY,   INK_RED,   &redScroll},
	{"green", GREEN_BIT, &XColor::green, GREEN_INTENSITY, INK_GREEN, &greenScroll},
	{"blue",  BLUE_BIT,  &XColor::blue,  BLUE_INTENSITY,  INK_BLUE,  &blueScroll},
};
const Component *component_named(String *params, Cardinal *count);
const Component *component_of(int id);  // by scroll identifier; null for the others

// mixing/drag.cpp: drag_levels moves the components of mask by from - to
// levels, as a drag from y = from to y = to would, and ends any drag
void drag_levels(int mask, int from, int to);
void set_scroll(Widget w, XEvent *event, String *params, Cardinal *count);
void stop_scroll(Widget w, XEvent *event, String *params, Cardinal *count);
void move_scroll(Widget w, XEvent *event, String *params, Cardinal *count);

// mixing/lock.cpp: lock_mask holds the bits of the locked components
extern int lock_mask;
void lock_toggle(Widget w, XEvent *event, String *params, Cardinal *count);
void locked_move(int from, int to);

// mixing/border.cpp: set_border paints a component's scrollbar border
// with an ink
void set_border(const Component &c, int ink);
void border(Widget w, XEvent *event, String *params, Cardinal *count);

// mixing/hsv_scroll.cpp
void hsv_jump(Widget w, XtPointer client_data, XtPointer call_data);

// memory/marks.cpp: the mark's GCs are made once the form exists and
// released at the end; form_background is the form's, which erases it
extern Pixel form_background;
void make_mark_gcs();
void release_mark_gcs();
void draw_boxed(Widget w, XEvent *event, String *params, Cardinal *count);
void erase_boxed(Widget w, XEvent *event, String *params, Cardinal *count);
void mark_current();
void erase_mark();

// value/value_text.cpp: current_hsv is the current colour in HSV as the
// last refresh_value_text found it, which hsv_jump changes one component of
extern HSV current_hsv;
void update_triple(Widget w, XEvent *event, String *params, Cardinal *count);
void refresh_value_text();
Boolean convert_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                          XtPointer *value, unsigned long *length, int *format);
void lose_selection(Widget w, Atom *selection);
void triple_toggled(Widget w, XtPointer client_data, XtPointer call_data);

// value/answer.cpp: the convert procedure of every ownership, with no
// done procedure; the value is a copy of convert_selection's for Xt to free
// atom_named makes an Xmu atom holder on first use; answer_copy is the
// XtMalloc copy every answer is handed to Xt as
Atom atom_named(Display *d, AtomPtr &holder, const char *name);
Atom multiple_atom(Display *d);
XtPointer answer_copy(const void *data, size_t bytes);
// value_bytes: the size of a value of length items of format bits, or
// (size_t) -1 for a format that is none of 8, 16 and 32.
// text_answer: STRING is ISO 8859-1 and UTF8_STRING UTF-8, each converted
// from the locale's encoding (a character it cannot carry becomes '?');
// TEXT is STRING for a plain-ASCII text, else UTF8_STRING. The value is
// the text itself when it is plain ASCII, else storage of text_answer's
// that the next call overwrites (no copy); any other target is refused
// and nothing is set.
size_t value_bytes(unsigned long length, int format);
Boolean text_answer(Display *d, Atom target, const char *text, Atom *type, XtPointer *value,
                    unsigned long *length, int *format);
Boolean answer_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                         XtPointer *value, unsigned long *length, int *format);
// own_selection: XtOwnSelection with no done procedure, noting the owner,
// the time and the convert procedure for answer_multiple, which answers a
// MULTIPLE request itself in one pass: every pair converted and written,
// the list written back if one was refused, one SelectionNotify.
Boolean own_selection(Widget w, Atom selection, Time time, XtConvertSelectionProc convert,
                      XtLoseSelectionProc lose);
void answer_multiple(const XSelectionRequestEvent &request);

// value/format.cpp: at most three int conversions, nothing else read,
// and no more than FORMAT_MAX characters; show_format writes a format as
// one line of printable ASCII, escaped (\n, \x1b) and cut with "..." to
// fit size bytes with the NUL
bool format_is_safe(const char *format);
constexpr size_t SHOWN_FORMAT_SIZE = 88;  // keeps the warning within 200 bytes
void show_format(const char *format, char *out, size_t size);

// value/clipboard.cpp: Ctrl+C and the Copy key copy the value to
// CLIPBOARD; at the end a clipboard manager is given the copy
void copy_value(Widget w, XEvent *event, String *params, Cardinal *count);
void install_copy_keys();
void hand_over_clipboard();

// memory/pick.cpp: current_cell is the memory cell being edited, the
// first one at the start; text_cell the cell whose colour the example
// text shows, -1 while it is white
extern int current_cell;
extern int text_cell;
void pick_memory(Widget w, XEvent *event, String *params, Cardinal *count);
void change_text_colour(Widget w, XEvent *event, String *params, Cardinal *count);

// memory/eyedropper.cpp: Ctrl+G, then button 1 anywhere takes the colour there.
// read_screen reads the square of 2 half + 1 pixels around (x, y) of the
// root, cut to what can be read there, and the colour of the pixel at
// (x, y) as a pick takes it; false, with nothing to free, if nothing
// could be read. The image (origin x, y on the root, in the visual's
// pixels, showing through map) is the caller's to destroy.
struct ScreenArea {
	XImage *image;
	int x, y;
	Visual *visual;
	Colormap map;
};
bool read_screen(Display *d, int x, int y, int half, ScreenArea *area, XColor *centre);
void pick_screen_colour(Widget w, XEvent *event, String *params, Cardinal *count);

// memory/loupe.cpp: the loupe of a pick, beside the pointer at (x, y) of
// the root. start_loupe shows it at the pick's zoom; show_loupe follows
// the pointer (nothing is drawn when it has not moved); zoom_loupe steps
// the zoom in (+1) or out (-1); hide_loupe unmaps it.
void start_loupe(Display *d, int x, int y);
void show_loupe(Display *d, int x, int y);
void zoom_loupe(int step);
void hide_loupe();

// value/endings.cpp: every ending writes the report, once, by the same code,
// and the first decides the exit status. end_editor returns only when an
// ending is already under way; end_at_once makes no X call, and says the
// display lost_display (unless null) is lost when it is the first ending.
void quit_pressed(Widget w, XtPointer client_data, XtPointer call_data);
void end_editor(int status);
[[noreturn]] void end_at_once(int status, const char *lost_display);

// The window manager's close, SIGTERM, SIGINT, SIGHUP and a lost display
// all end through the same report; catch_endings
// before the display is opened, watch_connection as soon as it is open,
// install_endings once the window exists. editor_running: the start-up
// is over. An ending tells the signal handlers when it is under way and
// when its report is written; after that, end_within bounds how long it
// may still take.
void catch_endings();
void watch_connection(Display *d);
void install_endings();
void quit_editor(Widget w, XEvent *event, String *params, Cardinal *count);
bool editor_running();
void ending_under_way();
void report_written(int status);
void end_within(unsigned long ms);

}  // namespace tintwell
