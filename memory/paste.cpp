// Colours pasted in: Ctrl+V (and the Paste key) asks CLIPBOARD for its
// text, the middle button on a memory cell asks PRIMARY. A text of one
// colour a line fills the cells from the one it goes to on; the first
// becomes the colour being edited, exactly as if it had been set with the
// scrollbars. Anything that is not wholly colours changes nothing and
// rings the bell, as a text field does when it has nothing to paste.
//
// The text comes as the toolkit delivers it, in pieces where the owner
// sends it by INCR, while the main loop goes on; a paste that has not come
// whole within PASTE_TIMEOUT_MS is given up, whatever the owner still sends.
#include <cstdint>
#include <cstring>

#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xmu/Atoms.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

constexpr size_t PASTE_MAX = 64 * 1024;  // bytes of text; a palette is a few kB
constexpr unsigned long PASTE_TIMEOUT_MS = 4000;

// The paste under way. Its serial travels with each request, so that the
// pieces of a paste given up or overtaken by a newer one are only freed.
struct Paste {
	unsigned serial;  // 0: none under way
	int cell;         // where the colours go: a memory cell, or -1 for the current cell
	Atom selection;
	Time time;        // of the key or button, for every request of it
	Atom target;      // UTF8_STRING first, then STRING
	size_t length;
	bool too_long;    // more than PASTE_MAX: read on, kept no further
	bool not_text;    // a piece that is no text of 8 bits
	XtIntervalId timer;
};
Paste paste;
unsigned last_serial;
char text[PASTE_MAX];

void got_piece(Widget, XtPointer, Atom *, Atom *, XtPointer, unsigned long *, int *);

void ask(Atom target)
{
	paste.target = target;
	paste.length = 0;
	paste.too_long = paste.not_text = false;
	XtGetSelectionValueIncremental(toplevel, paste.selection, target, got_piece,
		(XtPointer) (uintptr_t) paste.serial, paste.time);
}

// Ends the paste under way; a refused one rings the bell.
void end_paste(bool refused)
{
	if (paste.timer)
		XtRemoveTimeOut(paste.timer);
	paste.timer = 0;
	paste.serial = 0;
	if (refused)
		XBell(display, 0);
}

void give_up(XtPointer client_data, XtIntervalId *)
{
	if ((uintptr_t) client_data != paste.serial)
		return;
	paste.timer = 0;
	end_paste(true);
}

// The colours from cell k on, the first as the colour being edited.
void paste_colours(int k, const TextColour *colours, int n)
{
	RGB unused;
	if (k != current_cell)
		move_to_cell(k, &unused);
	for (int i = 1; i < n && k + i < MEMORY_CELLS; i++)
		paste_into_cell(k + i, colours[i].colour);
	set_colour(colours[0].colour);
	XtVaSetValues(mixedColor, XtNbackground, table_entry(CURRENT_COLOUR).pixel, nullptr);
}

// The whole text is in: colours, every line of it, or nothing at all.
void take_text()
{
	if (paste.not_text && paste.target != XA_STRING) {
		ask(XA_STRING);  // the text in some other form: STRING may do
		return;
	}
	if (paste.too_long || paste.not_text ||
	    (paste.target != XA_STRING && !valid_utf8(text, paste.length))) {
		end_paste(true);
		return;
	}
	int k = paste.cell >= 0 ? paste.cell : current_cell;
	TextColour colours[MEMORY_CELLS];
	ColourText read;
	if (!read_colours(text, paste.length, colours, MEMORY_CELLS - k, &read) || !read.colours) {
		end_paste(true);
		return;
	}
	end_paste(false);
	paste_colours(k, colours, read.colours < MEMORY_CELLS - k ? read.colours : MEMORY_CELLS - k);
}

// Each piece of the text, then an empty one at its end. No value at all
// is a refusal, or no owner: STRING is asked next, once.
void got_piece(Widget, XtPointer client_data, Atom *, Atom *type, XtPointer value,
               unsigned long *length, int *format)
{
	if ((uintptr_t) client_data != paste.serial || !paste.serial) {
		XtFree((char *) value);
		return;
	}
	if (*type == XT_CONVERT_FAIL) {
		XtFree((char *) value);
		end_paste(true);
		return;
	}
	if (!value) {
		if (paste.target != XA_STRING)
			ask(XA_STRING);
		else
			end_paste(true);
		return;
	}
	if (*length == 0) {
		XtFree((char *) value);
		take_text();
		return;
	}
	if (*format != 8 || (*type != XA_STRING && *type != XA_UTF8_STRING(display)))
		paste.not_text = true;
	else if (*length > PASTE_MAX - paste.length)
		paste.too_long = true;
	if (!paste.not_text && !paste.too_long) {
		memcpy(text + paste.length, value, *length);
		paste.length += *length;
	}
	XtFree((char *) value);
}

void start_paste(Atom selection, int cell, Time time)
{
	if (paste.serial)
		end_paste(false);  // overtaken
	paste.serial = ++last_serial ? last_serial : ++last_serial;
	paste.cell = cell;
	paste.selection = selection;
	paste.time = time;
	paste.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(toplevel), PASTE_TIMEOUT_MS,
		give_up, (XtPointer) (uintptr_t) paste.serial);
	ask(XA_UTF8_STRING(display));
}

}  // namespace

void paste_clipboard(Widget, XEvent *event, String *, Cardinal *)
{
	start_paste(XA_CLIPBOARD(display), -1, event_time(event));
}

// The editor's own PRIMARY is the value of the current colour, whatever
// the format makes of it: the colour itself goes into the cell.
void paste_primary(Widget w, XEvent *event, String *, Cardinal *)
{
	int k = cell_of(w);
	if (k < 0)
		return;
	if (XGetSelectionOwner(display, XA_PRIMARY) == XtWindow(tripleValue)) {
		TextColour current{};
		current.colour = current_colour();
		paste_colours(k, &current, 1);
		return;
	}
	start_paste(XA_PRIMARY, k, event_time(event));
}

}  // namespace tintwell
