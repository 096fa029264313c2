// Colour value operations. A component k stands for the fraction k / 65535.
// The arithmetic is single precision except the steps written in double, and
// the results depend on both to the last bit: build without contraction into
// fused multiply-adds.
#include "colour/colour.h"

namespace tintwell {

namespace {

constexpr float SCALE = 65535.0f;

// Which of value, p, q, t each sector of the hue circle puts into red,
// green and blue.
constexpr int LV = 0, LP = 1, LQ = 2, LT = 3;
constexpr int sector_levels[6][3] = {
	/* red  green  blue */
	{LV, LT, LP},
	{LQ, LV, LP},
	{LP, LV, LT},
	{LP, LQ, LV},
	{LT, LP, LV},
	{LV, LP, LQ},
};

float fraction(unsigned short k)
{
	return k / SCALE;
}

// The product is rounded to single precision before the 0.5 is added in
// double. NaN and anything outside 0..1 end at 0 or 65535 rather than in
// an undefined conversion.
unsigned short round_component(float x)
{
	double d = static_cast<double>(x * SCALE) + 0.5;
	if (!(d > 0.0))
		return 0;
	if (d >= 65535.0)
		return 65535;
	return static_cast<unsigned short>(d);
}

float at_most_one(float x)
{
	return x > 1.0f ? 1.0f : x;
}

float unit(float x)
{
	x = at_most_one(x);
	return x < 0.0f ? 0.0f : x;
}

unsigned short mix_component(unsigned short a, unsigned short b,
                             float weight_a, float weight_b)
{
	float wa = static_cast<float>(a) * weight_a;
	float wb = static_cast<float>(b) * weight_b;
	float sum = wa + wb;
	if (!(sum > 0.0f))
		return 0;
	if (sum >= 65535.0f)
		return 65535;
	return static_cast<unsigned short>(sum);
}

}  // namespace

HSV rgb_to_hsv(RGB colour)
{
	float r = fraction(colour.red);
	float g = fraction(colour.green);
	float b = fraction(colour.blue);
	float max = r > g ? r : g;
	max = b > max ? b : max;
	float min = r < g ? r : g;
	min = b < min ? b : min;

	float delta = max - min;
	float saturation = max != 0.0f ? delta / max : 0.0f;
	if (saturation == 0.0f)
		return {0.0f, 0.0f, max};

	float rc = (max - r) / delta;
	float gc = (max - g) / delta;
	float bc = (max - b) / delta;
	float h;
	if (r == max)
		h = bc - gc;
	else if (g == max)
		h = static_cast<float>(2.0 + rc - bc);
	else
		h = static_cast<float>(4.0 + gc - rc);
	if (h < 0.0f)
		h += 6.0f;
	return {h / 6.0f, saturation, max};
}

HSV make_hsv(float hue, float saturation, float value)
{
	return {at_most_one(hue), at_most_one(saturation), at_most_one(value)};
}

RGB hsv_to_rgb(HSV colour)
{
	if (colour.saturation == 0.0f) {
		unsigned short k = round_component(unit(colour.value));
		return {k, k, k};
	}
	float s = unit(colour.saturation);
	float v = unit(colour.value);
	// A hue of 1 or more is red, not wrapped; below 0 and NaN count as red
	// too, so the sector is always 0..5.
	float hue = colour.hue;
	if (!(hue >= 0.0f) || hue >= 1.0f)
		hue = 0.0f;

	float x = 6.0f * hue;
	int i = static_cast<int>(x);
	float f = x - static_cast<float>(i);
	float levels[4];
	levels[LV] = v;
	levels[LP] = at_most_one(static_cast<float>((1.0 - s) * v));
	levels[LQ] = at_most_one(static_cast<float>((1.0 - s * f) * v));
	levels[LT] = at_most_one(static_cast<float>((1.0 - (1.0 - f) * s) * v));

	const int *sector = sector_levels[i];
	return {round_component(levels[sector[0]]),
	        round_component(levels[sector[1]]),
	        round_component(levels[sector[2]])};
}

RGB rgb_mix(RGB a, RGB b, float weight_a, float weight_b)
{
	return {mix_component(a.red, b.red, weight_a, weight_b),
	        mix_component(a.green, b.green, weight_a, weight_b),
	        mix_component(a.blue, b.blue, weight_a, weight_b)};
}

// A grey mixes as hue 0. Hues more than half a turn apart are moved by half
// a turn, which puts an even mix on the short arc through red.
RGB rgb_mix_hsv(RGB a, RGB b, float weight_a, float weight_b)
{
	HSV ha = rgb_to_hsv(a);
	HSV hb = rgb_to_hsv(b);
	float hue_a = ha.hue * weight_a;
	float hue_b = hb.hue * weight_b;
	float hue = hue_a + hue_b;
	float apart = ha.hue - hb.hue;
	if (apart > 0.5f || apart < -0.5f) {
		hue += 0.5f;
		if (hue >= 1.0f)
			hue -= 1.0f;
	}
	float sat_a = ha.saturation * weight_a;
	float sat_b = hb.saturation * weight_b;
	float val_a = ha.value * weight_a;
	float val_b = hb.value * weight_b;
	return hsv_to_rgb({hue, sat_a + sat_b, val_a + val_b});
}

// Fractions below 0 give 0.
RGB make_rgb(float red, float green, float blue)
{
	return {round_component(at_most_one(red)),
	        round_component(at_most_one(green)),
	        round_component(at_most_one(blue))};
}

float rgb_distance(RGB a, RGB b)
{
	auto diff = [](int x, int y) { return x > y ? x - y : y - x; };
	int sum = diff(a.red, b.red) + diff(a.green, b.green) +
	          diff(a.blue, b.blue);
	return static_cast<float>(sum) / SCALE;
}

void rgb_to_xcolor(RGB colour, XColor *out)
{
	out->red = colour.red;
	out->green = colour.green;
	out->blue = colour.blue;
	out->flags = DoRed | DoGreen | DoBlue;
}

RGB rgb_invert(RGB colour)
{
	return {static_cast<unsigned short>(65535 - colour.red),
	        static_cast<unsigned short>(65535 - colour.green),
	        static_cast<unsigned short>(65535 - colour.blue)};
}

RGB rgb_complement(RGB colour)
{
	return rgb_invert(colour);
}

}  // namespace tintwell
