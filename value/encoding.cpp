// The value text in the encodings of the text targets: STRING is
// ISO 8859-1, UTF8_STRING UTF-8. No X call: what the text is in and what
// it becomes are the whole of it.
//
// The value text is in the encoding of the user's locale as the
// environment names it (LC_ALL, LC_CTYPE, LANG): the format's bytes are
// what the user typed. The editor keeps the C locale, so the user's is
// set only for the moment its encoding is asked, once, and its text is
// made UTF-8 through iconv. The C locale names no encoding past ASCII;
// what a terminal or a script writes today is UTF-8, so there (and in a
// locale whose encoding iconv cannot read) the text is taken as UTF-8.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include "value/value.h"

namespace tintwell {

namespace {

// The converter to UTF-8 from the encoding last asked for, opened once
// for it; -1 where the text is taken as UTF-8.
iconv_t from_text = (iconv_t) -1;
char opened_for[64];
bool opened;

iconv_t converter_from(const char *codeset)
{
	if (opened && strcmp(codeset, opened_for) == 0)
		return from_text;
	if (from_text != (iconv_t) -1)
		iconv_close(from_text);
	from_text = (iconv_t) -1;
	// a name too long to keep is opened again at every call
	opened = snprintf(opened_for, sizeof opened_for, "%s", codeset) < (int) sizeof opened_for;
	if (*codeset && strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0)
		from_text = iconv_open("UTF-8", codeset);
	return from_text;
}

// UTF-8 as it is, a byte that starts no character written as '?'; whole
// characters only, as many as fit with the NUL.
size_t copy_utf8(const char *text, size_t length, char *out, size_t size)
{
	const unsigned char *p = (const unsigned char *) text, *end = p + length;
	size_t n = 0;
	while (p < end && n + 4 < size) {
		const unsigned char *start = p;
		if (next_utf8(p, end) == UNREADABLE)
			out[n++] = '?';
		else
			for (; start < p; start++)
				out[n++] = (char) *start;
	}
	return n;
}

// Another encoding through iconv, a byte it cannot read written as '?'.
size_t convert(iconv_t from, const char *text, size_t length, char *out, size_t size)
{
	iconv(from, nullptr, nullptr, nullptr, nullptr);
	char *in = (char *) text, *o = out;
	size_t in_left = length, out_left = size - 1;
	while (in_left && iconv(from, &in, &in_left, &o, &out_left) == (size_t) -1 &&
	       errno != E2BIG && out_left) {
		*o++ = '?';
		out_left--;
		in++;
		in_left--;
	}
	iconv(from, nullptr, nullptr, &o, &out_left);
	return (size_t) (o - out);
}

// ISO 8859-1 from UTF-8, in place: each character takes one byte where
// it took one or more, so the bytes go behind the ones read.
size_t latin1_in_place(char *text, size_t length)
{
	const unsigned char *p = (const unsigned char *) text, *end = p + length;
	size_t n = 0;
	while (p < end) {
		char32_t c = next_utf8(p, end);
		text[n++] = c <= 0xff ? (char) c : '?';
	}
	return n;
}

}  // namespace

const char *locale_codeset()
{
	static bool found;
	static char codeset[64];
	if (found)
		return codeset;
	found = true;
	char saved[256];
	const char *now = setlocale(LC_CTYPE, nullptr);
	if (!now || snprintf(saved, sizeof saved, "%s", now) >= (int) sizeof saved)
		return codeset;
	if (setlocale(LC_CTYPE, "")) {
		snprintf(codeset, sizeof codeset, "%s", nl_langinfo(CODESET));
		setlocale(LC_CTYPE, saved);
	}
	return codeset;
}

size_t encode_text(const char *text, const char *codeset, bool latin1, char *out, size_t size)
{
	size_t length = strlen(text);
	iconv_t from = converter_from(codeset);
	size_t n = from == (iconv_t) -1 ? copy_utf8(text, length, out, size)
	                                : convert(from, text, length, out, size);
	if (latin1)
		n = latin1_in_place(out, n);
	out[n] = '\0';
	return n;
}

bool plain_ascii(const char *text)
{
	for (const unsigned char *p = (const unsigned char *) text; *p; p++)
		if (*p >= 0x80)
			return false;
	return true;
}

}  // namespace tintwell
