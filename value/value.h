// The value text and what hands it on: the selections that offer it, the
// clipboard, and the report every ending writes; colours read from text,
// and the palette file. It reads the screen seam
// below it and nothing of the folders above it. By file:
//
//   value_text.cpp  the value text, the value toggle and the selections
//                   PRIMARY_COLOR and PRIMARY
//   answer.cpp      how every selection is answered: MULTIPLE in one
//                   pass, and the errors of a requestor kept to it
//   replies.cpp     replies taken with no wait, when an event says they are in
//   encoding.cpp    the text in the encodings of the text targets
//   format.cpp      the format check
//   colour_text.cpp colours read from text: arguments, pastes, palettes
//   palette.cpp     the palette file, read at the start and written back
//   clipboard.cpp   CLIPBOARD, its copy keys and the clipboard manager
//   endings.cpp     every way the editor ends
//   report.cpp      the report they all write
#pragma once

#include <cstddef>

#include <X11/Intrinsic.h>
#include <X11/Xmu/Atoms.h>

#include "colour/colour.h"
#include "screen/colours.h"

namespace tintwell {

// every thumb is placed with this length
constexpr float THUMB_LENGTH = 0.025f;
constexpr char DEFAULT_FORMAT[] = "#%02x%02x%02x";
// The format check (value/format.cpp) accepts at most FORMAT_MAX
// characters and conversions no wider than CONVERSION_MAX ("%#.999x" of
// 255: "0x" and 999 digits). Every conversion takes at least two of the
// format's characters, and so does a colour name (%N), which writes at
// most LONGEST_COLOUR_NAME; so a whole value text and its NUL fit
// VALUE_TEXT_SIZE.
constexpr int FORMAT_MAX = 1024;
constexpr int CONVERSION_MAX = 1001;
constexpr int VALUE_TEXT_SIZE = FORMAT_MAX / 2 * LONGEST_COLOUR_NAME + 3 * CONVERSION_MAX + 1;

struct AppResources {
	Boolean silent;
	String text;
	String format;
	int loupe_size;  // the loupe's image, pixels square (0: the built-in size)
	int loupe_zoom;  // its enlargement at the start of a pick (0: the built-in)
	int pick_timeout;  // seconds a pick waits for a click
	String palette;  // the palette file (null: none), "~/" under $HOME
	String pick_with;  // auto, portal or x: who picks a colour off the screen
	int pick_area;  // the square a pick averages over at its start, pixels across
};

// app_resources: start_up reads them once; the value text, the report
// and the loupe read them
extern AppResources app_resources;

// The value toggle.
extern Widget tripleValue;

// The atoms the start-up interns in its batch, by index, so that every
// later XInternAtom of them, the toolkit's too, is answered from Xlib's
// cache; the editor names its own by these names.
enum StartUpAtom {
	WM_LOCALE_NAME_ATOM, WM_CLIENT_LEADER_ATOM, WM_PROTOCOLS_ATOM, WM_DELETE_WINDOW_ATOM,
	PRIMARY_COLOR_ATOM, INCR_ATOM, MULTIPLE_ATOM, TIMESTAMP_ATOM, MARKER_ATOM,
	XT_SELECTION_ATOM, NET_WM_PID_ATOM, NET_WM_ICON_ATOM, START_UP_ATOM_COUNT
};
inline constexpr const char *start_up_atom_names[] = {
	"WM_LOCALE_NAME", "WM_CLIENT_LEADER", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "PRIMARY_COLOR",
	"INCR", "MULTIPLE", "TIMESTAMP", "_TINTWELL_MARKER", "_XT_SELECTION_0", "_NET_WM_PID",
	"_NET_WM_ICON",
};
static_assert(sizeof start_up_atom_names / sizeof start_up_atom_names[0] == START_UP_ATOM_COUNT);

// value/value_text.cpp: format_value writes a colour's value text: the
// format applied to the high bytes of red, green and blue
// (VALUE_TEXT_SIZE holds any), and returns its length, NUL bytes that a
// %c of 0 writes included; shown_value writes it with those NULs left
// out, as the label, the selections and the loupe show it;
// refresh_value_text shows the current colour's and takes PRIMARY_COLOR
// anew
size_t format_value(RGB c, char *out, size_t size);
size_t shown_value(RGB c, char *out, size_t size);
void refresh_value_text();
Boolean convert_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                          XtPointer *value, unsigned long *length, int *format);
void lose_selection(Widget w, Atom *selection);
void value_toggled(Widget w, XtPointer client_data, XtPointer call_data);

// value/answer.cpp: how every selection is answered. No ownership has a
// done procedure: each answer is handed to Xt as an XtMalloc copy
// (answer_copy) for Xt to free, and answer_selection is
// convert_selection's answer so copied. atom_named makes an Xmu atom
// holder on first use.
Atom atom_named(Display *d, AtomPtr &holder, const char *name);
Atom multiple_atom(Display *d);
XtPointer answer_copy(const void *data, size_t bytes);
// value_bytes: the size of a value of length items of format bits, or
// (size_t) -1 for a format that is none of 8, 16 and 32.
// text_answer: STRING is ISO 8859-1 and UTF8_STRING UTF-8, each converted
// from the locale's encoding (encode_text); TEXT is STRING for a
// plain-ASCII text, else UTF8_STRING. The value is the text itself when
// it is plain ASCII, else storage of text_answer's that the next call
// overwrites (no copy); any other target is refused and nothing is set.
// name_window gives window w a name in the two forms window managers
// read, the text's bytes being in the user's encoding: name (WM_NAME or
// WM_ICON_NAME) as STRING, which is ISO 8859-1, and net_name
// (_NET_WM_NAME or _NET_WM_ICON_NAME) in UTF-8.
size_t value_bytes(unsigned long length, int format);
void name_window(Display *d, Window w, Atom name, const char *net_name, const char *text);
Boolean text_answer(Display *d, Atom target, const char *text, Atom *type, XtPointer *value,
                    unsigned long *length, int *format);
Boolean answer_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                         XtPointer *value, unsigned long *length, int *format);
// own_selection: XtOwnSelection with no done procedure at the first
// ownership (one wait); from then on nothing is sent while the selection
// is held, and after a loss one SetSelectionOwner at time takes it back,
// with no wait (False, with nothing sent, if time is before the other
// owner's). The owner, the time and the convert procedure are noted, by
// which a MULTIPLE request is answered in one pass: every pair converted
// and written, the list written back if one was refused, one
// SelectionNotify. disown_selection gives a selection up as
// XtDisownSelection does, its lose procedure told.
Boolean own_selection(Widget w, Atom selection, Time time, XtConvertSelectionProc convert,
                      XtLoseSelectionProc lose);
void disown_selection(Widget w, Atom selection, Time time);
// The errors of the requests made while a selection request is answered
// are the requestor's: scope_selection_errors takes the dispatch of
// selection requests from Xt, which also has MULTIPLE answered in one
// pass, and the SelectionClear events of the editor's selections;
// selection_error tells such an error by its serial, and
// answering_selection is true while a request is answered.
void scope_selection_errors();
bool selection_error(unsigned long serial);
extern bool answering_selection;

// value/replies.cpp: a reply taken with no wait. After a request sent
// through XCB, when_in(proc, data) has proc called from the main loop
// once the reply is in (false, with nothing sent, if too many wait
// already: the caller then takes its reply as usual); reply_in then
// takes it (false if it failed; free the reply).
bool when_in(void (*proc)(XtPointer), XtPointer data);
bool reply_in(Display *d, unsigned sequence, void **reply);

// value/encoding.cpp: the value text in the encodings of the text
// targets, with no X call. locale_codeset names the encoding of the
// user's locale (LC_ALL, LC_CTYPE, LANG), asked once, the editor's own
// locale left as it was ("" if the user's cannot be set). encode_text
// writes text, whose bytes are in codeset, into out (size bytes with the
// NUL) as UTF-8, or as ISO 8859-1 for latin1, and returns its length.
// A text in "", ASCII, UTF-8 or an encoding iconv cannot read is taken as
// UTF-8; a byte that starts no character, and a character ISO 8859-1
// cannot carry, become '?'. Only whole characters are written, and any
// value text fits ENCODED_SIZE: UTF-8 takes at most three bytes for a
// character an encoding writes in one, four for one it writes in more.
constexpr size_t ENCODED_SIZE = 3 * VALUE_TEXT_SIZE;
const char *locale_codeset();
size_t encode_text(const char *text, const char *codeset, bool latin1, char *out, size_t size);
bool plain_ascii(const char *text);

// value/format.cpp: at most three int conversions and any number of %N,
// nothing else read, and no more than FORMAT_MAX characters; show_format
// writes a format as one line of printable ASCII, escaped (\n, \x1b) and
// cut with "..." to fit size bytes with the NUL. format_colour applies a
// safe format to a colour's levels, each %N its nearest X colour name,
// and returns what snprintf returns.
bool format_is_safe(const char *format);
int format_colour(const char *format, RGB c, char *out, size_t size);
constexpr size_t SHOWN_FORMAT_SIZE = 88;  // keeps the warning within 200 bytes
void show_format(const char *format, char *out, size_t size);

// value/colour_text.cpp: a colour as text in every form the editor
// reads (colour/colour.h), X's colour names and rgb: and rgbi: forms
// through XParseColor on the editor's display; read_colours reads a text
// of one colour a line so
bool read_colour(const char *text, size_t length, RGB *out);
bool read_colours(const char *text, size_t length, TextColour *out, int room, ColourText *result);

// value/palette.cpp: the palette file. read_palette reads it at the
// start, before any window: its colours, the first room of count; false
// with a line in message (FILE and the line number) for a file that
// cannot be read, holds a line that is no colour or more than room
// colours. Once its colours are in the memory from cell first on,
// palette_in_cells has every ending write the used cells back to it
// (write_palette, which makes no X call; false having said why on
// standard error).
constexpr int PALETTE_MESSAGE_SIZE = 400;
bool read_palette(const char *file, RGB *colours, int room, int *count, char *message);
void palette_in_cells(int first);
bool write_palette();

// value/clipboard.cpp: Ctrl+C and the Copy key copy the value to
// CLIPBOARD; at the end a clipboard manager is given the copy
void copy_value(Widget w, XEvent *event, String *params, Cardinal *count);
void install_copy_keys();
void hand_over_clipboard();

// value/endings.cpp: every ending writes the report, once, by the same code,
// and the first decides the exit status. end_editor returns only when an
// ending is already under way; end_at_once makes no X call, and says the
// display lost_display (unless null) is lost when it is the first ending.
void quit_pressed(Widget w, XtPointer client_data, XtPointer call_data);
void end_editor(int status);
// what end_editor releases last, with the display still there (start_up
// sets it: the memory's GCs)
extern void (*release_at_end)();
[[noreturn]] void end_at_once(int status, const char *lost_display);

// value/report.cpp: write_report writes the report, unless silent: one
// line of the value text for each used cell, in cell order, each cell's
// colour as screen/colours.h gives it, byte for byte. False, having said
// why, if it did not reach standard output. keep_standard_descriptors,
// first thing at start-up, opens a closed fd 0, 1 or 2 on /dev/null; a
// standard output found closed then takes no report.
bool write_report();
void keep_standard_descriptors();

// The window manager's close, SIGTERM, SIGINT, SIGHUP and a lost display
// all end through the same report; catch_endings
// before the display is opened, watch_connection as soon as it is open,
// install_endings once the window exists. Once an ending's report is
// written, end_within bounds how long it may still take.
void catch_endings();
void watch_connection(Display *d);
void install_endings();
void quit_editor(Widget w, XEvent *event, String *params, Cardinal *count);
void end_within(unsigned long ms);

}  // namespace tintwell
