// CLIPBOARD, the selection today's desktops paste with Ctrl+V. Unlike
// PRIMARY_COLOR, which follows the colour, it keeps the value as it was
// when copied; when the editor ends, a clipboard manager (the owner of
// CLIPBOARD_MANAGER) is asked to keep a copy, so that the value can still
// be pasted afterwards.
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include <X11/Intrinsic.h>
#include <X11/Composite.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>

#include "value/value.h"

namespace tintwell {

namespace {

char clipboard_text[VALUE_TEXT_SIZE];
bool clipboard_owned;

// How long the end waits for a clipboard manager to take the copy, by
// the clock, whatever the manager does; the editor answers its requests
// meanwhile.
constexpr unsigned long SAVE_TIMEOUT_MS = 2000;
bool save_finished;

AtomPtr manager_atom, save_targets_atom;

Boolean convert_clipboard(Widget w, Atom *, Atom *target, Atom *type, XtPointer *value,
                          unsigned long *length, int *format)
{
	Display *d = XtDisplay(w);
	if (*target == XA_TARGETS(d)) {
		// TIMESTAMP is answered by the toolkit itself, MULTIPLE by
		// answer_multiple, each pair through this procedure
		const long targets[] = {
			(long) XA_TARGETS(d), (long) multiple_atom(d),
			(long) XA_TIMESTAMP(d), (long) XA_STRING, (long) XA_UTF8_STRING(d),
			(long) XA_TEXT(d)};
		*type = XA_ATOM;
		*value = answer_copy(targets, sizeof targets);
		*length = sizeof targets / sizeof targets[0];
		*format = 32;
		return True;
	}
	if (!text_answer(d, *target, clipboard_text, type, value, length, format))
		return False;
	*value = answer_copy(*value, *length);
	return True;
}

void lose_clipboard(Widget, Atom *)
{
	clipboard_owned = false;
}

void saved(Widget, XtPointer, Atom *, Atom *, XtPointer value, unsigned long *, int *)
{
	XtFree((char *) value);
	save_finished = true;
}

// The clock of the wait, in milliseconds; it never jumps.
long long clock_ms()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A key goes to the widget under the pointer, and on to its parent when
// that widget takes no keys: the shell and mixingForm catch every key
// the others pass on. A widget that takes keys of its own (mixedColor's
// c and t) must copy itself, or it would swallow Ctrl+C. The others are
// left alone: an insensitive widget that took keys would drop them.
void install_on_tree(Widget w)
{
	// XtIsSubclass, not the XtIs... macros, which call a toolkit-private
	// function: a shell's children include the toolkit's extension objects
	if (!XtIsSubclass(w, widgetClass))
		return;
	if (w == toplevel || w == mixingForm || (XtBuildEventMask(w) & KeyPressMask))
		XtInstallAccelerators(w, mixingForm);
	if (!XtIsSubclass(w, compositeWidgetClass))
		return;
	WidgetList children = nullptr;
	Cardinal count = 0;
	XtVaGetValues(w, XtNchildren, &children, XtNnumChildren, &count, nullptr);
	for (Cardinal i = 0; i < count; i++)
		install_on_tree(children[i]);
}

}  // namespace

// The value shown now becomes the clipboard's, at the time of the key.
void copy_value(Widget, XEvent *, String *, Cardinal *)
{
	String label = nullptr;
	XtVaGetValues(tripleValue, XtNlabel, &label, nullptr);
	snprintf(clipboard_text, sizeof clipboard_text, "%s", label ? label : "");
	Display *d = XtDisplay(toplevel);
	clipboard_owned = own_selection(toplevel, XA_CLIPBOARD(d), XtLastTimestampProcessed(d),
		convert_clipboard, lose_clipboard);
}

// The copy keys are mixingForm's accelerators: installed, they join a
// widget's own translations instead of replacing them, and they work
// wherever in the window the pointer or the focus is. After the realize,
// when each widget's own translations have told which events it takes.
void install_copy_keys()
{
	install_on_tree(toplevel);
}

// The clipboard manager convention: convert CLIPBOARD_MANAGER to
// SAVE_TARGETS, naming the targets to keep; the manager then asks
// CLIPBOARD for them and answers the request when it has them. The wait
// looks at the clock between events and never blocks past its end, and
// end_within ends the editor then even in the middle of an answer.
void hand_over_clipboard()
{
	if (!clipboard_owned)
		return;
	long long deadline = clock_ms() + SAVE_TIMEOUT_MS;
	end_within(SAVE_TIMEOUT_MS);
	Display *d = XtDisplay(toplevel);
	Atom manager = atom_named(d, manager_atom, "CLIPBOARD_MANAGER");
	if (XGetSelectionOwner(d, manager) == None)
		return;
	XtAppContext app = XtWidgetToApplicationContext(toplevel);
	long keep[] = {(long) XA_UTF8_STRING(d), (long) XA_STRING};
	XtSetSelectionParameters(toplevel, manager, XA_ATOM, keep, std::size(keep), 32);
	save_finished = false;
	XtGetSelectionValue(toplevel, manager, atom_named(d, save_targets_atom, "SAVE_TARGETS"),
		saved, nullptr, XtLastTimestampProcessed(d));
	for (long long left; !save_finished && (left = deadline - clock_ms()) > 0;) {
		// only what is there: a mask with nothing ready would block
		if (XtInputMask pending = XtAppPending(app)) {
			XtAppProcessEvent(app, pending);
			continue;
		}
		XFlush(d);
		pollfd p = {ConnectionNumber(d), POLLIN, 0};
		poll(&p, 1, (int) left);
	}
}

}  // namespace tintwell
