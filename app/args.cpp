// Pixel arguments: other clients' colour cells, given in decimal.
#include "app/tintwell.h"

namespace tintwell {

// Only plain decimal digits are a pixel: a sign, blanks, trailing text or
// an option the toolkit did not take would otherwise turn silently into
// some other cell. Values past 32 bits are no cell of any colormap.
bool parse_pixel_argument(const char *arg, unsigned long *pixel)
{
	if (!arg || !*arg)
		return false;
	unsigned long value = 0;
	for (const char *p = arg; *p; p++) {
		if (*p < '0' || *p > '9')
			return false;
		value = value * 10 + (unsigned long) (*p - '0');
		if (value > 0xffffffffUL)
			return false;
	}
	*pixel = value;
	return true;
}

}  // namespace tintwell
