// A pixel argument is accepted exactly when it is a non-empty run of
// decimal digits whose value fits in 32 bits, and then it is the value
// strtoul reads. Anything else, however long or strange, is refused
// without touching the result.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/tintwell.h"

namespace {

bool all_digits(const char *s)
{
	if (!*s)
		return false;
	for (; *s; s++)
		if (*s < '0' || *s > '9')
			return false;
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	// An argument is a C string: it ends at the first NUL.
	char *arg = (char *) malloc(size + 1);
	memcpy(arg, data, size);
	arg[size] = '\0';

	constexpr unsigned long UNTOUCHED = 0xdeadbeefcafeUL;
	unsigned long pixel = UNTOUCHED;
	bool accepted = tintwell::parse_pixel_argument(arg, &pixel);

	errno = 0;
	char *end = nullptr;
	unsigned long expected = strtoul(arg, &end, 10);
	bool fits = errno == 0 && expected <= 0xffffffffUL;
	bool should = all_digits(arg) && fits;

	if (accepted != should)
		abort();
	if (accepted && pixel != expected)
		abort();
	if (!accepted && pixel != UNTOUCHED)
		abort();
	free(arg);
	return 0;
}
