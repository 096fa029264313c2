// The scale of the whole window, from the scale resource or the desktop's
// Xft.dpi, and the resources it gives: the fallback sizes, the toolkit
// defaults the layout rests on and the labels' font, all N times larger.
#pragma once

#include <cstddef>

#include <X11/Intrinsic.h>

namespace tintwell {

constexpr int MOST_SCALE = 4;

// What Xt's font converter loads for XtDefaultFont when no xtDefaultFont
// resource names one.
constexpr char XT_DEFAULT_FONT[] = "-*-*-*-R-*-*-*-120-*-*-*-*-ISO8859-*";

// The scale a value of the scale resource names: one digit, 1 to
// MOST_SCALE, blanks after it allowed; false for anything else.
bool parse_scale(const char *value, int *n);
// The scale an Xft.dpi value gives: dots per inch over 96, halves
// rounded up, kept within 1..MOST_SCALE; 1 for a missing or unreadable one.
int scale_from_dpi(const char *dpi);

// The fallback lines at scale n, in their order, into lines (room for
// fallback_count): at 1 the lines themselves, else each pixel size
// multiplied. Returns the count.
int scaled_fallback_lines(int n, const char **lines);

// The font for the labels at n times the pixel size of the default font
// (the first of names that default_pattern matches): an outline font of
// the server instantiated at that size, else the nearest larger bitmap
// size of the default's family. False, out untouched, when the default
// font is as near as the server has.
bool choose_scaled_font(const char *default_pattern, char **names, int count, int n, char *out,
                        size_t size);

// Takes the scale from the screen's database as the toolkit built it (a
// bad scale resource is fatal), then merges the fallback lines at that
// scale, and at scales above 1 the toolkit defaults and the font where
// neither the user nor the fallback lines give them.
void merge_scaled_resources(Screen *screen);

}  // namespace tintwell
