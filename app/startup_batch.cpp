// Start-up over a slow link: every reply the editor waits for costs the
// link's latency before the window is usable. The requests whose answers
// the start-up can foresee (the colours the widgets' resources name, its
// own colour cells, the atoms it will intern) go out together, and their
// replies come back in the one wait for the atoms; each colour's and the
// cells' reply is taken where it is first needed. The toolkit stays in
// charge: Xlib answers the atoms from its cache, Xt converts every
// resource through its own tables and cache, and a colour the batch did
// not foresee, or could not get, is converted by Xt's own converter.
#include <algorithm>
#include <clocale>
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
#include <X11/Xlib-xcb.h>
#include <unistd.h>

#include "app/scale.h"
#include "app/tintwell.h"
#include "app/widgets.h"

namespace tintwell {

namespace {

enum State { UNSENT, PENDING, GOT, FAILED };

constexpr int MOST_COLOURS = 24;
constexpr int MOST_FONTS = 8;
constexpr int SPEC_SIZE = 128;  // longer colour or font names are left to Xt

struct Colour {
	char spec[SPEC_SIZE];
	State state;
	bool named;    // AllocNamedColor, else AllocColor
	unsigned seq;  // of the request, while PENDING
	unsigned long pixel;
};

// A font is opened and queried in the batch; the widgets' conversions
// take it from there, as Xt's converter would have loaded it.
struct Font {
	char spec[SPEC_SIZE];  // as the resource gives it: XtDefaultFont too
	State state;
	unsigned open_seq, query_seq;
	xcb_font_t fid;
	XFontStruct *font;
};

// An international label's font set, made by Xt's own converter.
struct FontSet {
	char spec[SPEC_SIZE];
};

struct Batch {
	Colour colours[MOST_COLOURS];
	int colour_count;
	int shell_colours;  // the first ones, asked before the cells
	State cells;
	unsigned cells_seq;
	Font fonts[MOST_FONTS];
	int font_count;
	FontSet font_sets[MOST_FONTS];
	int font_set_count;
	Display *display;
	Colormap colormap;
};
Batch batch;

// ---- foreseeing what the widgets will convert

bool is_default_colour(const char *spec)
{
	return XmuCompareISOLatin1(spec, XtDefaultForeground) == 0 ||
	       XmuCompareISOLatin1(spec, XtDefaultBackground) == 0;
}

// Adds spec to a list of the batch's foreseen entries, unless it is
// there already, too long to keep or the list is full.
template <typename Entry, int N>
void add_spec(Entry (&list)[N], int *count, const char *spec)
{
	if (strlen(spec) >= SPEC_SIZE || *count >= N)
		return;
	for (int i = 0; i < *count; i++)
		if (strcmp(list[i].spec, spec) == 0)
			return;
	snprintf(list[(*count)++].spec, SPEC_SIZE, "%s", spec);
}

// The entry for spec that went out in the batch; null if none did.
template <typename Entry, int N>
Entry *sent_spec(Entry (&list)[N], int count, const char *spec)
{
	for (int i = 0; i < count && i < N; i++)
		if (list[i].state != UNSENT && strcmp(list[i].spec, spec) == 0)
			return &list[i];
	return nullptr;
}

void add_font(const char *spec)
{
	add_spec(batch.fonts, &batch.font_count, spec);
}

void add_colour(const char *spec)
{
	if (!is_default_colour(spec))
		add_spec(batch.colours, &batch.colour_count, spec);
}

// The resources of a class the batch looks at, in the order of its
// resource list, which is the order Xt converts them in; made once per
// class, as the class's list does not change. Cursors are not among
// them: the scrollbars are created with none, and theirs are made once
// the window is drawn (app/startup.cpp).
enum Kind { PIXEL, FONT, FONT_SET };
struct Watched {
	XrmQuark name, cls;
	Kind kind;
	const char *default_string;  // null unless the default is a string
};
constexpr int MOST_WATCHED = 16;
constexpr int MOST_CLASSES = 8;
struct ClassResources {
	WidgetClass cls;
	int count;
	Watched watched[MOST_WATCHED];
};
ClassResources class_resources[MOST_CLASSES];
int class_count;

const ClassResources *resources_of(WidgetClass cls)
{
	for (int i = 0; i < class_count; i++)
		if (class_resources[i].cls == cls)
			return &class_resources[i];
	if (class_count == MOST_CLASSES)
		return nullptr;
	XtInitializeWidgetClass(cls);  // its resource list is then complete
	ClassResources &c = class_resources[class_count++];
	c = ClassResources{cls, 0, {}};
	XtResourceList list = nullptr;
	Cardinal count = 0;
	XtGetResourceList(cls, &list, &count);
	for (Cardinal i = 0; i < count && c.count < MOST_WATCHED; i++) {
		const XtResource &r = list[i];
		Kind kind;
		if (strcmp(r.resource_type, XtRPixel) == 0)
			kind = PIXEL;
		else if (strcmp(r.resource_type, XtRFontStruct) == 0)
			kind = FONT;
		else if (strcmp(r.resource_type, XtRFontSet) == 0)
			kind = FONT_SET;
		else
			continue;
		bool string_default = r.default_type && strcmp(r.default_type, XtRString) == 0;
		c.watched[c.count++] = {XrmPermStringToQuark(r.resource_name),
			XrmPermStringToQuark(r.resource_class), kind,
			string_default ? (const char *) r.default_addr : nullptr};
	}
	XtFree((char *) list);
	return &c;
}

// Colours and fonts of one widget at the path names, classes of depth
// components, looked up as Xt does: one search list for the widget,
// then each resource in it.
void foresee(XrmDatabase db, XrmQuark *names, XrmQuark *classes, int depth, WidgetClass cls,
             int given)
{
	const ClassResources *c = resources_of(cls);
	names[depth] = classes[depth] = NULLQUARK;
	XrmHashTable search[128];
	if (!c || !XrmQGetSearchList(db, names, classes, search, std::size(search)))
		return;  // Xt converts them all by itself
	if (given & TYPED_WHITE)
		add_colour("white");  // typed arguments are converted before the resources
	const XrmQuark string = XrmPermStringToQuark(XtRString);
	auto lookup = [&](XrmQuark name, XrmQuark cls, bool *found) -> const char * {
		XrmRepresentation type;
		XrmValue value;
		*found = XrmQGetSearchResource(search, name, cls, &type, &value);
		return *found && type == string ? (const char *) value.addr : nullptr;
	};
	bool found;
	const char *international = lookup(XrmPermStringToQuark(XtNinternational),
		XrmPermStringToQuark(XtCInternational), &found);
	bool uses_font_sets = is_true(international);
	const XrmQuark background = XrmPermStringToQuark(XtNbackground);
	const XrmQuark foreground = XrmPermStringToQuark(XtNforeground);
	for (int i = 0; i < c->count; i++) {
		const Watched &w = c->watched[i];
		if (given & GIVES_BACKGROUND && w.name == background)
			continue;
		if (given & TYPED_WHITE && w.name == foreground)
			continue;
		if (w.kind == FONT_SET && !uses_font_sets)
			continue;  // given as none at creation: see uses_font_set
		const char *value = lookup(w.name, w.cls, &found);
		if (!found)
			value = w.default_string;
		if (!value)
			continue;
		if (w.kind == PIXEL)
			add_colour(value);
		else if (w.kind == FONT)
			add_font(value);
		else
			add_spec(batch.font_sets, &batch.font_set_count, value);
	}
}

void foresee_tree(XrmDatabase db)
{
	XrmQuark names[5], classes[5];
	foresee(db, names, classes, resource_path(APPLICATION, names, classes),
		applicationShellWidgetClass, 0);
	batch.shell_colours = batch.colour_count;
	foresee(db, names, classes, resource_path(FORM, names, classes), formWidgetClass, 0);
	// every widget start_up creates: one missing here would have its
	// colours converted by Xt alone, each with a round trip of its own
	for (const FormChild &c : FORM_CHILDREN) {
		int depth = resource_path(child_of_form(c.name, *c.cls), names, classes);
		foresee(db, names, classes, depth, *c.cls, c.how);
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

void send_colour(xcb_connection_t *c, Colour &colour)
{
	if (colour.spec[0] == '#') {
		XColor exact;
		if (!XParseColor(batch.display, batch.colormap, colour.spec, &exact))
			return;
		colour.seq = xcb_alloc_color(c, batch.colormap, exact.red, exact.green, exact.blue)
			.sequence;
	} else if (server_resolves(colour.spec)) {
		colour.seq = xcb_alloc_named_color(c, batch.colormap, uint16_t(strlen(colour.spec)),
			colour.spec).sequence;
		colour.named = true;
	} else {
		return;
	}
	colour.state = PENDING;
}

// A reply is taken once, where it is first needed; a failed request's
// error comes back with it, not through Xlib's error handler.
void take_colour(Colour &colour)
{
	xcb_connection_t *c = XGetXCBConnection(batch.display);
	xcb_generic_error_t *error = nullptr;
	colour.state = FAILED;
	if (colour.named) {
		xcb_alloc_named_color_cookie_t cookie = {colour.seq};
		if (auto *r = xcb_alloc_named_color_reply(c, cookie, &error)) {
			colour.pixel = r->pixel;
			colour.state = GOT;
			free(r);
		}
	} else {
		xcb_alloc_color_cookie_t cookie = {colour.seq};
		if (auto *r = xcb_alloc_color_reply(c, cookie, &error)) {
			colour.pixel = r->pixel;
			colour.state = GOT;
			free(r);
		}
	}
	free(error);
}

// The font Xt's converter would load for spec: XtDefaultFont stands for
// the xtDefaultFont resource, else for any 12-point Latin-1 font. Null
// where the resource is not a name: Xt's converter handles that itself.
const char *font_name(const char *spec)
{
	if (XmuCompareISOLatin1(spec, XtDefaultFont) != 0)
		return spec;
	bool found;
	const char *name = resource_string(XtDatabase(batch.display), TOP_LEVEL, "xtDefaultFont",
		"XtDefaultFont", &found);
	return found ? name : XT_DEFAULT_FONT;
}

void send_font(xcb_connection_t *c, Font &f)
{
	const char *name = font_name(f.spec);
	if (!name)
		return;
	f.fid = xcb_generate_id(c);
	// checked: a name the server lacks is answered to us, not to Xlib's
	// error handler, and Xt's converter then says so as it always has
	f.open_seq = xcb_open_font_checked(c, f.fid, uint16_t(strlen(name)), name).sequence;
	f.query_seq = xcb_query_font(c, f.fid).sequence;
	f.state = PENDING;
}

// The font as XLoadQueryFont makes it, from the query's reply; Xlib
// frees it with XFreeFont as any other.
XFontStruct *font_struct(xcb_font_t fid, const xcb_query_font_reply_t *r)
{
	auto bounds = [](const xcb_charinfo_t &c) {
		return XCharStruct{c.left_side_bearing, c.right_side_bearing, c.character_width,
		                   c.ascent, c.descent, c.attributes};
	};
	auto *fs = (XFontStruct *) calloc(1, sizeof(XFontStruct));
	int properties = xcb_query_font_properties_length(r);
	int chars = xcb_query_font_char_infos_length(r);
	if (!fs)
		return nullptr;
	fs->fid = fid;
	fs->direction = r->draw_direction;
	fs->min_char_or_byte2 = r->min_char_or_byte2;
	fs->max_char_or_byte2 = r->max_char_or_byte2;
	fs->min_byte1 = r->min_byte1;
	fs->max_byte1 = r->max_byte1;
	fs->all_chars_exist = r->all_chars_exist;
	fs->default_char = r->default_char;
	fs->min_bounds = bounds(r->min_bounds);
	fs->max_bounds = bounds(r->max_bounds);
	fs->ascent = r->font_ascent;
	fs->descent = r->font_descent;
	fs->n_properties = properties;
	if (properties > 0) {
		fs->properties = (XFontProp *) calloc(size_t(properties), sizeof(XFontProp));
		const xcb_fontprop_t *p = xcb_query_font_properties(r);
		for (int i = 0; fs->properties && i < properties; i++)
			fs->properties[i] = XFontProp{p[i].name, p[i].value};
	}
	if (chars > 0) {
		fs->per_char = (XCharStruct *) calloc(size_t(chars), sizeof(XCharStruct));
		const xcb_charinfo_t *info = xcb_query_font_char_infos(r);
		for (int i = 0; fs->per_char && i < chars; i++)
			fs->per_char[i] = bounds(info[i]);
	}
	if ((properties > 0 && !fs->properties) || (chars > 0 && !fs->per_char)) {
		free(fs->properties);
		free(fs->per_char);
		free(fs);
		return nullptr;
	}
	return fs;
}

// The query's reply comes after the open's, so once it is in, whether
// the open failed is known without another wait.
void take_font(Font &f)
{
	xcb_connection_t *c = XGetXCBConnection(batch.display);
	xcb_query_font_cookie_t query = {f.query_seq};
	xcb_void_cookie_t open = {f.open_seq};
	xcb_generic_error_t *error = nullptr;
	xcb_query_font_reply_t *r = xcb_query_font_reply(c, query, &error);
	free(error);
	error = xcb_request_check(c, open);
	f.state = FAILED;
	if (r && !error) {
		f.font = font_struct(f.fid, r);
		if (f.font)
			f.state = GOT;
		else
			xcb_close_font(c, f.fid);
	}
	free(error);
	free(r);
}

// A Label's font set, when it is international, goes through Xt's own
// converter, so that its cache holds it when the widget asks.
void load_font_sets(Display *d)
{
	static String locale;
	locale = XrmQuarkToString(XrmStringToQuark(setlocale(LC_CTYPE, nullptr)));
	XrmValue args[2] = {{sizeof(Display *), (XPointer) &batch.display},
	                    {sizeof(String), (XPointer) &locale}};
	for (int i = 0; i < batch.font_set_count; i++) {
		XFontSet set = nullptr;
		const char *name = batch.font_sets[i].spec;
		XrmValue from = {(unsigned) strlen(name) + 1, (XPointer) name};
		XrmValue to = {sizeof set, (XPointer) &set};
		XtCallConverter(d, XtCvtStringToFontSet, args, 2, &from, &to, nullptr);
	}
}

// A converter's value, as Xt's own converters give it: into the room
// the caller gives, if any (false, with the size wanted, when it is too
// small), else in kept, the converter's own static.
template <typename T>
Boolean give(XrmValue *to, T value, T *kept)
{
	if (to->addr) {
		if (to->size < sizeof(T)) {
			to->size = sizeof(T);
			return False;
		}
		*(T *) to->addr = value;
	} else {
		*kept = value;
		to->addr = (XPointer) kept;
	}
	to->size = sizeof(T);
	return True;
}

// ---- the converter the widgets' colours go through

Colour *foreseen(const char *spec, XrmValue *args, Cardinal count)
{
	if (count != 2 || *(Colormap *) args[1].addr != batch.colormap ||
	    DisplayOfScreen(*(Screen **) args[0].addr) != batch.display)
		return nullptr;
	return sent_spec(batch.colours, batch.colour_count, spec);
}

Boolean convert_pixel(Display *d, XrmValue *args, Cardinal *count, XrmValue *from, XrmValue *to,
                      XtPointer *data)
{
	Colour *c = foreseen((const char *) from->addr, args, *count);
	if (c && c->state == PENDING)
		take_colour(*c);
	if (!c || c->state != GOT)
		return XtCvtStringToPixel(d, args, count, from, to, data);
	*data = (XtPointer) True;  // allocated: freed with the cache
	static Pixel pixel;
	return give(to, c->pixel, &pixel);
}

// As Xt's own: a colour this converter allocated goes when its cache entry does.
void free_pixel(XtAppContext, XrmValue *to, XtPointer data, XrmValue *args, Cardinal *count)
{
	if (data && *count == 2) {
		Screen *screen = *(Screen **) args[0].addr;
		XFreeColors(DisplayOfScreen(screen), *(Colormap *) args[1].addr, (Pixel *) to->addr, 1, 0);
	}
}

// ---- the converter the widgets' fonts go through

// The display argument as Xt's own font converter takes it.
void fetch_display(Widget w, Cardinal *, XrmValue *value)
{
	value->size = sizeof(Display *);
	value->addr = (XPointer) &DisplayOfScreen(XtScreenOfObject(w));
}
const XtConvertArgRec display_arg[] = {{XtProcedureArg, (XtPointer) fetch_display, 0}};

Boolean convert_font(Display *d, XrmValue *args, Cardinal *count, XrmValue *from, XrmValue *to,
                     XtPointer *data)
{
	Font *f = nullptr;
	if (*count == 1 && *(Display **) args[0].addr == batch.display)
		f = sent_spec(batch.fonts, batch.font_count, (const char *) from->addr);
	if (f && f->state == PENDING)
		take_font(*f);
	if (!f || f->state != GOT)
		return XtCvtStringToFontStruct(d, args, count, from, to, data);
	f->state = FAILED;  // handed to Xt's cache, which frees it: never again
	static XFontStruct *font;
	if (give(to, f->font, &font))
		return True;
	XFreeFont(batch.display, f->font);
	return False;
}

// As Xt's own: the font goes when its cache entry does.
void free_font(XtAppContext, XrmValue *to, XtPointer, XrmValue *args, Cardinal *)
{
	XFreeFont(*(Display **) args[0].addr, *(XFontStruct **) to->addr);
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
	bool want_cells = !static_default_visual(d);
	foresee_tree(XtDatabase(d));
	XtAppContext app = XtDisplayToApplicationContext(d);
	XtAppSetTypeConverter(app, XtRString, XtRPixel, convert_pixel,
		const_cast<XtConvertArgRec *>(colorConvertArgs), 2, XtCacheByDisplay, free_pixel);
	XtAppSetTypeConverter(app, XtRString, XtRFontStruct, convert_font,
		const_cast<XtConvertArgRec *>(display_arg), 1, XtCacheByDisplay, free_font);

	// Requests sent through XCB follow whatever Xlib holds unsent, in
	// order, and wait in XCB's buffer until the atoms below flush it.
	// In the order Xt would ask: the shell's colours, the cells, the widgets'.
	xcb_connection_t *c = XGetXCBConnection(d);
	auto send_cells = [&] {
		if (!want_cells || batch.cells != UNSENT)
			return;
		batch.cells_seq = xcb_alloc_color_cells(c, False, batch.colormap, ALLOCATED_CELLS, 0)
			.sequence;
		batch.cells = PENDING;
	};
	for (int i = 0; i < batch.colour_count; i++) {
		if (i == batch.shell_colours)
			send_cells();
		send_colour(c, batch.colours[i]);
	}
	send_cells();
	for (int i = 0; i < batch.font_count; i++)
		send_font(c, batch.fonts[i]);
	// Xlib's cache keeps the atoms for every later XInternAtom, Xt's
	// included; each is made if absent, as those calls would make it. The
	// one wait here also brings in the replies above.
	char *names[START_UP_ATOM_COUNT];
	for (int i = 0; i < START_UP_ATOM_COUNT; i++)
		names[i] = const_cast<char *>(start_up_atom_names[i]);
	Atom atoms[START_UP_ATOM_COUNT];
	XInternAtoms(d, names, START_UP_ATOM_COUNT, False, atoms);
	skip_font_extension();
	load_font_sets(d);
}

bool take_allocated_cells(unsigned long *pixels)
{
	if (batch.cells == UNSENT)
		return XAllocColorCells(display, colormap, False, nullptr, 0, pixels, ALLOCATED_CELLS);
	if (batch.cells != PENDING)
		return false;
	batch.cells = FAILED;
	xcb_connection_t *c = XGetXCBConnection(display);
	xcb_alloc_color_cells_cookie_t cookie = {batch.cells_seq};
	xcb_generic_error_t *error = nullptr;
	xcb_alloc_color_cells_reply_t *r = xcb_alloc_color_cells_reply(c, cookie, &error);
	free(error);
	if (!r)
		return false;
	if (xcb_alloc_color_cells_pixels_length(r) == ALLOCATED_CELLS) {
		const uint32_t *got = xcb_alloc_color_cells_pixels(r);
		std::copy(got, got + ALLOCATED_CELLS, pixels);
		batch.cells = GOT;
	}
	free(r);
	return batch.cells == GOT;
}

// Colours foreseen but never converted (a widget the user's resources
// changed) are still allocated; their replies are let go. Such fonts
// are closed.
void end_start_up_requests()
{
	xcb_connection_t *c = XGetXCBConnection(display);
	for (int i = 0; i < batch.colour_count; i++)
		if (batch.colours[i].state == PENDING) {
			xcb_discard_reply(c, batch.colours[i].seq);
			batch.colours[i].state = FAILED;
		}
	for (int i = 0; i < batch.font_count; i++) {
		Font &f = batch.fonts[i];
		if (f.state == PENDING)
			take_font(f);
		if (f.state == GOT)
			XFreeFont(display, f.font);
		f.state = FAILED;
	}
}

// A Label draws with its font set only when it is international. When
// it is not, converting the default font set costs four round trips (two
// ListFonts, two QueryFont) and the locale's font data for nothing, so
// the start-up gives such a widget no font set at creation.
bool uses_font_set(const char *name, WidgetClass cls)
{
	return is_true(resource_string(XtScreenDatabase(XtScreen(toplevel)),
		child_of_form(name, cls), XtNinternational, XtCInternational));
}

}  // namespace tintwell
