// Colour values, their conversions, colours read from text and their
// X names. Depends on nothing but Xlib's XColor record; allocates nothing
// and keeps no state but the names' coordinates, made once.
#pragma once

#include <cstddef>

#include <X11/Xlib.h>

namespace tintwell {

struct RGB {
	unsigned short red, green, blue;  // 0..65535, 65535 full
};

struct HSV {
	float hue;         // 0 up to 1: 0 red, 1/3 green, 2/3 blue
	float saturation;  // 0..1
	float value;       // 0..1
};

HSV rgb_to_hsv(RGB colour);
RGB hsv_to_rgb(HSV colour);
RGB rgb_mix(RGB a, RGB b, float weight_a, float weight_b);
RGB rgb_mix_hsv(RGB a, RGB b, float weight_a, float weight_b);
RGB make_rgb(float red, float green, float blue);
HSV make_hsv(float hue, float saturation, float value);
float rgb_distance(RGB a, RGB b);
void rgb_to_xcolor(RGB colour, XColor *out);
RGB rgb_invert(RGB colour);
RGB rgb_complement(RGB colour);

// ---- colours as text (colour/text.cpp) and their names (colour/names.cpp)

// A form of X's that the library does not read itself (a colour name,
// rgb:, rgbi:), asked of the caller, which has the server; null for none.
using XColourForm = bool (*)(const char *text, size_t length, RGB *out);

// One colour as text, with white space around it: #rgb and its longer
// forms as X reads them (the most significant bits: #357 is #305070), a
// bare six-digit hex, CSS rgb(), rgba(), hsl() and hsla() (alpha read and
// ignored), three decimal levels 0 to 255 apart by blanks, commas or
// slashes, optionally followed by a name, and else x_form's. The levels
// of the decimal and CSS forms are kept as level * 257, the hex forms and
// x_form's as they give them. name_at (unless null) is set to where the
// name after three decimal levels begins, length when there is none.
bool parse_colour(const char *text, size_t length, XColourForm x_form, RGB *out,
                  size_t *name_at);

// A text of colours, one a line: blank lines are skipped and a line may
// end in CR LF. A text whose first line is "GIMP Palette" is a GIMP
// palette: its header (Name:, Columns:, comments and blank lines before
// the first colour) and its comment lines (#) are no colours.
struct TextColour {
	RGB colour;
	int line;            // from 1
	const char *name;    // within the text, after three decimal levels; null if none
	size_t name_length;
};
struct ColourText {
	bool gimp;
	const char *body;    // where the first colour line begins (the end, without one)
	int colours;         // every colour line, those past room too
	int bad_line;        // the first line that is no colour, 0 when there is none
};
// Fills out with the first room colours; false when a line is no colour.
bool read_colour_text(const char *text, size_t length, XColourForm x_form, TextColour *out,
                      int room, ColourText *result);
// next_utf8 reads one UTF-8 character at p, moving p past it, and gives
// UNREADABLE (p moved past one byte) for a byte that starts none, a cut
// or overlong sequence, a surrogate or a code past U+10FFFF; valid_utf8
// says whether the whole text reads so.
constexpr char32_t UNREADABLE = 0xffffffff;
char32_t next_utf8(const unsigned char *&p, const unsigned char *end);
bool valid_utf8(const char *text, size_t length);

// X's colour database, the names XParseColor reads in their form without
// spaces, in the database's order (colour/x_colour_names.cpp).
struct NamedColour {
	const char *name;
	unsigned char red, green, blue;
};
extern const NamedColour x_colour_names[];
extern const int x_colour_name_count;
constexpr int LONGEST_COLOUR_NAME = 20;
// The name of the colour's levels (the high bytes) where the database
// has them, the first such; else the nearest in Oklab. The database's
// coordinates are worked out once, at the first call.
const char *nearest_colour_name(RGB colour);

}  // namespace tintwell
