// read_colour_text reads what other programs paste and what palette files
// hold, untrusted text of any bytes. Whatever it makes of a text must hold
// together: a refusal names a line of the text, every colour's line and
// name lie within it, and each colour it reads reads back the same from
// the editor's own report forms, "#%02x%02x%02x" and "%3d %3d %3d".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/colour.h"

namespace {

using tintwell::RGB;

// X's own forms stand in for XParseColor: one name, case as given.
bool x_form(const char *text, size_t length, RGB *out)
{
	if (length != 4 || memcmp(text, "navy", 4) != 0)
		return false;
	*out = RGB{0, 0, 0x8080};
	return true;
}

int lines_in(const char *text, size_t size)
{
	int n = 1;
	for (size_t i = 0; i + 1 < size; i++)
		n += text[i] == '\n';
	return n;
}

void same_back(RGB c, const char *format)
{
	char line[64];
	snprintf(line, sizeof line, format, c.red >> 8, c.green >> 8, c.blue >> 8);
	RGB again;
	if (!tintwell::parse_colour(line, strlen(line), nullptr, &again, nullptr) ||
	    again.red >> 8 != c.red >> 8 || again.green >> 8 != c.green >> 8 ||
	    again.blue >> 8 != c.blue >> 8)
		abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	// exactly the text's bytes, so ASan sees a read past them
	char *text = (char *) malloc(size ? size : 1);
	memcpy(text, data, size);
	constexpr int ROOM = 36;
	tintwell::TextColour *out = (tintwell::TextColour *) malloc(ROOM * sizeof *out);
	tintwell::ColourText result;
	bool read = tintwell::read_colour_text(text, size, x_form, out, ROOM, &result);
	int lines = lines_in(text, size);
	if (read != (result.bad_line == 0) || result.bad_line > lines || result.colours < 0)
		abort();
	if (result.body < text || result.body > text + size)
		abort();
	int n = result.colours < ROOM ? result.colours : ROOM;
	for (int i = 0; read && i < n; i++) {
		const tintwell::TextColour &c = out[i];
		if (c.line < 1 || c.line > lines || (i > 0 && c.line <= out[i - 1].line))
			abort();
		if (c.name && (c.name < text || c.name + c.name_length > text + size || !c.name_length))
			abort();
		same_back(c.colour, "#%02x%02x%02x");
		same_back(c.colour, "%3d %3d %3d");
	}
	// one colour alone reads as it does within a text
	RGB alone;
	if (size && !memchr(text, '\n', size) &&
	    tintwell::parse_colour(text, size, x_form, &alone, nullptr) && !result.gimp &&
	    (!read || result.colours != 1 || memcmp(&alone, &out[0].colour, sizeof alone) != 0))
		abort();
	tintwell::valid_utf8(text, size);
	free(out);
	free(text);
	return 0;
}
