// Every ownership of the editor's selections hands Xt a convert procedure
// and no done procedure. Xt then writes each answer, frees it with XtFree
// and forgets the reply. With a done procedure it would keep a record, a
// timer and an event handler for each reply until the requestor deleted
// its property, which a careless requestor never does (and a reply to the
// root window is never released): every later request would pay for them
// all.
//
// MULTIPLE is answered here rather than by Xt, which ends every pair with
// a round trip: a list of 100,000 pairs kept the editor from everything
// else for seconds. Here the pairs are converted by the same procedures
// and written one after the other, with no wait; the errors of a
// requestor that goes away meanwhile are dropped: the requests of every
// answer are noted below, and the error handler asks selection_error.
#include <cstdlib>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>

#include "value/value.h"

namespace tintwell {

namespace {

// Xt is told of each selection once, at its first ownership, which costs
// it a GetSelectionOwner wait; from then on the editor keeps the truth
// here. Xt goes on answering requests with the convert procedure, and
// never sees a SelectionClear of these selections (dispatch_selection_clear
// takes them), so it never thinks the selection lost: each later
// XtOwnSelection with the time Xt was told sends nothing. Losing the
// selection is noted from the SelectionClear event, and taking it back
// is a bare SetSelectionOwner at the triggering event's time, with no
// wait: whether the server accepts it follows from the times (a time
// before the new owner's is ignored by the server, so it is not sent).
struct Owned {
	Atom selection;  // None: a free entry
	Widget widget;
	Time time;       // of the ownership held or last held
	Time xt_time;    // the time Xt was told at the first ownership
	bool held;
	Time lost_time;  // the time of the ownership that ended ours
	Time changed;    // of the last own_selection, held or not
	unsigned long serial;  // of the last SetSelectionOwner: clears before it are stale
	unsigned long checked_serial;  // the take the owner is being asked about
	unsigned check;        // the sequence of that GetSelectionOwner
	XtConvertSelectionProc convert;
	XtLoseSelectionProc lose;
};
constexpr int SELECTIONS = 4;  // PRIMARY_COLOR, PRIMARY, CLIPBOARD, and room
Owned owned[SELECTIONS];

Owned *owner_of(Atom selection)
{
	for (Owned &o : owned)
		if (o.selection == selection)
			return &o;
	return nullptr;
}

// The ownership ended: the editor's lose procedure is told, as Xt would.
void end_ownership(Owned &o, Time time)
{
	o.held = false;
	o.lost_time = time;
	Atom selection = o.selection;
	if (o.lose)
		o.lose(o.widget, &selection);
}

// Xt's lose procedure, for the ends Xt itself sees (a widget destroyed).
void lost(Widget w, Atom *selection)
{
	Owned *o = owner_of(*selection);
	if (o && o->widget == w && o->held)
		end_ownership(*o, o->time);
}

// Where Xt would send a value in pieces (INCR). No value of the editor's
// comes near it: a pair of MULTIPLE that did is refused instead.
unsigned long largest_value(Display *d)
{
	long most = XMaxRequestSize(d) < 65536 ? XMaxRequestSize(d) : 65536;
	return (unsigned long) most * 4 - 100;
}

// The list of pairs is read in one reply of at most this many: more than
// any requestor asks for at once (a clipboard manager saving every target
// asks a few), and 4 MiB read. A longer list is refused whole, since the
// pairs past the end could not be marked refused.
constexpr long MULTIPLE_PAIRS_MAX = 262144;

// Converts one pair and writes it to the requestor; false if refused.
// A convert procedure that asked XtGetSelectionRequest would get nothing
// here; the editor's do not ask.
bool answer_pair(const Owned &o, const XSelectionRequestEvent &r, Atom target, Atom property)
{
	if (property == None)
		return false;
	Display *d = r.display;
	Atom type = None;
	XtPointer value = nullptr;
	unsigned long length = 0;
	int format = 0;
	if (target == XA_TIMESTAMP(d)) {
		// as Xt answers it: the time the selection was taken at
		long time = (long) o.time;
		XChangeProperty(d, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
			(unsigned char *) &time, 1);
		return true;
	}
	Atom selection = r.selection;
	if (!o.convert(o.widget, &selection, &target, &type, &value, &length, &format))
		return false;
	size_t bytes = value_bytes(length, format);
	bool sent = bytes != (size_t) -1 && length * (unsigned long) format / 8 <= largest_value(d);
	if (sent)
		XChangeProperty(d, r.requestor, property, type, format, PropModeReplace,
			(unsigned char *) value, (int) length);
	XtFree((char *) value);
	return sent;
}

// The ICCCM's MULTIPLE: the property holds (target, property) pairs;
// each is converted and written, a refused one has its target set to
// None in the list written back. False if nothing could be answered.
bool answer_pairs(const Owned &o, const XSelectionRequestEvent &r, Atom list)
{
	Display *d = r.display;
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char *data = nullptr;
	if (XGetWindowProperty(d, r.requestor, list, 0, 2 * MULTIPLE_PAIRS_MAX, False,
	                       AnyPropertyType, &type, &format, &count, &after, &data) != Success)
		return false;
	bool ok = type != None && format == 32 && after == 0;
	long *pairs = (long *) data;  // Xlib hands format 32 out as longs
	bool refused = false;
	// a pair answered into the list's own property would overwrite the
	// list: it is refused, and the list kept
	for (unsigned long i = 0; ok && i + 1 < count; i += 2)
		if ((Atom) pairs[i + 1] == list ||
		    !answer_pair(o, r, (Atom) pairs[i], (Atom) pairs[i + 1])) {
			pairs[i] = None;
			refused = true;
		}
	if (refused)
		XChangeProperty(d, r.requestor, list, type, 32, PropModeReplace, data, (int) count);
	if (data)
		XFree(data);
	return ok;
}

}  // namespace

Atom atom_named(Display *d, AtomPtr &holder, const char *name)
{
	if (!holder)
		holder = XmuMakeAtom(name);
	return XmuInternAtom(d, holder);
}

Atom multiple_atom(Display *d)
{
	static AtomPtr holder;
	return atom_named(d, holder, start_up_atom_names[MULTIPLE_ATOM]);
}

size_t value_bytes(unsigned long length, int format)
{
	switch (format) {
	case 8:
		return length;
	case 16:
		return length * sizeof(short);
	case 32:
		return length * sizeof(long);
	default:
		return (size_t) -1;
	}
}

namespace {

// The answer to a text target that is not plain ASCII, until the next one.
char encoded[ENCODED_SIZE];

}  // namespace

void name_window(Display *d, Window w, Atom name, const char *net_name, const char *text)
{
	static char latin1[ENCODED_SIZE], utf8[ENCODED_SIZE];
	const char *codeset = locale_codeset();
	size_t n = encode_text(text, codeset, true, latin1, sizeof latin1);
	XChangeProperty(d, w, name, XA_STRING, 8, PropModeReplace, (const unsigned char *) latin1,
	                int(n));
	n = encode_text(text, codeset, false, utf8, sizeof utf8);
	XChangeProperty(d, w, XInternAtom(d, net_name, False), XA_UTF8_STRING(d), 8,
	                PropModeReplace, (const unsigned char *) utf8, int(n));
}

Boolean text_answer(Display *d, Atom target, const char *text, Atom *type, XtPointer *value,
                    unsigned long *length, int *format)
{
	if (target != XA_STRING && target != XA_UTF8_STRING(d) && target != XA_TEXT(d))
		return False;
	bool ascii = plain_ascii(text);
	bool utf8 = target == XA_UTF8_STRING(d) || (target == XA_TEXT(d) && !ascii);
	*type = utf8 ? XA_UTF8_STRING(d) : XA_STRING;
	*format = 8;
	if (ascii) {
		*value = (XtPointer) text;
		*length = strlen(text);
		return True;
	}
	*length = encode_text(text, locale_codeset(), !utf8, encoded, sizeof encoded);
	*value = (XtPointer) encoded;
	return True;
}

XtPointer answer_copy(const void *data, size_t bytes)
{
	char *copy = XtMalloc(bytes ? (Cardinal) bytes : 1);
	if (bytes)
		memcpy(copy, data, bytes);
	return copy;
}

// convert_selection hands out storage of its own (the label's text, its
// buffer of standard targets); Xt frees what it is given, so it gets a copy.
Boolean answer_selection(Widget w, Atom *selection, Atom *target, Atom *type,
                         XtPointer *value, unsigned long *length, int *format)
{
	if (!convert_selection(w, selection, target, type, value, length, format))
		return False;
	size_t bytes = value_bytes(*length, *format);
	if (bytes == (size_t) -1)
		return False;
	*value = answer_copy(*value, bytes);
	return True;
}

namespace {

void take_back(Owned &o, Time time);

// A take back is ignored by the server if yet another client took the
// selection meanwhile at a later time, which no event tells: the owner is
// asked, and the answer taken when it is in, with no wait. Changes made
// since, which took nothing as the selection seemed held, take it at the
// last one's time; with none since, it is lost.
void owner_answered(XtPointer data)
{
	Owned &o = *static_cast<Owned *>(data);
	void *reply = nullptr;
	if (!reply_in(XtDisplay(o.widget), o.check, &reply))
		return;
	Window owner = static_cast<xcb_get_selection_owner_reply_t *>(reply)->owner;
	free(reply);
	if (!o.held || o.serial != o.checked_serial || owner == XtWindow(o.widget))
		return;
	if (o.changed != CurrentTime && o.time != CurrentTime && o.changed > o.time)
		take_back(o, o.changed);
	else
		end_ownership(o, CurrentTime);
}

void check_owner(Owned &o)
{
	xcb_connection_t *c = XGetXCBConnection(XtDisplay(o.widget));
	o.check = xcb_get_selection_owner(c, xcb_atom_t(o.selection)).sequence;
	o.checked_serial = o.serial;
	if (!when_in(owner_answered, &o))
		xcb_discard_reply(c, o.check);
}

void take_back(Owned &o, Time time)
{
	Display *d = XtDisplay(o.widget);
	o.serial = XNextRequest(d);
	XSetSelectionOwner(d, o.selection, XtWindow(o.widget), time);
	o.held = true;
	o.time = time;
	check_owner(o);
}

}  // namespace

Boolean own_selection(Widget w, Atom selection, Time time, XtConvertSelectionProc convert,
                      XtLoseSelectionProc lose)
{
	Owned *o = owner_of(selection);
	if (!o || o->widget != w) {
		if (!XtOwnSelection(w, selection, time, convert, lost, nullptr))
			return False;
		if (!o)
			o = owner_of(None);
		if (o)
			*o = Owned{selection, w, time, time, true, CurrentTime, time, 0, 0, 0, convert, lose};
		return True;
	}
	o->convert = convert;
	o->lose = lose;
	o->changed = time;
	// Xt takes itself for the owner still: the procedures change, nothing is sent
	XtOwnSelection(w, selection, o->xt_time, convert, lost, nullptr);
	// held since a time of its own, or taken at the server's own time and
	// now given an event's: nothing to send
	if (o->held && (o->time != CurrentTime || time == CurrentTime))
		return True;
	if (!o->held && time != CurrentTime && o->lost_time != CurrentTime && time < o->lost_time)
		return False;  // the server would keep the newer owner
	if (!o->held) {
		take_back(*o, time);
		return True;
	}
	// held since the server's time at start-up: given the event's
	o->serial = XNextRequest(XtDisplay(w));
	XSetSelectionOwner(XtDisplay(w), selection, XtWindow(w), time);
	o->time = time;
	return True;
}

// As Xt gives a selection up: not for a time before the ownership.
void disown_selection(Widget w, Atom selection, Time time)
{
	Owned *o = owner_of(selection);
	if (!o || o->widget != w || !o->held)
		return;
	if (time != CurrentTime && o->time != CurrentTime && time < o->time)
		return;
	o->serial = XNextRequest(XtDisplay(w));
	XSetSelectionOwner(XtDisplay(w), selection, None, time);
	end_ownership(*o, time);
}

namespace {

// As Xt checks any request: refused unless the selection is the editor's
// now, owned by the window the request was sent to, since before its time.
// Xt itself checks against the time of the first ownership only.
bool request_in_ownership(const Owned *o, const XSelectionRequestEvent &request)
{
	return o && o->held && XtWindow(o->widget) == request.owner &&
	       (request.time == CurrentTime || o->time == CurrentTime || request.time >= o->time);
}

// MULTIPLE and TIMESTAMP are answered here, from the ownership as the
// editor holds it, and so is every refusal; false leaves the request to Xt.
bool answer_here(const XSelectionRequestEvent &request)
{
	Display *d = request.display;
	const Owned *o = owner_of(request.selection);
	bool multiple = request.target == multiple_atom(d);
	if (!o && !multiple)
		return false;  // no selection of the editor's: as Xt leaves it
	bool in = request_in_ownership(o, request);
	if (in && !multiple && request.target != XA_TIMESTAMP(d))
		return false;
	// an obsolete requestor names no property: the target is the property
	Atom property = request.property != None ? request.property : request.target;
	XSelectionEvent notify{};
	notify.type = SelectionNotify;
	notify.display = d;
	notify.requestor = request.requestor;
	notify.selection = request.selection;
	notify.target = request.target;
	notify.time = request.time;
	notify.property = None;
	if (in && (multiple ? answer_pairs(*o, request, property)
	                    : answer_pair(*o, request, request.target, property)))
		notify.property = property;
	XSendEvent(d, request.requestor, False, NoEventMask, (XEvent *) &notify);
	XFlush(d);
	return true;
}

}  // namespace

// Answering a selection reads and writes properties of the requestor's
// window, and a requestor may name a property atom or a window that does
// not exist: the errors of the requests made while a request is answered
// are the peer's. The dispatch of selection requests is also where
// MULTIPLE is taken from Xt and answered in one pass.
bool answering_selection;

namespace {

// The serials of the requests made while answering a selection request:
// the answer open now (from answer_first on), and the closed ones whose
// errors may still come, each [first, end). Xt ends its answers with a
// round trip, a MULTIPLE answered here does not wait: its errors are in
// once the server is known to have handled its last request, and only
// then is it let go. Answers with none of the editor's own requests
// between them make one span.
struct Answer {
	unsigned long first, end;
};
constexpr int ANSWERS = 64;
Answer answers[ANSWERS];
int answer_count;
unsigned long answer_first;
XtEventDispatchProc previous_dispatcher;

}  // namespace

bool selection_error(unsigned long serial)
{
	if (answering_selection && serial >= answer_first)
		return true;
	for (int i = 0; i < answer_count; i++)
		if (serial >= answers[i].first && serial < answers[i].end)
			return true;
	return false;
}

namespace {

void close_answer(Display *d)
{
	unsigned long end = XNextRequest(d);
	unsigned long handled = LastKnownRequestProcessed(d);
	int kept = 0;
	for (int i = 0; i < answer_count; i++)
		if (answers[i].end > handled + 1)
			answers[kept++] = answers[i];
	answer_count = kept;
	if (end == answer_first || end <= handled + 1)
		return;
	if (kept && answers[kept - 1].end == answer_first)
		answers[kept - 1].end = end;
	else if (kept < ANSWERS)
		answers[answer_count++] = {answer_first, end};
	else {
		// every span still open: one wait brings all their errors in,
		// while this answer's scope still holds
		XSync(d, False);
		answer_count = 0;
	}
}

// Xt answers a request, its property write included, inside the dispatch
// of its SelectionRequest event; MULTIPLE, TIMESTAMP and refusals are
// answered here.
Boolean dispatch_selection_request(XEvent *event)
{
	Display *d = event->xany.display;
	answering_selection = true;
	answer_first = XNextRequest(d);
	Boolean dispatched = True;
	if (!answer_here(event->xselectionrequest))
		dispatched = previous_dispatcher(event);
	close_answer(d);
	answering_selection = false;
	return dispatched;
}

XtEventDispatchProc previous_clear_dispatcher;

// Another client took a selection of the editor's: Xt is not told (see
// Owned). A clear from before the editor's last SetSelectionOwner is of
// an ownership already taken back, unless that take was timed too early.
Boolean dispatch_selection_clear(XEvent *event)
{
	const XSelectionClearEvent &clear = event->xselectionclear;
	Owned *o = owner_of(clear.selection);
	if (!o || XtWindow(o->widget) != clear.window)
		return previous_clear_dispatcher(event);
	// a take timed before the clear's is ignored by the server, whenever
	// it came; at the same time, or at the server's own, the later request wins
	bool later = clear.serial >= o->serial;
	if (o->held && (o->time == CurrentTime || clear.time == CurrentTime ? later
	                : clear.time > o->time || (clear.time == o->time && later)))
		end_ownership(*o, clear.time);
	return True;
}

}  // namespace

void scope_selection_errors()
{
	XtEventDispatchProc old = XtSetEventDispatcher(display, SelectionRequest,
		dispatch_selection_request);
	if (old != dispatch_selection_request)
		previous_dispatcher = old;
	old = XtSetEventDispatcher(display, SelectionClear, dispatch_selection_clear);
	if (old != dispatch_selection_clear)
		previous_clear_dispatcher = old;
}


}  // namespace tintwell
