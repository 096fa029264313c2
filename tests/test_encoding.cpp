// The value text in the encodings of the text targets, with no X server:
// a table of texts, each in the encoding it is read in, and what STRING
// (ISO 8859-1) and UTF8_STRING (UTF-8) make of it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "value/value.h"

namespace {

using tintwell::encode_text;

// A buffer with guard bytes behind the size it is given, so that a write
// past the end shows in the plain build too.
constexpr size_t GUARD = 16;
constexpr char GUARD_BYTE = '\x5a';

struct Encoded {
	std::string bytes;
	size_t length;
	bool terminated, guarded;
};

Encoded encode(const std::string &text, const char *codeset, bool latin1, size_t size)
{
	static char out[tintwell::ENCODED_SIZE + GUARD];
	memset(out, GUARD_BYTE, sizeof out);
	size_t n = encode_text(text.c_str(), codeset, latin1, out, size);
	Encoded e;
	e.length = n;
	e.terminated = n < size && out[n] == '\0';
	e.bytes.assign(out, e.terminated ? n : 0);
	e.guarded = true;
	for (size_t i = size; i < size + GUARD; i++)
		e.guarded = e.guarded && out[i] == GUARD_BYTE;
	return e;
}

struct Case {
	const char *name;
	const char *codeset;  // what the text is in, as nl_langinfo names it
	const char *text;
	const char *latin1, *utf8;
	bool ascii;
};

const Case cases[] = {
	// taken as UTF-8: no codeset, UTF-8, the C locale's ASCII, and one
	// that iconv does not know
	{"plain ASCII", "", "#ff8000", "#ff8000", "#ff8000", true},
	{"a degree sign at the very end", "", "255\xc2\xb0", "255\xb0", "255\xc2\xb0", false},
	{"the same in a UTF-8 locale", "UTF-8", "255\xc2\xb0", "255\xb0", "255\xc2\xb0", false},
	{"the same in the C locale", "ANSI_X3.4-1968", "255\xc2\xb0", "255\xb0", "255\xc2\xb0", false},
	{"the same in an encoding iconv does not know", "TW-NO-SUCH-CODESET", "255\xc2\xb0",
	 "255\xb0", "255\xc2\xb0", false},
	{"the last character of Latin-1", "", "\xc3\xbf", "\xff", "\xc3\xbf", false},
	{"the first past Latin-1", "", "\xc4\x80", "?", "\xc4\x80", false},
	{"an arrow, three bytes", "", "1\xe2\x86\x92" "2", "1?2", "1\xe2\x86\x92" "2", false},
	{"an emoji, four bytes", "", "\xf0\x9f\x98\x80!", "?!", "\xf0\x9f\x98\x80!", false},
	{"the last code point", "", "\xf4\x8f\xbf\xbf", "?", "\xf4\x8f\xbf\xbf", false},
	{"past the last code point", "", "\xf4\x90\x80\x80", "????", "????", false},
	{"a two-byte overlong slash", "", "\xc0\xaf", "??", "??", false},
	{"a three-byte overlong slash", "", "\xe0\x80\xaf", "???", "???", false},
	{"a surrogate", "", "a\xed\xa0\x80z", "a???z", "a???z", false},
	{"a sequence cut by the end", "", "a\xe2\x86", "a??", "a??", false},
	{"a sequence cut by a plain byte", "", "\xc3(", "?(", "?(", false},
	{"a byte that starts nothing", "", "0\xff", "0?", "0?", false},
	{"a lone continuation byte", "", "\x80", "?", "?", false},
	// through iconv
	{"degree and euro signs in ISO 8859-15", "ISO-8859-15", "\xb0 \xa4", "\xb0 ?",
	 "\xc2\xb0 \xe2\x82\xac", false},
	{"y with diaeresis in ISO 8859-1", "ISO-8859-1", "\xff", "\xff", "\xc3\xbf", false},
	{"a C1 control in ISO 8859-1", "ISO-8859-1", "\x80", "\x80", "\xc2\x80", false},
	{"hiragana in EUC-JP", "EUC-JP", "\xa4\xa2=1", "?=1", "\xe3\x81\x82=1", false},
	{"a byte EUC-JP cannot read", "EUC-JP", "1\xff" "2", "1?2", "1?2", false},
	{"EUC-JP cut by the end", "EUC-JP", "1\xa4", "1?", "1?", false},
};

TEST(Encoding, EachTextInEachTarget)
{
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(tintwell::plain_ascii(c.text), c.ascii);
		for (bool latin1 : {true, false}) {
			SCOPED_TRACE(latin1 ? "ISO 8859-1" : "UTF-8");
			Encoded e = encode(c.text, c.codeset, latin1, tintwell::ENCODED_SIZE);
			ASSERT_TRUE(e.terminated);
			EXPECT_EQ(e.bytes, latin1 ? c.latin1 : c.utf8);
			EXPECT_EQ(e.length, strlen(latin1 ? c.latin1 : c.utf8));
		}
	}
}

// A text longer than the buffer is cut at a whole character, with its
// NUL inside the size given; the longest value text fits whole.
TEST(Encoding, TheBufferBoundsTheText)
{
	struct Cut {
		const char *name;
		const char *codeset;
		std::string text;
		size_t size;
		const char *utf8;
	};
	std::string emojis, letters(20, 'a');
	for (int i = 0; i < 5; i++)
		emojis += "\xf0\x9f\x98\x80";
	const Cut cuts[] = {
		{"UTF-8, four bytes a character", "", emojis, 12, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
		{"UTF-8, one byte", "", letters, 8, "aaaa"},
		{"through iconv, three bytes a character", "ISO-8859-15", std::string(5, '\xa4'), 8,
		 "\xe2\x82\xac\xe2\x82\xac"},
		{"through iconv, one byte", "ISO-8859-15", letters, 8, "aaaaaaa"},
	};
	for (const Cut &c : cuts)
		for (bool latin1 : {false, true}) {
			SCOPED_TRACE(std::string(c.name) + (latin1 ? ", ISO 8859-1" : ", UTF-8"));
			Encoded e = encode(c.text, c.codeset, latin1, c.size);
			EXPECT_TRUE(e.guarded) << "written past the buffer";
			ASSERT_TRUE(e.terminated);
			if (!latin1) {
				EXPECT_EQ(e.bytes, c.utf8);
			}
		}

	// the longest value text, every character one that UTF-8 writes in
	// three bytes
	std::string longest(tintwell::VALUE_TEXT_SIZE - 1, '\xa4');
	Encoded e = encode(longest, "ISO-8859-15", false, tintwell::ENCODED_SIZE);
	EXPECT_TRUE(e.guarded);
	ASSERT_TRUE(e.terminated);
	EXPECT_EQ(e.length, 3 * longest.size());
}

// The user's locale is asked for its encoding once, and the editor's own
// locale is left as it was.
TEST(Encoding, TheLocalesCodesetLeavesTheEditorsLocale)
{
	setenv("LC_ALL", "C.UTF-8", 1);
	ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
	EXPECT_STREQ(tintwell::locale_codeset(), "UTF-8");
	EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
	setenv("LC_ALL", "C", 1);
	EXPECT_STREQ(tintwell::locale_codeset(), "UTF-8");
}

}  // namespace
