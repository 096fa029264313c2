// The value text and the selections that offer it to other clients.
// PRIMARY_COLOR follows every change of the colour: held, it costs nothing;
// lost, the change takes it back. PRIMARY is held only while the toggle is on.
#include <cstdio>
#include <cstring>

#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xaw/Toggle.h>
#include <X11/Xmu/StdSel.h>

#include "value/value.h"

namespace tintwell {

AppResources app_resources;
Widget tripleValue;

namespace {

char value_text[VALUE_TEXT_SIZE];

// The standard targets are copied here and their allocation freed at
// once, so answering a request keeps nothing on the heap. Xt writes the
// property before it converts the next target, and these answers are far
// below the size that would make it send them in pieces.
long standard_value[128];

// made once, on first use; the atom itself is asked of each display
AtomPtr primary_color_atom;

Atom primary_color(Display *d)
{
	return atom_named(d, primary_color_atom, start_up_atom_names[PRIMARY_COLOR_ATOM]);
}

Boolean standard_conversion(Widget w, Atom *selection, Atom *target, Atom *type,
                            XtPointer *value, unsigned long *length, int *format)
{
	XPointer converted = nullptr;
	if (!XmuConvertStandardSelection(w, 0, selection, target, type, &converted, length, format))
		return False;
	size_t bytes = value_bytes(*length, *format);
	Display *d = XtDisplay(w);
	bool targets = *target == XA_TARGETS(d);
	// the list the standard conversion makes leaves out TARGETS itself,
	// MULTIPLE (answered by answer_multiple, never asked of this
	// procedure) and the text targets
	const Atom more[] = {XA_TARGETS(d), multiple_atom(d), XA_STRING, XA_UTF8_STRING(d), XA_TEXT(d)};
	size_t extra = targets ? sizeof more / sizeof more[0] * sizeof(long) : 0;
	if (bytes > sizeof standard_value - extra) {
		XtFree(converted);
		return False;
	}
	if (bytes)
		memcpy(standard_value, converted, bytes);
	XtFree(converted);
	if (targets)
		for (Atom a : more)
			standard_value[(*length)++] = (long) a;
	*value = standard_value;
	return True;
}

}  // namespace

size_t format_value(RGB c, char *out, size_t size)
{
	if (!size)
		return 0;
	int n = format_colour(app_resources.format, c, out, size);
	if (n < 0) {
		*out = '\0';
		return 0;
	}
	return (size_t) n < size ? (size_t) n : size - 1;
}

// A label, a window's name and a selection's text end at a NUL: the
// NULs a %c of 0 writes are left out, and the rest is kept.
size_t shown_value(RGB c, char *out, size_t size)
{
	size_t n = format_value(c, out, size), kept = 0;
	for (size_t i = 0; i < n; i++)
		if (out[i])
			out[kept++] = out[i];
	if (size)
		out[kept] = '\0';
	return kept;
}

void refresh_value_text()
{
	// a text that did not change (a step below the shown precision) is
	// neither set nor drawn again; the selection is taken anew all the same
	static bool labelled;  // the label holds value_text (at first, its resource's)
	char shown[sizeof value_text];
	shown_value(current_colour(), shown, sizeof shown);
	if (!labelled || strcmp(shown, value_text) != 0) {
		labelled = true;
		memcpy(value_text, shown, sizeof value_text);
		XtVaSetValues(tripleValue, XtNlabel, value_text, nullptr);
		redraw_now(tripleValue);
	}
	Display *d = XtDisplay(tripleValue);
	Time time = XtLastTimestampProcessed(d);
	own_selection(tripleValue, primary_color(d), time, answer_selection, lose_selection);
}

// PRIMARY and PRIMARY_COLOR answer alike. The text is read from the label
// at the moment of the request, so a paste gets what is shown.
Boolean convert_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                          XtPointer *value, unsigned long *length, int *format)
{
	if (standard_conversion(w, selection, target, type, value, length, format))
		return True;
	String label = nullptr;
	XtVaGetValues(tripleValue, XtNlabel, &label, nullptr);
	return text_answer(XtDisplay(w), *target, label ? label : "", type, value, length, format);
}

// Losing either selection turns the toggle off, through the resource so
// that the toggle's callback does not run and the other selection stays.
void lose_selection(Widget w, Atom *)
{
	XtVaSetValues(w, XtNstate, False, nullptr);
}

void value_toggled(Widget w, XtPointer, XtPointer)
{
	Boolean state = False;
	XtVaGetValues(w, XtNstate, &state, nullptr);
	Display *d = XtDisplay(w);
	Time time = XtLastTimestampProcessed(d);
	Atom atom = primary_color(d);
	if (state) {
		own_selection(w, atom, time, answer_selection, lose_selection);
		own_selection(w, XA_PRIMARY, time, answer_selection, lose_selection);
	} else {
		disown_selection(w, atom, time);
		disown_selection(w, XA_PRIMARY, time);
	}
}

}  // namespace tintwell
