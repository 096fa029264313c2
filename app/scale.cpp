// The scale: one whole number for the whole window. At 1 the fallback
// lines go in as they stand; at N every pixel size they give, and every
// toolkit default the layout rests on, goes in N times larger, and the
// labels get a font of N times the default's pixel size. The user's own
// entries win over all of it: nothing merged here overrides one.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <strings.h>

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>

#include "app/scale.h"
#include "app/tintwell.h"
#include "app/widgets.h"

namespace tintwell {

namespace {

constexpr int BASE_DPI = 96;

// The fallback resources whose values are pixel sizes.
const char *const SIZE_RESOURCES[] = {
	XtNwidth, XtNheight, XtNborderWidth, XtNhorizDistance, XtNvertDistance, "loupeSize",
};

// Toolkit defaults the layout rests on, for the widgets of these classes
// that neither the user nor the fallback lines give a value: the class
// and the default come from the class's resource list. Command's list
// holds a marker that its initialize resolves, for the rectangle that
// quit is, to the thickness Command.h gives ("0 if shaped, else 2").
struct ToolkitSize {
	WidgetClass *cls;
	const char *name;
	int resolved;  // what the widget makes of a marker default; 0: none
};
constexpr int COMMAND_HIGHLIGHT = 2;
// class                  resource               resolved
const ToolkitSize TOOLKIT_SIZES[] = {
	{&coreWidgetClass,      XtNborderWidth,        0},
	{&formWidgetClass,      XtNdefaultDistance,    0},
	{&labelWidgetClass,     XtNinternalWidth,      0},
	{&labelWidgetClass,     XtNinternalHeight,     0},
	{&commandWidgetClass,   XtNhighlightThickness, COMMAND_HIGHLIGHT},
	{&scrollbarWidgetClass, XtNminimumThumb,       0},
};

// The one list asked for: the default's description at every size, in
// Latin-1 alone. The default's first match is Latin-1 on the servers
// there are, and the labels' text needs no more; the list is then half as
// long as for every ISO 8859 part, and takes the server half the time. A
// default of another part is not in it, and is kept as it is.
constexpr char LISTED_FONTS[] = "-*-*-*-R-*-*-*-*-*-*-*-*-ISO8859-1";
constexpr int MOST_LISTED = 4000;

constexpr int MOST_LINES = 160;
constexpr int LINE_SIZE = 96;
constexpr int FONT_SIZE = 256;
constexpr int MOST_ADDED = 160;

// Room for the lines at the scale: rewritten fallback lines, then the
// toolkit defaults and the fonts added.
const char *scaled_lines[MOST_LINES];
char rewritten[MOST_LINES][LINE_SIZE];
const char *added_lines[MOST_ADDED];
char added[MOST_ADDED][LINE_SIZE + FONT_SIZE];
char font_name[FONT_SIZE];

bool is_size_resource(const char *spec, size_t length)
{
	size_t start = length;
	while (start > 0 && spec[start - 1] != '.' && spec[start - 1] != '*')
		start--;
	for (const char *r : SIZE_RESOURCES)
		if (strlen(r) == length - start && strncmp(spec + start, r, length - start) == 0)
			return true;
	return false;
}

// "spec: digits" with a size resource, rewritten at n into out; false
// for any other line.
bool scale_line(const char *line, int n, char *out, size_t size)
{
	const char *colon = strchr(line, ':');
	if (!colon || !is_size_resource(line, size_t(colon - line)))
		return false;
	const char *value = colon + 1;
	while (*value == ' ' || *value == '\t')
		value++;
	if (!isdigit((unsigned char) *value))
		return false;
	char *end;
	long v = strtol(value, &end, 10);
	if (*end || v > 32767 / MOST_SCALE)
		return false;
	snprintf(out, size, "%.*s: %ld", int(colon - line), line, v * n);
	return true;
}

// ---- font names (XLFD: fourteen fields after a leading dash)

constexpr int FIELDS = 14;
enum { FOUNDRY, FAMILY, WEIGHT, SLANT, SETWIDTH, STYLE, PIXELS, POINTS, RES_X, RES_Y, SPACING,
       AVERAGE_WIDTH, REGISTRY, ENCODING };
constexpr int SIZE_FIELDS[] = {PIXELS, POINTS, RES_X, RES_Y, AVERAGE_WIDTH};

struct Xlfd {
	char text[FONT_SIZE];
	const char *field[FIELDS];
};

// The names come from the server and the one chosen goes into a resource
// line: a name with anything but printable ASCII, or with the backslash
// that escapes in a line, is no name to take.
bool split_xlfd(const char *name, Xlfd *x)
{
	if (name[0] != '-' || strlen(name) >= FONT_SIZE)
		return false;
	for (const char *p = name; *p; p++)
		if (*p < ' ' || *p > '~' || *p == '\\')
			return false;
	snprintf(x->text, FONT_SIZE, "%s", name + 1);
	char *p = x->text;
	for (int i = 0; i < FIELDS; i++) {
		x->field[i] = p;
		char *dash = strchr(p, '-');
		if (i == FIELDS - 1)
			return !dash;
		if (!dash)
			return false;
		*dash = '\0';
		p = dash + 1;
	}
	return false;
}

// A size field of a name from the server as a number: decimal digits,
// no more than the 16-bit metrics of the protocol can give a font. A
// sign, a matrix ("[...]") or a number past that is no size to compute with.
constexpr long MOST_FONT_PIXELS = 32767;

bool font_size(const char *field, int *value)
{
	size_t length = strlen(field);
	if (length == 0 || length > 5)
		return false;
	long v = 0;
	for (const char *p = field; *p; p++) {
		if (!isdigit((unsigned char) *p))
			return false;
		v = v * 10 + (*p - '0');
	}
	if (v > MOST_FONT_PIXELS)
		return false;
	*value = int(v);
	return true;
}

bool same(const char *a, const char *b)
{
	return strcasecmp(a, b) == 0;
}

bool matches(const Xlfd &pattern, const Xlfd &name)
{
	for (int i = 0; i < FIELDS; i++)
		if (strcmp(pattern.field[i], "*") != 0 && !same(pattern.field[i], name.field[i]))
			return false;
	return true;
}

// An outline font lists 0 for every size; a bitmap the server would
// scale lists its resolution, and is no outline.
bool is_outline(const Xlfd &x)
{
	for (int f : SIZE_FIELDS)
		if (strcmp(x.field[f], "0") != 0)
			return false;
	return true;
}

bool monospaced(const Xlfd &x)
{
	return same(x.field[SPACING], "c") || same(x.field[SPACING], "m");
}

// How like the default an outline is: its family, then its spacing, its
// weight and its width.
bool same_family(const Xlfd &x, const Xlfd &d)
{
	return same(x.field[FOUNDRY], d.field[FOUNDRY]) && same(x.field[FAMILY], d.field[FAMILY]);
}

int likeness(const Xlfd &x, const Xlfd &d)
{
	return same_family(x, d) * 8 + (monospaced(x) == monospaced(d)) * 4 +
	       same(x.field[WEIGHT], d.field[WEIGHT]) * 2 + same(x.field[SETWIDTH], d.field[SETWIDTH]);
}

int add_line(int count, const char *spec, const char *resource, const char *value)
{
	if (count == MOST_ADDED)
		return count;
	snprintf(added[count], sizeof added[count], "*%s.%s: %s", spec, resource, value);
	added_lines[count] = added[count];
	return count + 1;
}

// A size the class's resource list gives as its default, with the
// resource's class; false where it gives none as a number.
bool toolkit_default(const ToolkitSize &t, int *value, const char **resource_class)
{
	XtInitializeWidgetClass(*t.cls);  // its resource list is then complete
	XtResourceList list = nullptr;
	Cardinal count = 0;
	XtGetResourceList(*t.cls, &list, &count);
	bool found = false;
	for (Cardinal i = 0; i < count && !found; i++) {
		const XtResource &r = list[i];
		if (strcmp(r.resource_name, t.name) != 0 || !r.default_type ||
		    strcmp(r.default_type, XtRImmediate) != 0)
			continue;
		*value = int(intptr_t(r.default_addr));
		*resource_class = r.resource_class;  // a quark's string: stays valid
		found = true;
	}
	XtFree((char *) list);
	if (found && *value > 32767 / MOST_SCALE)
		*value = t.resolved;  // a marker, not a size
	return found && *value > 0;
}

// The toolkit defaults, for the form and each kind of child, where the
// merged database has no value of the user's or the fallback lines'.
int add_toolkit_sizes(XrmDatabase db, int count)
{
	struct Default {
		int value;
		const char *resource_class;
	} defaults[std::size(TOOLKIT_SIZES)];
	for (size_t k = 0; k < std::size(TOOLKIT_SIZES); k++)
		if (!toolkit_default(TOOLKIT_SIZES[k], &defaults[k].value, &defaults[k].resource_class))
			defaults[k].value = 0;
	auto add_for = [&](const ResourceOwner &owner, WidgetClass cls) {
		for (size_t k = 0; k < std::size(TOOLKIT_SIZES); k++) {
			const ToolkitSize &t = TOOLKIT_SIZES[k];
			WidgetClass c = cls;
			while (c && c != *t.cls)
				c = c->core_class.superclass;
			if (!c || !defaults[k].value)
				continue;
			bool given;
			resource_string(db, owner, t.name, defaults[k].resource_class, &given);
			if (given)
				continue;
			char value[16];
			snprintf(value, sizeof value, "%d", defaults[k].value * scale);
			count = add_line(count, owner.name ? owner.name : "mixingForm", t.name, value);
		}
	};
	add_for(FORM, formWidgetClass);
	for (const FormChild &c : FORM_CHILDREN)
		add_for(child_of_form(c.name, *c.cls), *c.cls);
	return count;
}

// The font, for every text child that has none of the user's: one
// XListFonts, and only when some child needs it. A user's xtDefaultFont
// is the user's font, and the labels keep it; so do international labels,
// which draw with a font set.
int add_fonts(XrmDatabase db, int count)
{
	if (resource_string(db, TOP_LEVEL, "xtDefaultFont", "XtDefaultFont"))
		return count;
	bool wanted[std::size(FORM_CHILDREN)] = {};
	bool any = false;
	for (size_t i = 0; i < std::size(FORM_CHILDREN); i++) {
		const FormChild &c = FORM_CHILDREN[i];
		bool has_font;
		resource_string(db, child_of_form(c.name, *c.cls), XtNfont, XtCFont, &has_font);
		wanted[i] = (c.how & TEXT) && !has_font &&
		            !is_true(resource_string(db, child_of_form(c.name, *c.cls),
		                                     XtNinternational, XtCInternational));
		any = any || wanted[i];
	}
	if (!any)
		return count;
	int n = 0;
	char **names = XListFonts(display, LISTED_FONTS, MOST_LISTED, &n);
	bool chosen = names &&
		choose_scaled_font(XT_DEFAULT_FONT, names, n, scale, font_name, sizeof font_name);
	if (names)
		XFreeFontNames(names);
	if (!chosen)
		return count;
	for (size_t i = 0; i < std::size(FORM_CHILDREN); i++)
		if (wanted[i])
			count = add_line(count, FORM_CHILDREN[i].name, XtNfont, font_name);
	return count;
}

}  // namespace

bool parse_scale(const char *value, int *n)
{
	if (!value || value[0] < '1' || value[0] > '0' + MOST_SCALE)
		return false;
	for (const char *p = value + 1; *p; p++)
		if (*p != ' ' && *p != '\t')
			return false;
	*n = value[0] - '0';
	return true;
}

int scale_from_dpi(const char *dpi)
{
	if (!dpi)
		return 1;
	char *end;
	double v = strtod(dpi, &end);
	while (*end == ' ' || *end == '\t')
		end++;
	if (end == dpi || *end || !std::isfinite(v) || v <= 0)
		return 1;
	double n = std::floor(v / BASE_DPI + 0.5);
	return n < 1 ? 1 : n > MOST_SCALE ? MOST_SCALE : int(n);
}

int scaled_fallback_lines(int n, const char **lines)
{
	int count = fallback_count < MOST_LINES ? fallback_count : MOST_LINES;
	for (int i = 0; i < count; i++) {
		lines[i] = fallback_resources[i];
		if (n > 1 && scale_line(fallback_resources[i], n, rewritten[i], sizeof rewritten[i]))
			lines[i] = rewritten[i];
	}
	return count;
}

bool choose_scaled_font(const char *default_pattern, char **names, int count, int n, char *out,
                        size_t size)
{
	Xlfd pattern, d, x;
	if (!split_xlfd(default_pattern, &pattern) || n < 1 || n > MOST_SCALE)
		return false;
	int i = 0;
	for (; i < count; i++)
		if (split_xlfd(names[i], &d) && matches(pattern, d))
			break;
	int pixels = 0;
	if (i == count || !font_size(d.field[PIXELS], &pixels) || pixels <= 0)
		return false;
	long long target = (long long) pixels * n;
	if (target > MOST_FONT_PIXELS)
		return false;
	auto kin = [&](const Xlfd &f) {
		return same(f.field[SLANT], d.field[SLANT]) && same(f.field[REGISTRY], d.field[REGISTRY]) &&
		       same(f.field[ENCODING], d.field[ENCODING]);
	};

	// an outline at the size, named whole in out: a name cut would name
	// a font that does not exist
	char named[FONT_SIZE + 16];
	int best = -1, best_likeness = -1;
	for (int k = 0; k < count; k++) {
		if (!split_xlfd(names[k], &x) || !kin(x) || !is_outline(x) || likeness(x, d) <= best_likeness)
			continue;
		int length = snprintf(named, sizeof named, "-%s-%s-%s-%s-%s-%s-%lld-0-0-0-%s-0-%s-%s",
			x.field[FOUNDRY], x.field[FAMILY], x.field[WEIGHT], x.field[SLANT], x.field[SETWIDTH],
			x.field[STYLE], target, x.field[SPACING], x.field[REGISTRY], x.field[ENCODING]);
		if (length < 0 || (size_t) length >= size || (size_t) length >= sizeof named)
			continue;
		best = k;
		best_likeness = likeness(x, d);
		memcpy(out, named, (size_t) length + 1);
	}
	if (best >= 0)
		return true;

	// the nearest bitmap size of the default's family; of two as near,
	// the one of the default's weight, then of its width
	long long best_distance = 0;
	for (int k = 0; k < count; k++) {
		int p = 0;
		if (!split_xlfd(names[k], &x) || !kin(x) || !same_family(x, d) ||
		    !font_size(x.field[PIXELS], &p) || p <= pixels || strlen(names[k]) >= size)
			continue;
		long long distance = std::llabs(p - target);
		int l = likeness(x, d);
		if (best < 0 || distance < best_distance ||
		    (distance == best_distance && l > best_likeness)) {
			best = k;
			best_distance = distance;
			best_likeness = l;
		}
	}
	if (best < 0 || std::llabs(pixels - target) <= best_distance)
		return false;
	memcpy(out, names[best], strlen(names[best]) + 1);
	return true;
}

void merge_scaled_resources(Screen *screen)
{
	XrmDatabase db = XtScreenDatabase(screen);
	const XtResource &scale_resource = resource_table[SCALE_RESOURCE];
	const char *given = resource_string(db, APPLICATION, scale_resource.resource_name,
		scale_resource.resource_class);
	int n = 1;
	if (given) {
		if (!parse_scale(given, &n)) {
			static char message[96];
			char shown[32];
			show_format(given, shown, sizeof shown);
			snprintf(message, sizeof message, "tintwell: scale \"%s\" is not 1, 2, 3 or 4", shown);
			fatal(message);
		}
	} else {
		n = scale_from_dpi(resource_string(db, TOP_LEVEL, "Xft.dpi", "Xft.Dpi"));
	}
	set_scale(n);
	if (scale == 1) {
		merge_fallback_resources(screen, fallback_resources, fallback_count);
		return;
	}
	int count = scaled_fallback_lines(scale, scaled_lines);
	merge_fallback_resources(screen, scaled_lines, count);
	db = XtScreenDatabase(screen);
	int added_count = add_toolkit_sizes(db, 0);
	added_count = add_fonts(db, added_count);
	merge_fallback_resources(screen, added_lines, added_count);
}

}  // namespace tintwell
