// The value format comes from resources and the command line, and printf
// trusts it to match its arguments. Only what three int arguments can
// satisfy gets through; what is turned away is shown back escaped.
#include <cstdio>
#include <cstring>

#include "value/value.h"

namespace tintwell {

namespace {

bool is_flag(char c)
{
	return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

bool is_int_conversion(char c)
{
	switch (c) {
	case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
		return true;
	default:
		return false;
	}
}

// Skips at most three digits; more is no width a value text needs.
bool skip_digits(const char *&p)
{
	int n = 0;
	while (is_digit(*p)) {
		if (++n > 3)
			return false;
		p++;
	}
	return true;
}

// One byte as it is shown: printable ASCII as itself, the backslash and
// the quote around the format escaped, the rest as C writes them.
int escape_byte(unsigned char c, char piece[5])
{
	switch (c) {
	case '\n': return snprintf(piece, 5, "\\n");
	case '\t': return snprintf(piece, 5, "\\t");
	case '\r': return snprintf(piece, 5, "\\r");
	case '\\': return snprintf(piece, 5, "\\\\");
	case '"': return snprintf(piece, 5, "\\\"");
	default:
		if (c >= 0x20 && c < 0x7f)
			return snprintf(piece, 5, "%c", c);
		return snprintf(piece, 5, "\\x%02x", c);
	}
}

}  // namespace

// Whatever the format holds, the shown text is one line of printable
// ASCII that fits out; a format too long for it is cut after a whole
// escape and ends in "...".
void show_format(const char *format, char *out, size_t size)
{
	constexpr char MORE[] = "...";
	if (size < sizeof MORE) {
		if (size)
			*out = '\0';
		return;
	}
	size_t used = 0, cut = 0;  // cut: where "..." goes if the rest does not fit
	const char *p = format ? format : "";
	for (; *p; p++) {
		char piece[5];
		size_t n = (size_t) escape_byte((unsigned char) *p, piece);
		if (used + n >= size)
			break;
		memcpy(out + used, piece, n);
		used += n;
		if (used + sizeof MORE <= size)
			cut = used;
	}
	if (*p)
		memcpy(out + cut, MORE, sizeof MORE);
	else
		out[used] = '\0';
}

// Literal text, "%%", "%N" and at most three conversions of int type: flags,
// a width and a precision of at most three digits, and the hh or h
// modifier on the integer conversions (not on c, where C leaves them
// undefined). No '*', no positional '$', nothing that reads another type.
// A format of more than FORMAT_MAX characters is refused too, so that
// the value text it makes always fits the editor's buffer whole.
bool format_is_safe(const char *format)
{
	if (!format || strnlen(format, FORMAT_MAX + 1) > FORMAT_MAX)
		return false;
	int conversions = 0;
	for (const char *p = format; *p; p++) {
		if (*p != '%')
			continue;
		p++;
		if (*p == '%' || *p == 'N')
			continue;  // N: the colour's name, which reads no argument
		while (is_flag(*p))
			p++;
		if (!skip_digits(p))
			return false;
		if (*p == '.') {
			p++;
			if (!skip_digits(p))
				return false;
		}
		bool short_modifier = *p == 'h';
		if (*p == 'h') {
			p++;
			if (*p == 'h')
				p++;
		}
		if (!is_int_conversion(*p) || (short_modifier && *p == 'c'))
			return false;
		if (++conversions > 3)
			return false;
	}
	return true;
}

// %N is no printf conversion: each is written into a copy of the format
// as the colour's name, which holds no '%', before printf sees it. A
// format without one goes to printf as it is.
int format_colour(const char *format, RGB c, char *out, size_t size)
{
	const char *used = format;
	static char expanded[FORMAT_MAX / 2 * LONGEST_COLOUR_NAME + 1];
	if (strstr(format, "%N")) {
		const char *name = nearest_colour_name(c);
		size_t name_length = strlen(name), n = 0;
		for (const char *p = format; *p; p++) {
			if (p[0] == '%' && p[1] == 'N') {
				memcpy(expanded + n, name, name_length);
				n += name_length;
				p++;
				continue;
			}
			expanded[n++] = *p;
			if (p[0] == '%' && p[1] == '%')
				expanded[n++] = *++p;
		}
		expanded[n] = '\0';
		used = expanded;
	}
	return snprintf(out, size, used, c.red >> 8, c.green >> 8, c.blue >> 8);
}

}  // namespace tintwell
