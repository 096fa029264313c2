// format_is_safe guards printf against a format from the resource
// database. Whatever it accepts is checked here against a scanner of our
// own that reads a format as the C library's grammar defines it, and
// against glibc's own parse_printf_format, each %N (a colour name, which
// printf never sees) taken as literal text; then the format is really used
// the way the editor uses it: bounded into the value text and in full as a
// report line. A rejected format is shown as the warning shows it.
#include <printf.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/tintwell.h"

namespace {

constexpr int PASSED = 3;  // the editor passes red, green and blue, all int

// What one format asks of its arguments, by the grammar
// % [flags] [width | *] [. [precision | *]] [length] conversion.
struct Needs {
	bool defined;   // every conversion is complete and standard
	int ints;       // arguments read as int or unsigned int (also '*')
	int others;     // arguments read as anything else, or written through
};

bool in(char c, const char *set)
{
	return c && strchr(set, c);
}

Needs scan(const char *f)
{
	Needs n{true, 0, 0};
	for (const char *p = f; *p; p++) {
		if (*p != '%')
			continue;
		p++;
		if (*p == '%')
			continue;  // "%%" only: a '%' after flags or a width is undefined
		while (in(*p, "-+ #0"))
			p++;
		if (*p == '*') {
			n.ints++;
			p++;
		} else {
			const char *digits = p;
			while (in(*p, "0123456789"))
				p++;
			if (*p == '$' && p > digits) {
				n.defined = false;  // positional arguments are no part of C
				return n;
			}
		}
		if (*p == '.') {
			p++;
			if (*p == '*') {
				n.ints++;
				p++;
			} else {
				while (in(*p, "0123456789"))
					p++;
			}
		}
		int length = 0;  // 0 none, 1 h, 2 hh, 3 any other modifier
		if (*p == 'h') {
			p++;
			length = 1;
			if (*p == 'h') {
				p++;
				length = 2;
			}
		} else if (in(*p, "ljztL")) {
			length = 3;
			if (*p == 'l' && p[1] == 'l')
				p++;
			p++;
		}
		if (in(*p, "diouxX")) {
			// h and hh still take an int: the argument was promoted
			if (length == 3)
				n.others++;
			else
				n.ints++;
		} else if (*p == 'c') {
			if (length == 0)
				n.ints++;
			else if (length == 3)
				n.others++;  // %lc reads a wint_t
			else
				n.defined = false;  // h and hh are not defined for c
		} else if (in(*p, "fFeEgGaAspn")) {
			n.others++;
		} else {
			n.defined = false;  // unknown conversion, or the format ends
			return n;
		}
	}
	return n;
}

bool safe(const Needs &n)
{
	return n.defined && n.others == 0 && n.ints <= PASSED;
}

// glibc's own reading of the format, a second opinion.
bool glibc_safe(const char *f)
{
	int types[8];
	size_t count = parse_printf_format(f, 8, types);
	if (count > PASSED)
		return false;
	for (size_t i = 0; i < count; i++) {
		int t = types[i];
		if (t != PA_INT && t != (PA_INT | PA_FLAG_SHORT) && t != PA_CHAR)
			return false;
	}
	return true;
}

int report_length(const char *f, ...)
{
	va_list args;
	va_start(args, f);
	int length = vsnprintf(nullptr, 0, f, args);
	va_end(args);
	return length;
}

FILE *null_output;

// The scanner must know a safe format from an unsafe one, or the checks
// below would pass for nothing.
struct SelfCheck {
	SelfCheck()
	{
		const char *good[] = {"#%02x%02x%02x", "%d %d %d", "%%", "", "%c%hhx%.3hu", "%*d"};
		const char *bad[] = {"%s", "%d%d%d%d", "%ld", "%hc", "%n", "%1$d", "%", "%5%",
		                     "%**d", "%f", "%lc", "%q"};
		for (const char *f : good)
			if (!safe(scan(f)))
				abort();
		for (const char *f : bad)
			if (safe(scan(f)))
				abort();
		null_output = fopen("/dev/null", "w");
		if (!null_output)
			abort();
	}
} self_check;

// The format as printf sees it once each %N is a name: "N" will do.
char *without_names(const char *f)
{
	char *out = (char *) malloc(strlen(f) + 1), *o = out;
	for (const char *p = f; *p; p++) {
		if (p[0] == '%' && (p[1] == '%' || p[1] == 'N')) {
			if (p[1] == '%')
				*o++ = '%';
			*o++ = *++p;
			continue;
		}
		*o++ = *p;
	}
	*o = '\0';
	return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	// The format is a C string: it ends at the first NUL.
	char *format = (char *) malloc(size + 1);
	memcpy(format, data, size);
	format[size] = '\0';
	if (!tintwell::format_is_safe(format)) {
		// as the warning shows it: printable ASCII within exactly the
		// buffer, so ASan sees a write past it
		char *shown = (char *) malloc(tintwell::SHOWN_FORMAT_SIZE);
		tintwell::show_format(format, shown, tintwell::SHOWN_FORMAT_SIZE);
		size_t n = strnlen(shown, tintwell::SHOWN_FORMAT_SIZE);
		if (n == tintwell::SHOWN_FORMAT_SIZE)
			abort();
		for (size_t i = 0; i < n; i++)
			if (shown[i] < 0x20 || shown[i] > 0x7e)
				abort();
		free(shown);
		free(format);
		return 0;
	}
	char *plain = without_names(format);
	if (!safe(scan(plain)) || !glibc_safe(plain)) {
		fprintf(stderr, "format_is_safe accepted \"%s\"\n", format);
		abort();
	}

	// The value text: exactly VALUE_TEXT_SIZE bytes, so ASan sees a write
	// past it. Without %N, what printf itself makes of the format.
	bool names = strcmp(plain, format) != 0;
	const int levels[][3] = {{0, 0, 0}, {255, 255, 255}, {0x12, 0x80, 0xfe}, {0x3c, 0x3c, 0x3c}};
	for (const int *l : levels) {
		tintwell::RGB c{(unsigned short) (l[0] * 257), (unsigned short) (l[1] * 257),
		                (unsigned short) (l[2] * 257)};
		char *text = (char *) malloc(tintwell::VALUE_TEXT_SIZE);
		int length = tintwell::format_colour(format, c, text, tintwell::VALUE_TEXT_SIZE);
		int full = names ? tintwell::format_colour(format, c, nullptr, 0)
		                 : report_length(format, l[0], l[1], l[2]);
		char *line = (char *) malloc((size_t) full + 1);
		int written = tintwell::format_colour(format, c, line, (size_t) full + 1);
		if (length != full || written != full)
			abort();
		// the value text is the whole report line: no accepted format
		// makes more than the buffer holds
		if (full >= tintwell::VALUE_TEXT_SIZE || strcmp(text, line) != 0)
			abort();
		if (!names && fprintf(null_output, format, l[0], l[1], l[2]) != full)
			abort();
		free(line);
		free(text);
	}
	free(plain);
	free(format);
	return 0;
}
