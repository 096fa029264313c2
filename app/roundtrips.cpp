// Start-up over a slow link: every reply the editor waits for costs the
// link's latency before the window is usable. The requests whose answers
// the start-up can foresee (the atoms it will intern, the colours the
// widgets' resources name, its own colour cells) go out together, ahead
// of the first font the widgets load, and their replies come back with
// that font's: one wait for all of them. The toolkit stays in charge:
// Xlib answers the atoms from its cache, Xt converts every resource
// through its own tables and cache, and a colour the batch did not
// foresee, or could not get, is converted by Xt's own converter as before.
#include <algorithm>
#include <clocale>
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
#include <X11/Xlibint.h>
#include <unistd.h>

#include "app/tintwell.h"
#include "cells/cells.h"

// Xlib's own atom cache, which XInternAtoms fills from its replies in
// the same way; exported, but declared in a header Xlib does not install.
extern "C" void _XUpdateAtomCache(Display *dpy, const char *name, Atom atom, unsigned long sig,
                                  int idx, int n);

namespace tintwell {

namespace {

// What the start-up interns: the shell's properties, the window manager's
// protocol, PRIMARY_COLOR and Xt's selection atoms; all are made if
// absent, as the calls that ask for them do.
constexpr const char *START_UP_ATOMS[] = {
	"WM_LOCALE_NAME", "WM_CLIENT_LEADER", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "PRIMARY_COLOR",
	"INCR", "MULTIPLE", "TIMESTAMP", "_XT_SELECTION_0",
};
constexpr int ATOM_COUNT = std::size(START_UP_ATOMS);

// The widgets as start_up creates them, in its order, with the colour
// resources it gives as arguments: those are never looked up. A widget
// missing here has its colours converted by Xt alone, each with a round
// trip of its own.
constexpr int GIVES_BACKGROUND = 1;
constexpr int TYPED_WHITE = 2;  // foreground "white", converted from a string
struct Planned {
	const char *name;
	WidgetClass *cls;
	int given;
};
const Planned planned[] = {
	{"redLocked",      &labelWidgetClass,     0},
	{"greenLocked",    &labelWidgetClass,     0},
	{"blueLocked",     &labelWidgetClass,     0},
	{"title",          &labelWidgetClass,     0},
	{"redScroll",      &scrollbarWidgetClass, 0},
	{"greenScroll",    &scrollbarWidgetClass, 0},
	{"blueScroll",     &scrollbarWidgetClass, 0},
	{"lockedScroll",   &scrollbarWidgetClass, 0},
	{"mixedColor",     &labelWidgetClass,     GIVES_BACKGROUND | TYPED_WHITE},
	{"redIntensity",   &widgetClass,          GIVES_BACKGROUND},
	{"greenIntensity", &widgetClass,          GIVES_BACKGROUND},
	{"blueIntensity",  &widgetClass,          GIVES_BACKGROUND},
	{"tripleValue",    &toggleWidgetClass,    0},
	{"quit",           &commandWidgetClass,   0},
	{"hueLabel",       &labelWidgetClass,     0},
	{"satLabel",       &labelWidgetClass,     0},
	{"valLabel",       &labelWidgetClass,     0},
	{"hueScroll",      &scrollbarWidgetClass, 0},
	{"satScroll",      &scrollbarWidgetClass, 0},
	{"valScroll",      &scrollbarWidgetClass, 0},
	{"colorMemory",    &widgetClass,          GIVES_BACKGROUND},  // all 36 alike
};

enum State { UNSENT, PENDING, GOT, FAILED };

constexpr int MOST_COLOURS = 24;
constexpr int MOST_FONTS = 8;
constexpr int SPEC_SIZE = 64;  // longer colour or font names are left to Xt

struct Colour {
	char spec[SPEC_SIZE];
	State state;
	bool named;  // AllocNamedColor, else AllocColor
	unsigned long seq;
	unsigned long pixel;
};

struct Batch {
	unsigned long atom_seq[ATOM_COUNT];
	State atoms[ATOM_COUNT];
	Colour colours[MOST_COLOURS];
	int colour_count;
	int shell_colours;  // the first ones, asked before the cells
	bool want_cells;
	State cells;
	unsigned long cells_seq;
	unsigned long cell_pixels[ALLOCATED_CELLS];
	char fonts[MOST_FONTS][SPEC_SIZE];
	int font_count;
	char font_sets[MOST_FONTS][SPEC_SIZE];
	int font_set_count;
	unsigned long first_seq, last_seq;
	int waiting;
	Display *display;
	Colormap colormap;
};
Batch batch;
_XAsyncHandler batch_handler;
bool handler_queued;

// ---- foreseeing what the widgets will convert

bool is_default_colour(const char *spec)
{
	return XmuCompareISOLatin1(spec, XtDefaultForeground) == 0 ||
	       XmuCompareISOLatin1(spec, XtDefaultBackground) == 0;
}

void add_name(char (*list)[SPEC_SIZE], int *count, int most, const char *name)
{
	if (strlen(name) >= SPEC_SIZE || *count >= most)
		return;
	for (int i = 0; i < *count; i++)
		if (strcmp(list[i], name) == 0)
			return;
	snprintf(list[(*count)++], SPEC_SIZE, "%s", name);
}

void add_colour(const char *spec)
{
	if (is_default_colour(spec) || strlen(spec) >= SPEC_SIZE)
		return;
	for (int i = 0; i < batch.colour_count; i++)
		if (strcmp(batch.colours[i].spec, spec) == 0)
			return;
	if (batch.colour_count >= MOST_COLOURS)
		return;
	Colour &c = batch.colours[batch.colour_count++];
	snprintf(c.spec, sizeof c.spec, "%s", spec);
	c.state = UNSENT;
}

// The database's entry for one resource of the widget at path: its
// string, or nullptr when it has none; found is false when it has no
// entry at all.
const char *database_string(XrmDatabase db, XrmQuark *names, XrmQuark *classes, int depth,
                            const char *name, const char *cls, bool *found)
{
	names[depth] = XrmStringToQuark(name);
	classes[depth] = XrmStringToQuark(cls);
	names[depth + 1] = classes[depth + 1] = NULLQUARK;
	XrmRepresentation type;
	XrmValue value;
	*found = XrmQGetResource(db, names, classes, &type, &value);
	return *found && type == XrmPermStringToQuark(XtRString) ? (const char *) value.addr
	                                                         : nullptr;
}

// The value Xt will convert for one resource of a widget at path: the
// database's string, else the resource's default when that is a string.
const char *resource_string(XrmDatabase db, XrmQuark *names, XrmQuark *classes, int depth,
                            const XtResource &r)
{
	bool found;
	const char *value =
		database_string(db, names, classes, depth, r.resource_name, r.resource_class, &found);
	if (found)
		return value;
	if (r.default_type && strcmp(r.default_type, XtRString) == 0)
		return (const char *) r.default_addr;
	return nullptr;
}

// The path of mixingForm's child name of class cls, after the application's
// name as the toolkit took it (-name changes it) and its class; depth 1
// leaves out the child and the form.
void set_path(XrmQuark *names, XrmQuark *classes, int depth, const char *name = nullptr,
              WidgetClass cls = nullptr)
{
	String application, application_class;
	XtGetApplicationNameAndClass(display, &application, &application_class);
	names[0] = XrmStringToQuark(application);
	classes[0] = XrmStringToQuark(application_class);
	if (depth < 2)
		return;
	names[1] = XrmStringToQuark("mixingForm");
	classes[1] = XrmStringToQuark(formWidgetClass->core_class.class_name);
	if (depth < 3)
		return;
	names[2] = XrmStringToQuark(name);
	classes[2] = XrmStringToQuark(cls->core_class.class_name);
}

// Whether the resource at path is set to a true value in db.
bool resource_true(XrmDatabase db, XrmQuark *names, XrmQuark *classes, int depth,
                   const char *name, const char *cls)
{
	bool found;
	const char *v = database_string(db, names, classes, depth, name, cls, &found);
	if (!v)
		return false;
	for (const char *yes : {"true", "yes", "on", "1"})
		if (XmuCompareISOLatin1(v, yes) == 0)
			return true;
	return false;
}

// Colours and fonts of one widget, in the order of its resource list,
// which is the order Xt converts them in.
void foresee(XrmDatabase db, XrmQuark *names, XrmQuark *classes, int depth, WidgetClass cls,
             int given)
{
	XtInitializeWidgetClass(cls);  // its resource list is then complete
	if (given & TYPED_WHITE)
		add_colour("white");  // typed arguments are converted before the resources
	XtResourceList list = nullptr;
	Cardinal count = 0;
	XtGetResourceList(cls, &list, &count);
	for (Cardinal i = 0; i < count; i++) {
		const XtResource &r = list[i];
		bool pixel = strcmp(r.resource_type, XtRPixel) == 0;
		bool font = strcmp(r.resource_type, XtRFontStruct) == 0;
		bool font_set = strcmp(r.resource_type, XtRFontSet) == 0;
		if (!pixel && !font && !font_set)
			continue;
		if (given & GIVES_BACKGROUND && strcmp(r.resource_name, XtNbackground) == 0)
			continue;
		if (given & TYPED_WHITE && strcmp(r.resource_name, XtNforeground) == 0)
			continue;
		if (font_set && !resource_true(db, names, classes, depth, XtNinternational,
		                               XtCInternational))
			continue;  // given as none at creation: see uses_font_set
		const char *value = resource_string(db, names, classes, depth, r);
		if (!value)
			continue;
		if (pixel)
			add_colour(value);
		else if (font)
			add_name(batch.fonts, &batch.font_count, MOST_FONTS, value);
		else
			add_name(batch.font_sets, &batch.font_set_count, MOST_FONTS, value);
	}
	XtFree((char *) list);
}

void foresee_tree(XrmDatabase db)
{
	XrmQuark names[5], classes[5];
	set_path(names, classes, 1);
	foresee(db, names, classes, 1, applicationShellWidgetClass, 0);
	batch.shell_colours = batch.colour_count;
	set_path(names, classes, 2);
	foresee(db, names, classes, 2, formWidgetClass, 0);
	for (const Planned &p : planned) {
		set_path(names, classes, 3, p.name, *p.cls);
		foresee(db, names, classes, 3, *p.cls, p.given);
	}
}

// ---- the batch and its replies

// A name that Xlib would resolve on the client (a colour space
// specification, or a name in a client-side colour database) is left to
// Xt, so that the server sees the same request it would have seen.
bool server_resolves(const char *spec)
{
	static int client_database = -1;
	if (client_database < 0)
		client_database = getenv("XCMSDB") || access("/usr/share/X11/Xcms.txt", F_OK) == 0;
	return !client_database && !strchr(spec, ':') && spec[0] != '#';
}

// The handler leaves the queue with the last reply; Xlib has read the
// next handler's link before it calls this one.
void finished()
{
	if (--batch.waiting == 0 && handler_queued) {
		DeqAsyncHandler(batch.display, &batch_handler);
		handler_queued = false;
	}
}

Bool take_reply(Display *d, xReply *rep, char *buf, int len, XPointer)
{
	unsigned long seq = (unsigned long) X_DPY_GET_LAST_REQUEST_READ(d);
	if (seq < batch.first_seq || seq > batch.last_seq)
		return False;
	bool error = rep->generic.type == X_Error;
	for (int i = 0; i < ATOM_COUNT; i++) {
		if (batch.atoms[i] != PENDING || batch.atom_seq[i] != seq)
			continue;
		batch.atoms[i] = error ? FAILED : GOT;
		if (!error) {
			xInternAtomReply reply;
			auto *r = (xInternAtomReply *) _XGetAsyncReply(d, (char *) &reply, rep, buf, len,
				(SIZEOF(xInternAtomReply) - SIZEOF(xReply)) >> 2, True);
			if (r->atom)
				_XUpdateAtomCache(d, START_UP_ATOMS[i], r->atom, 0, -1, 0);
		}
		finished();
		return True;
	}
	for (int i = 0; i < batch.colour_count; i++) {
		Colour &c = batch.colours[i];
		if (c.state != PENDING || c.seq != seq)
			continue;
		c.state = error ? FAILED : GOT;
		if (!error && c.named) {
			xAllocNamedColorReply reply;
			auto *r = (xAllocNamedColorReply *) _XGetAsyncReply(d, (char *) &reply, rep, buf,
				len, (SIZEOF(xAllocNamedColorReply) - SIZEOF(xReply)) >> 2, True);
			c.pixel = r->pixel;
		} else if (!error) {
			xAllocColorReply reply;
			auto *r = (xAllocColorReply *) _XGetAsyncReply(d, (char *) &reply, rep, buf, len,
				(SIZEOF(xAllocColorReply) - SIZEOF(xReply)) >> 2, True);
			c.pixel = r->pixel;
		}
		finished();
		return True;
	}
	if (batch.cells == PENDING && batch.cells_seq == seq) {
		batch.cells = FAILED;
		if (!error) {
			xAllocColorCellsReply reply;
			auto *r = (xAllocColorCellsReply *) _XGetAsyncReply(d, (char *) &reply, rep, buf, len,
				0, False);
			CARD32 pixels[ALLOCATED_CELLS];
			if (r->nPixels == ALLOCATED_CELLS) {
				_XGetAsyncData(d, (char *) pixels, buf, len, SIZEOF(xAllocColorCellsReply),
					sizeof pixels, int(r->length << 2));
				for (int k = 0; k < ALLOCATED_CELLS; k++)
					batch.cell_pixels[k] = pixels[k];
				batch.cells = GOT;
			} else {
				_XGetAsyncData(d, nullptr, buf, len, SIZEOF(xAllocColorCellsReply), 0,
					int(r->length << 2));
			}
		}
		finished();
		return True;
	}
	return False;
}

unsigned long sent(Display *d)
{
	return (unsigned long) X_DPY_GET_REQUEST(d);
}

// A request followed by a name, in the output buffer: nothing is flushed
// before the batch is complete.
template <typename Request>
Request *named_request(Display *dpy, int opcode, const char *name, CARD16 *nbytes)
{
	size_t n = strlen(name), padded = (n + 3) & ~size_t(3);
	auto *req = (Request *) _XGetRequest(dpy, CARD8(opcode), sizeof(Request) + padded);
	char *bytes = (char *) (req + 1);
	memset(bytes, 0, padded);
	memcpy(bytes, name, n);
	*nbytes = CARD16(n);
	return req;
}

void send_atoms(Display *dpy)
{
	for (int i = 0; i < ATOM_COUNT; i++) {
		CARD16 n;
		auto *req = named_request<xInternAtomReq>(dpy, X_InternAtom, START_UP_ATOMS[i], &n);
		req->nbytes = n;
		req->onlyIfExists = False;
		batch.atom_seq[i] = sent(dpy);
		batch.atoms[i] = PENDING;
		batch.waiting++;
	}
}

void send_colour(Display *dpy, Colour &c)
{
	if (c.spec[0] == '#') {
		XColor exact;
		if (!XParseColor(dpy, batch.colormap, c.spec, &exact))
			return;
		xAllocColorReq *req;
		GetReq(AllocColor, req);
		req->cmap = batch.colormap;
		req->red = exact.red;
		req->green = exact.green;
		req->blue = exact.blue;
	} else if (server_resolves(c.spec)) {
		CARD16 n;
		auto *req = named_request<xAllocNamedColorReq>(dpy, X_AllocNamedColor, c.spec, &n);
		req->cmap = batch.colormap;
		req->nbytes = n;
		c.named = true;
	} else {
		return;
	}
	c.seq = sent(dpy);
	c.state = PENDING;
	batch.waiting++;
}

void send_cells(Display *dpy)
{
	xAllocColorCellsReq *req;
	GetReq(AllocColorCells, req);
	req->cmap = batch.colormap;
	req->contiguous = False;
	req->colors = ALLOCATED_CELLS;
	req->planes = 0;
	batch.cells_seq = sent(dpy);
	batch.cells = PENDING;
	batch.waiting++;
}

// Replies not in yet are fetched with one wait.
void await_batch()
{
	if (batch.waiting > 0)
		XSync(batch.display, False);
}

// Fonts go through Xt's own converters, so that its cache holds them
// when the widgets ask; their replies come after the batch's.
void load_fonts(Display *d)
{
	XrmValue display_arg[2] = {{sizeof(Display *), (XPointer) &batch.display}, {0, nullptr}};
	for (int i = 0; i < batch.font_count; i++) {
		XFontStruct *font = nullptr;
		XrmValue from = {(unsigned) strlen(batch.fonts[i]) + 1, (XPointer) batch.fonts[i]};
		XrmValue to = {sizeof font, (XPointer) &font};
		XtCallConverter(d, XtCvtStringToFontStruct, display_arg, 1, &from, &to, nullptr);
	}
	static String locale;
	locale = XrmQuarkToString(XrmStringToQuark(setlocale(LC_CTYPE, nullptr)));
	display_arg[1] = {sizeof(String), (XPointer) &locale};
	for (int i = 0; i < batch.font_set_count; i++) {
		XFontSet set = nullptr;
		XrmValue from = {(unsigned) strlen(batch.font_sets[i]) + 1, (XPointer) batch.font_sets[i]};
		XrmValue to = {sizeof set, (XPointer) &set};
		XtCallConverter(d, XtCvtStringToFontSet, display_arg, 2, &from, &to, nullptr);
	}
}

// ---- the converter the widgets' colours go through

const Colour *foreseen(const char *spec, XrmValue *args, Cardinal count)
{
	if (count != 2 || *(Colormap *) args[1].addr != batch.colormap ||
	    DisplayOfScreen(*(Screen **) args[0].addr) != batch.display)
		return nullptr;
	for (int i = 0; i < batch.colour_count; i++)
		if (batch.colours[i].state != UNSENT && strcmp(batch.colours[i].spec, spec) == 0)
			return &batch.colours[i];
	return nullptr;
}

Boolean convert_pixel(Display *d, XrmValue *args, Cardinal *count, XrmValue *from, XrmValue *to,
                      XtPointer *data)
{
	const Colour *c = foreseen((const char *) from->addr, args, *count);
	if (c && c->state == PENDING)
		await_batch();
	if (!c || c->state != GOT)
		return XtCvtStringToPixel(d, args, count, from, to, data);
	*data = (XtPointer) True;  // allocated: freed with the cache
	static Pixel pixel;
	if (to->addr) {
		if (to->size < sizeof(Pixel)) {
			to->size = sizeof(Pixel);
			return False;
		}
		*(Pixel *) to->addr = c->pixel;
	} else {
		pixel = c->pixel;
		to->addr = (XPointer) &pixel;
	}
	to->size = sizeof(Pixel);
	return True;
}

// As Xt's own: a colour this converter allocated goes when its cache entry does.
void free_pixel(XtAppContext, XrmValue *to, XtPointer data, XrmValue *args, Cardinal *count)
{
	if (data && *count == 2) {
		Screen *screen = *(Screen **) args[0].addr;
		XFreeColors(DisplayOfScreen(screen), *(Colormap *) args[1].addr, (Pixel *) to->addr, 1, 0);
	}
}

// ---- the font extension

// Xlib asks whether the server has the extension that shares font metrics
// through shared memory at the first font, in a round trip of its own.
// It saves memory for large fonts among clients on the server's machine;
// over a network it cannot share, and the editor's one small font gains
// nothing. Most servers have no such extension. So, unless the user has
// said otherwise, Xlib is told by its own variable not to ask: fonts then
// come as on a server without it, with the same metrics.
void skip_font_extension()
{
	setenv("XF86BIGFONT_DISABLE", "1", 0);
}

}  // namespace

void send_start_up_requests()
{
	Display *d = display;
	batch = Batch{};
	batch.display = d;
	batch.colormap = DefaultColormap(d, DefaultScreen(d));
	batch.want_cells = !static_default_visual(d);
	foresee_tree(XtDatabase(d));
	XtAppSetTypeConverter(XtDisplayToApplicationContext(d), XtRString, XtRPixel, convert_pixel,
		const_cast<XtConvertArgRec *>(colorConvertArgs), 2, XtCacheByDisplay, free_pixel);

	LockDisplay(d);
	// queued first: Xlib expects replies only to what it sends while an
	// asynchronous handler waits
	batch_handler.next = d->async_handlers;
	batch_handler.handler = take_reply;
	batch_handler.data = nullptr;
	d->async_handlers = &batch_handler;
	handler_queued = true;
	batch.first_seq = sent(d) + 1;
	send_atoms(d);
	// in the order Xt would ask: the shell's colours, the cells, the widgets'
	for (int i = 0; i < batch.colour_count; i++) {
		if (i == batch.shell_colours && batch.want_cells)
			send_cells(d);
		send_colour(d, batch.colours[i]);
	}
	if (batch.want_cells && batch.cells == UNSENT)
		send_cells(d);
	batch.last_seq = sent(d);
	UnlockDisplay(d);
	skip_font_extension();
	load_fonts(d);
}

bool take_allocated_cells(unsigned long *pixels)
{
	if (batch.cells == UNSENT)
		return XAllocColorCells(display, colormap, False, nullptr, 0, pixels, ALLOCATED_CELLS);
	if (batch.cells == PENDING)
		await_batch();
	if (batch.cells != GOT)
		return false;
	std::copy(batch.cell_pixels, batch.cell_pixels + ALLOCATED_CELLS, pixels);
	return true;
}

// A Label draws with its font set only when it is international. When
// it is not, converting the default font set costs four round trips (two
// ListFonts, two QueryFont) and the locale's font data for nothing, so
// the start-up gives such a widget no font set at creation.
bool uses_font_set(const char *name, WidgetClass cls)
{
	XrmQuark names[5], classes[5];
	set_path(names, classes, 3, name, cls);
	return resource_true(XtScreenDatabase(XtScreen(toplevel)), names, classes, 3,
		XtNinternational, XtCInternational);
}

}  // namespace tintwell
