// The value text in the encodings of the text targets.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include "value/value.h"

namespace tintwell {

namespace {

// The value text is in the encoding of the user's locale as the
// environment names it (LC_ALL, LC_CTYPE, LANG): the format's bytes are
// what the user typed. The editor keeps the C locale, so the user's is
// set only for the moment its encoding is asked, once, and its text is
// made UTF-8 through iconv. The C locale names no encoding past ASCII;
// what a terminal or a script writes today is UTF-8, so there (and in a
// locale whose encoding iconv cannot read) the text is taken as UTF-8.
iconv_t from_locale = (iconv_t) -1;  // to UTF-8; -1: the text is UTF-8

void find_text_encoding()
{
	static bool found;
	if (found)
		return;
	found = true;
	char saved[256], codeset[64] = "";
	const char *now = setlocale(LC_CTYPE, nullptr);
	if (!now || snprintf(saved, sizeof saved, "%s", now) >= (int) sizeof saved)
		return;
	if (setlocale(LC_CTYPE, "")) {
		snprintf(codeset, sizeof codeset, "%s", nl_langinfo(CODESET));
		setlocale(LC_CTYPE, saved);
	}
	if (*codeset && strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0)
		from_locale = iconv_open("UTF-8", codeset);
}

constexpr char32_t UNREADABLE = 0xffffffff;

// One UTF-8 character; a byte that starts none is taken alone.
char32_t next_utf8(const unsigned char *&p, const unsigned char *end)
{
	unsigned char c = *p++;
	if (c < 0x80)
		return c;
	int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
	constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
	if (c < 0xc2 || c > 0xf4 || end - p < more)
		return UNREADABLE;
	char32_t u = c & (0x3f >> more);
	for (int i = 0; i < more; i++) {
		if ((p[i] & 0xc0) != 0x80)
			return UNREADABLE;
		u = u << 6 | (p[i] & 0x3f);
	}
	if (u < least[more] || u > 0x10ffff || (u >= 0xd800 && u <= 0xdfff))
		return UNREADABLE;
	p += more;
	return u;
}

}  // namespace

// The text in UTF-8, a byte that starts no character of the locale's
// encoding written as '?'. UTF-8 takes at most three bytes for a
// character that the locale writes in one, and four for one it writes in
// two or more.
char encoded[ENCODED_SIZE];

size_t encode_utf8(const char *text)
{
	find_text_encoding();
	size_t length = strlen(text), n = 0;
	if (from_locale == (iconv_t) -1) {
		const unsigned char *p = (const unsigned char *) text, *end = p + length;
		while (p < end && n + 4 < ENCODED_SIZE) {
			const unsigned char *start = p;
			if (next_utf8(p, end) == UNREADABLE)
				encoded[n++] = '?';
			else
				for (; start < p; start++)
					encoded[n++] = (char) *start;
		}
	} else {
		iconv(from_locale, nullptr, nullptr, nullptr, nullptr);
		char *in = (char *) text, *out = encoded;
		size_t in_left = length, out_left = ENCODED_SIZE - 1;
		while (in_left && iconv(from_locale, &in, &in_left, &out, &out_left) == (size_t) -1 &&
		       errno != E2BIG && out_left) {
			*out++ = '?';
			out_left--;
			in++;
			in_left--;
		}
		iconv(from_locale, nullptr, nullptr, &out, &out_left);
		n = (size_t) (out - encoded);
	}
	encoded[n] = '\0';
	return n;
}

// ISO 8859-1 from that UTF-8, in place: each character takes one byte
// where it took one or more, so the bytes go behind the ones read.
void encode_latin1(size_t length)
{
	const unsigned char *p = (const unsigned char *) encoded, *end = p + length;
	size_t n = 0;
	while (p < end) {
		char32_t c = next_utf8(p, end);
		encoded[n++] = c <= 0xff ? (char) c : '?';
	}
	encoded[n] = '\0';
}

bool plain_ascii(const char *text)
{
	for (const unsigned char *p = (const unsigned char *) text; *p; p++)
		if (*p >= 0x80)
			return false;
	return true;
}

}  // namespace tintwell
