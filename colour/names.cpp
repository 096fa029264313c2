// The nearest X colour name, for %N. Distances are taken in Oklab, where
// equal distances look about equally different; an exact colour is
// found first, by its levels.
#include <cmath>

#include "colour/colour.h"

namespace tintwell {

namespace {

struct Lab {
	float l, a, b;
};

// sRGB's transfer curve undone, for each level.
double linear(int level)
{
	double c = level / 255.0;
	return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linear_levels[256];
constexpr int ROOM = 1024;  // X's database has 658 names without spaces
Lab database_lab[ROOM];
int names;  // those of them with coordinates, once made

Lab oklab(int red, int green, int blue)
{
	double r = linear_levels[red], g = linear_levels[green], b = linear_levels[blue];
	double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
	double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
	double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
	return Lab{(float) (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
	           (float) (1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
	           (float) (0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

void make_coordinates()
{
	for (int i = 0; i < 256; i++)
		linear_levels[i] = linear(i);
	int n = x_colour_name_count < ROOM ? x_colour_name_count : ROOM;
	for (int i = 0; i < n; i++) {
		const NamedColour &c = x_colour_names[i];
		database_lab[i] = oklab(c.red, c.green, c.blue);
	}
	names = n;
}

}  // namespace

const char *nearest_colour_name(RGB colour)
{
	if (!names)
		make_coordinates();
	int red = colour.red >> 8, green = colour.green >> 8, blue = colour.blue >> 8;
	for (int i = 0; i < names; i++) {
		const NamedColour &c = x_colour_names[i];
		if (c.red == red && c.green == green && c.blue == blue)
			return c.name;
	}
	Lab q = oklab(red, green, blue);
	int best = 0;
	float least = INFINITY;
	for (int i = 0; i < names; i++) {
		const Lab &p = database_lab[i];
		float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
		float d = dl * dl + da * da + db * db;
		if (d < least) {
			least = d;
			best = i;
		}
	}
	return x_colour_names[best].name;
}

}  // namespace tintwell
