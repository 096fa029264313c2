// Colours as text, read alike from the command line, a paste and a
// palette file: the colour library reads every form but X's own names and
// device forms, which the server's XParseColor reads as it does for the
// arguments.
#include <cstring>

#include "value/value.h"

namespace tintwell {

namespace {

// No name of X's is nearly this long; a longer text is no colour.
constexpr size_t X_FORM_MAX = 256;

bool x_colour(const char *text, size_t length, RGB *out)
{
	char spec[X_FORM_MAX];
	if (length >= sizeof spec || memchr(text, '\0', length))
		return false;
	memcpy(spec, text, length);
	spec[length] = '\0';
	XColor c;
	if (!XParseColor(display, colormap, spec, &c))
		return false;
	*out = RGB{c.red, c.green, c.blue};
	return true;
}

}  // namespace

bool read_colour(const char *text, size_t length, RGB *out)
{
	return parse_colour(text, length, x_colour, out, nullptr);
}

bool read_colours(const char *text, size_t length, TextColour *out, int room, ColourText *result)
{
	return read_colour_text(text, length, x_colour, out, room, result);
}

}  // namespace tintwell
