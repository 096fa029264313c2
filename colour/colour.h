// Colour values and their conversions. Depends on nothing but Xlib's
// XColor record; keeps no state and allocates nothing.
#pragma once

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

}  // namespace tintwell
