// Colours read from text: what users copy from web pages, theme files,
// palettes and the editor's own report. Everything is read by hand, not
// with strtol or strtod, whose reading of a number depends on the locale.
#include <cmath>
#include <cstring>

#include "colour/colour.h"

namespace tintwell {

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

char lower(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

unsigned short from_level(int level)
{
	return (unsigned short) (level * 257);
}

// The nearest level, halves up, of a fraction held to 0..1.
int level_of(double fraction)
{
	if (!(fraction > 0.0))
		return 0;
	if (fraction >= 1.0)
		return 255;
	return (int) std::floor(fraction * 255.0 + 0.5);
}

struct Span {
	const char *p, *end;

	bool done() const { return p == end; }
	void skip_blanks()
	{
		while (p < end && is_blank(*p))
			p++;
	}
	// Takes c, and the blanks after it, if it comes next.
	bool take(char c)
	{
		if (p == end || *p != c)
			return false;
		p++;
		skip_blanks();
		return true;
	}
	// Takes a word of letters, case ignored, if it comes next.
	bool take_word(const char *word)
	{
		size_t n = strlen(word);
		if ((size_t) (end - p) < n)
			return false;
		for (size_t i = 0; i < n; i++)
			if (lower(p[i]) != word[i])
				return false;
		p += n;
		return true;
	}
};

// #rgb, #rrggbb, #rrrgggbbb, #rrrrggggbbbb as XParseColor reads them:
// each channel's digits are its most significant bits.
bool read_hash(Span s, RGB *out)
{
	size_t n = (size_t) (s.end - s.p);
	if (n != 3 && n != 6 && n != 9 && n != 12)
		return false;
	size_t digits = n / 3;
	unsigned channel[3];
	for (int i = 0; i < 3; i++) {
		channel[i] = 0;
		for (size_t j = 0; j < digits; j++) {
			int v = hex_value(*s.p++);
			if (v < 0)
				return false;
			channel[i] = channel[i] << 4 | (unsigned) v;
		}
		channel[i] <<= 16 - 4 * digits;
	}
	*out = RGB{(unsigned short) channel[0], (unsigned short) channel[1],
		(unsigned short) channel[2]};
	return true;
}

bool read_bare_hex(Span s, RGB *out)
{
	return s.end - s.p == 6 && read_hash(s, out);
}

// A decimal level 0 to 255, leading zeros allowed.
bool read_level(Span &s, int *level)
{
	int v = 0, digits = 0;
	while (!s.done() && is_digit(*s.p)) {
		v = v * 10 + (*s.p++ - '0');
		if (v > 255)
			return false;
		digits++;
	}
	*level = v;
	return digits > 0;
}

// Blanks, or one comma or slash with blanks around it.
bool read_separator(Span &s)
{
	const char *start = s.p;
	s.skip_blanks();
	if (!s.done() && (*s.p == ',' || *s.p == '/')) {
		s.p++;
		s.skip_blanks();
	}
	return s.p > start;
}

// "R G B", "R,G,B", "R/G/B", then perhaps blanks and a name: a GIMP
// palette's body line, or what -format '%3d %3d %3d' reports.
bool read_triple(Span s, RGB *out, const char **name)
{
	int l[3];
	for (int i = 0; i < 3; i++)
		if ((i > 0 && !read_separator(s)) || !read_level(s, &l[i]))
			return false;
	*name = nullptr;
	if (!s.done()) {
		if (!is_blank(*s.p))
			return false;
		s.skip_blanks();
		*name = s.p;
	}
	*out = RGB{from_level(l[0]), from_level(l[1]), from_level(l[2])};
	return true;
}

// A CSS number: a sign, digits, a fraction, an exponent; at least one digit.
bool read_number(Span &s, double *value)
{
	const char *start = s.p;
	double sign = 1.0;
	if (!s.done() && (*s.p == '+' || *s.p == '-'))
		sign = *s.p++ == '-' ? -1.0 : 1.0;
	double v = 0.0;
	int digits = 0;
	while (!s.done() && is_digit(*s.p)) {
		v = v * 10.0 + (*s.p++ - '0');
		digits++;
	}
	if (!s.done() && *s.p == '.') {
		s.p++;
		double scale = 0.1;
		while (!s.done() && is_digit(*s.p)) {
			v += (*s.p++ - '0') * scale;
			scale /= 10.0;
			digits++;
		}
	}
	if (!digits) {
		s.p = start;
		return false;
	}
	if (!s.done() && (*s.p == 'e' || *s.p == 'E')) {
		Span e{s.p + 1, s.end};
		int esign = 1, exponent = 0, edigits = 0;
		if (!e.done() && (*e.p == '+' || *e.p == '-'))
			esign = *e.p++ == '-' ? -1 : 1;
		while (!e.done() && is_digit(*e.p)) {
			if (exponent < 1000)
				exponent = exponent * 10 + (*e.p - '0');
			e.p++;
			edigits++;
		}
		if (edigits) {
			v *= std::pow(10.0, esign * exponent);
			s.p = e.p;
		}
	}
	*value = sign * v;
	return true;
}

// The arguments of a CSS colour function, after its "(": three values
// and perhaps an alpha, either all apart by commas (rgb(1, 2, 3, 0.5)) or
// by blanks with the alpha after a slash (rgb(1 2 3 / 50%)). Each value
// is a number with its unit: "%" or a hue's angle, turned into what
// value_of makes of it; the alpha is read and dropped.
struct Value {
	double number;
	bool percent;
	double turns;  // an angle in turns; 0 for no angle unit
	bool angle;
};

bool read_value(Span &s, Value *v)
{
	if (!read_number(s, &v->number))
		return false;
	v->percent = false;
	v->angle = false;
	if (s.take('%')) {
		v->percent = true;
		return true;
	}
	const struct {
		const char *unit;
		double per_turn;
	} angles[] = {{"deg", 360.0}, {"grad", 400.0}, {"rad", 6.283185307179586}, {"turn", 1.0}};
	for (const auto &a : angles)
		if (s.take_word(a.unit)) {
			v->angle = true;
			v->turns = v->number / a.per_turn;
			break;
		}
	s.skip_blanks();
	return true;
}

bool read_arguments(Span &s, Value v[3])
{
	s.skip_blanks();
	if (!read_value(s, &v[0]))
		return false;
	bool commas = s.take(',');
	for (int i = 1; i < 3; i++)
		if ((i > 1 && commas && !s.take(',')) || !read_value(s, &v[i]))
			return false;
	if (commas ? s.take(',') : s.take('/')) {
		Value alpha;
		if (!read_value(s, &alpha) || alpha.angle)
			return false;
	}
	return s.take(')') && s.done();
}

double hue_to_rgb(double t1, double t2, double h)
{
	if (h < 0)
		h += 6;
	if (h >= 6)
		h -= 6;
	if (h < 1)
		return (t2 - t1) * h + t1;
	if (h < 3)
		return t2;
	if (h < 4)
		return (t2 - t1) * (4 - h) + t1;
	return t1;
}

// rgb(), rgba(), hsl(), hsla(), as CSS reads them: values past their
// range are held to it.
bool read_css(Span s, RGB *out)
{
	bool hsl;
	if (s.take_word("rgb"))
		hsl = false;
	else if (s.take_word("hsl"))
		hsl = true;
	else
		return false;
	s.take_word("a");
	if (!s.take('('))
		return false;
	Value v[3];
	if (!read_arguments(s, v))
		return false;
	int level[3];
	if (!hsl) {
		for (int i = 0; i < 3; i++) {
			if (v[i].angle)
				return false;
			level[i] = level_of(v[i].percent ? v[i].number / 100.0 : v[i].number / 255.0);
		}
	} else {
		if (v[0].percent || v[1].angle || v[2].angle)
			return false;
		double turns = v[0].angle ? v[0].turns : v[0].number / 360.0;
		double h = (turns - std::floor(turns)) * 6.0;
		double sat = std::fmin(std::fmax(v[1].number / 100.0, 0.0), 1.0);
		double light = std::fmin(std::fmax(v[2].number / 100.0, 0.0), 1.0);
		if (!std::isfinite(h))
			return false;
		double t2 = light <= 0.5 ? light * (sat + 1) : light + sat - light * sat;
		double t1 = light * 2 - t2;
		level[0] = level_of(hue_to_rgb(t1, t2, h + 2));
		level[1] = level_of(hue_to_rgb(t1, t2, h));
		level[2] = level_of(hue_to_rgb(t1, t2, h - 2));
	}
	*out = RGB{from_level(level[0]), from_level(level[1]), from_level(level[2])};
	return true;
}

Span trimmed(const char *text, size_t length)
{
	Span s{text, text + length};
	s.skip_blanks();
	while (s.end > s.p && is_blank(s.end[-1]))
		s.end--;
	return s;
}

// The line's text without its line end.
Span next_line(const char *&p, const char *end)
{
	const char *start = p;
	while (p < end && *p != '\n')
		p++;
	Span line{start, p};
	if (p < end)
		p++;
	return line;
}

bool starts_with(Span s, const char *word)
{
	size_t n = strlen(word);
	return (size_t) (s.end - s.p) >= n && memcmp(s.p, word, n) == 0;
}

}  // namespace

bool parse_colour(const char *text, size_t length, XColourForm x_form, RGB *out,
                  size_t *name_at)
{
	Span s = trimmed(text, length);
	const char *name = nullptr;
	bool read;
	if (s.done())
		read = false;
	else if (*s.p == '#')
		read = read_hash(Span{s.p + 1, s.end}, out);
	else
		read = read_bare_hex(s, out) || read_triple(s, out, &name) || read_css(s, out) ||
			(x_form && x_form(s.p, (size_t) (s.end - s.p), out));
	if (read && name_at)
		*name_at = name ? (size_t) (name - text) : length;
	return read;
}

bool read_colour_text(const char *text, size_t length, XColourForm x_form, TextColour *out,
                      int room, ColourText *result)
{
	const char *p = text, *end = text + length;
	constexpr char BOM[] = "\xef\xbb\xbf";
	if (length >= 3 && memcmp(p, BOM, 3) == 0)
		p += 3;
	*result = ColourText{false, end, 0, 0};
	for (int line = 1; p < end; line++) {
		const char *start = p;
		Span l = next_line(p, end);
		Span s = trimmed(l.p, (size_t) (l.end - l.p));
		if (line == 1 && s.end - s.p == 12 && starts_with(s, "GIMP Palette")) {
			result->gimp = true;
			continue;
		}
		if (s.done())
			continue;
		if (result->gimp) {
			// GIMP's comments; its header lines come before the first colour
			if (*s.p == '#')
				continue;
			if (!result->colours && (starts_with(s, "Name:") || starts_with(s, "Columns:")))
				continue;
		}
		RGB colour;
		size_t n = (size_t) (s.end - s.p), name_at;
		if (!parse_colour(s.p, n, x_form, &colour, &name_at)) {
			result->bad_line = line;
			return false;
		}
		if (!result->colours)
			result->body = start;
		if (result->colours < room) {
			TextColour &c = out[result->colours];
			c.colour = colour;
			c.line = line;
			c.name = name_at < n ? s.p + name_at : nullptr;
			c.name_length = n - name_at;
		}
		result->colours++;
	}
	return true;
}

// One UTF-8 character; a byte that starts none is taken alone.
char32_t next_utf8(const unsigned char *&p, const unsigned char *end)
{
	unsigned char c = *p++;
	if (c < 0x80)
		return c;
	int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
	constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
	if (c < 0xc2 || c > 0xf4 || end - p < more)
		return UNREADABLE;
	char32_t u = c & (0x3f >> more);
	for (int i = 0; i < more; i++) {
		if ((p[i] & 0xc0) != 0x80)
			return UNREADABLE;
		u = u << 6 | (p[i] & 0x3f);
	}
	if (u < least[more] || u > 0x10ffff || (u >= 0xd800 && u <= 0xdfff))
		return UNREADABLE;
	p += more;
	return u;
}

bool valid_utf8(const char *text, size_t length)
{
	const unsigned char *p = (const unsigned char *) text, *end = p + length;
	while (p < end)
		if (next_utf8(p, end) == UNREADABLE)
			return false;
	return true;
}

}  // namespace tintwell
