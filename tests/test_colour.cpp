// The colour library on its own: no display is needed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "colour/colour.h"

namespace tintwell {

bool operator==(RGB a, RGB b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::ostream &operator<<(std::ostream &os, RGB c)
{
	return os << '(' << c.red << ", " << c.green << ", " << c.blue << ')';
}

std::ostream &operator<<(std::ostream &os, HSV c)
{
	return os << '(' << c.hue << ", " << c.saturation << ", " << c.value
	          << ')';
}

}  // namespace tintwell

using namespace tintwell;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

constexpr RGB BLACK = {0, 0, 0};
constexpr RGB WHITE = {65535, 65535, 65535};
constexpr RGB RED = {65535, 0, 0};
constexpr RGB GREEN = {0, 65535, 0};
constexpr RGB BLUE = {0, 0, 65535};

TEST(Colour, RgbToHsv)
{
	// tolerance 0: the exact single-precision value.
	struct {
		RGB in;
		HSV want;
		float tolerance;
	} cases[] = {
		{RED, {0.0f, 1.0f, 1.0f}, 0},
		{GREEN, {1.0f / 3, 1.0f, 1.0f}, 0},
		{BLUE, {2.0f / 3, 1.0f, 1.0f}, 0},
		// Two components at the maximum.
		{{65535, 65535, 0}, {1.0f / 6, 1.0f, 1.0f}, 0},
		{{0, 65535, 65535}, {0.5f, 1.0f, 1.0f}, 0},
		{{65535, 0, 65535}, {5.0f / 6, 1.0f, 1.0f}, 0},
		{BLACK, {0.0f, 0.0f, 0.0f}, 0},
		{{32768, 32768, 32768}, {0.0f, 0.0f, 32768 / 65535.0f}, 0},
		{WHITE, {0.0f, 0.0f, 1.0f}, 0},
		// Either side of red.
		{{65535, 0, 1}, {0.9999974f, 1.0f, 1.0f}, 1e-7f},
		{{65535, 1, 0}, {0.0000025f, 1.0f, 1.0f}, 1e-7f},
		{{20224, 46336, 7680}, {0.2792495f, 0.8342541f, 0.7070420f}, 1e-7f},
		// 2 + rc - bc and 4 + gc - rc rounded once, from double: in single
		// precision these hues come out one step off.
		{{51242, 65078, 10561}, {0.208965406f, 0.837717831f, 0.993026614f}, 0},
		{{3661, 36623, 61897}, {0.572332084f, 0.940853357f, 0.944487691f}, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "rgb " << c.in);
		HSV got = rgb_to_hsv(c.in);
		EXPECT_NEAR(got.hue, c.want.hue, c.tolerance);
		EXPECT_NEAR(got.saturation, c.want.saturation, c.tolerance);
		EXPECT_NEAR(got.value, c.want.value, c.tolerance);
		EXPECT_LT(got.hue, 1.0f);
	}
}

TEST(Colour, HsvToRgb)
{
	struct {
		HSV in;
		RGB want;
	} cases[] = {
		{{0.0f, 1.0f, 1.0f}, RED},
		{{1.0f, 1.0f, 1.0f}, RED},  // no wrap: 1 and more are 0
		{{1.25f, 1.0f, 1.0f}, RED},
		{{0.999f, 1.0f, 1.0f}, {65535, 0, 393}},
		{{std::nextafter(1.0f, 0.0f), 1.0f, 1.0f}, RED},
		{{0.25f, 1.0f, 1.0f}, {32768, 65535, 0}},
		{{0.5f, 1.0f, 0.5f}, {0, 32768, 32768}},
		{{1.0f / 3, 0.5f, 1.0f}, {32768, 65535, 32768}},
		// Colours whose rounding turns on the precision of one level: p in
		// double; q with saturation * f in single, the rest in double; t in
		// double.
		{{0.901974499f, 0.297241479f, 0.848816872f}, {55627, 39092, 48817}},
		{{0.221360669f, 0.384007543f, 0.822493374f}, {47109, 53902, 33203}},
		{{0.968181789f, 0.409528762f, 0.763220251f}, {50018, 29534, 33445}},
		{{0.707630992f, 0.337563097f, 0.806558847f}, {39401, 35015, 52858}},
		// Greys, whatever the hue.
		{{0.3f, 0.0f, 0.5f}, {32768, 32768, 32768}},
		{{0.3f, -0.0f, 0.5f}, {32768, 32768, 32768}},
		{{0.7f, -0.5f, 0.5f}, {32768, 32768, 32768}},
		{{0.7f, 0.0f, 1.2f}, WHITE},
		{{0.7f, 0.0f, -0.2f}, BLACK},
		// Saturation and value limited to 1.
		{{0.0f, 1.5f, 1.2f}, RED},
		// Below the range, NaN and infinity: taken as red.
		{{-0.5f, 1.0f, 1.0f}, RED},
		{{NaN, 1.0f, 1.0f}, RED},
		{{INF, 1.0f, 1.0f}, RED},
		{{-INF, 1.0f, 1.0f}, RED},
		{{0.5f, 0.0f, NaN}, BLACK},
		{{0.5f, 1.0f, NaN}, BLACK},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "hsv " << c.in);
		EXPECT_EQ(hsv_to_rgb(c.in), c.want);
	}
	// No particular answer, but no undefined behaviour either.
	hsv_to_rgb({0.5f, NaN, 1.0f});
	hsv_to_rgb({NaN, NaN, NaN});
}

TEST(Colour, Mix)
{
	// Fully saturated hue 0.9 and hue 0.1.
	constexpr RGB ROSE = {65535, 0, 39321};
	constexpr RGB ORANGE = {65535, 39321, 0};
	struct {
		const char *name;
		RGB (*mix)(RGB, RGB, float, float);
		RGB a, b;
		float weight_a, weight_b;
		RGB want;
	} cases[] = {
		{"rgb", rgb_mix, RED, BLUE, 0.5f, 0.5f, {32767, 0, 32767}},
		{"rgb", rgb_mix, {65535, 100, 0}, RED, 1, 1, {65535, 100, 0}},
		{"rgb", rgb_mix, {1234, 40000, 65535}, BLACK, -1, 0.5f, BLACK},
		{"rgb", rgb_mix, WHITE, BLACK, 40000, 0, WHITE},
		// Each product rounded to single precision before the sum: one
		// rounding of the exact sum would give one more in each component.
		{"rgb", rgb_mix, {4064, 973, 3924}, {35314, 48613, 33954}, 0.3f, 0.7f,
		 {25938, 34320, 24944}},
		{"rgb", rgb_mix, WHITE, WHITE, NaN, 1, BLACK},
		{"rgb", rgb_mix, WHITE, WHITE, INF, 0, WHITE},
		{"hsv", rgb_mix_hsv, RED, BLUE, 0.5f, 0.5f, {65535, 0, 65535}},
		{"hsv", rgb_mix_hsv, RED, GREEN, 0.5f, 0.5f, {65535, 65535, 0}},
		// The grey mixes as red.
		{"hsv", rgb_mix_hsv, BLUE, {32768, 32768, 32768}, 0.5f, 0.5f,
		 {49152, 24576, 49152}},
		{"hsv", rgb_mix_hsv, ROSE, ORANGE, 0.5f, 0.5f, RED},
		// Exactly half a turn apart is not moved.
		{"hsv", rgb_mix_hsv, RED, {0, 65535, 65535}, 0.5f, 0.5f,
		 {32768, 65535, 0}},
		// Hue, saturation and value each mixed in single precision: any
		// of them mixed in double gives red 34992.
		{"hsv", rgb_mix_hsv, {11650, 34339, 59935}, {45466, 21120, 48038},
		 0.3f, 0.7f, {34993, 18892, 51607}},
		// Hue 5/6 + 1/6, moved by half a turn and wrapped to 1/2.
		{"hsv", rgb_mix_hsv, {65535, 0, 65535}, {65535, 65535, 0}, 1, 1,
		 {0, 65535, 65535}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.name << " mix " << c.a << " * "
		             << c.weight_a << " + " << c.b << " * " << c.weight_b);
		EXPECT_EQ(c.mix(c.a, c.b, c.weight_a, c.weight_b), c.want);
	}
	// NaN weights reach hsv_to_rgb.
	rgb_mix_hsv(RED, BLUE, NaN, 0.5f);
}

TEST(Colour, Make)
{
	struct {
		float red, green, blue;
		RGB want;
	} rgb_cases[] = {
		{1.5f, 0.5f, 0.0f, {65535, 32768, 0}},
		{1.0f, 0.25f, 0.75f, {65535, 16384, 49151}},
		{-1.0f, NaN, INF, {0, 0, 65535}},
		{-INF, -0.0f, 1e-9f, BLACK},
	};
	for (const auto &c : rgb_cases) {
		SCOPED_TRACE(testing::Message() << "make_rgb " << c.red << ' '
		             << c.green << ' ' << c.blue);
		EXPECT_EQ(make_rgb(c.red, c.green, c.blue), c.want);
	}

	HSV hsv = make_hsv(1.5f, -0.5f, 0.3f);
	EXPECT_EQ(hsv.hue, 1.0f);
	EXPECT_EQ(hsv.saturation, -0.5f);
	EXPECT_EQ(hsv.value, 0.3f);
	EXPECT_EQ(make_hsv(1.0f, 2.0f, -3.0f).hue, 1.0f);
}

TEST(Colour, DistanceInvertXColor)
{
	struct {
		RGB a, b;
		float want;
	} cases[] = {
		{{20224, 46336, 7680}, {20224, 46336, 7680}, 0.0f},
		{BLACK, WHITE, 3.0f},
		{WHITE, BLACK, 3.0f},
		{{100, 0, 0}, {0, 100, 0}, 200 / 65535.0f},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << "distance " << c.a << ' ' << c.b);
		EXPECT_EQ(rgb_distance(c.a, c.b), c.want);
	}

	constexpr RGB C = {0x1234, 0, 65535};
	EXPECT_EQ(rgb_invert(C), (RGB{0xEDCB, 65535, 0}));
	EXPECT_EQ(rgb_complement(C), (RGB{0xEDCB, 65535, 0}));

	XColor x = {};
	x.pixel = 0xdeadbeef;
	x.pad = 'p';
	rgb_to_xcolor(C, &x);
	EXPECT_EQ(x.pixel, 0xdeadbeefUL);
	EXPECT_EQ(x.pad, 'p');
	EXPECT_EQ(x.flags, 7);
	EXPECT_EQ(x.red, 0x1234);
	EXPECT_EQ(x.green, 0);
	EXPECT_EQ(x.blue, 65535);
}

// Every colour must come back from HSV unchanged. A sweep stops reporting
// after a few failures so a broken conversion does not flood the log.
void check_round_trip(RGB c, int &failures)
{
	RGB back = hsv_to_rgb(rgb_to_hsv(c));
	if (back == c || ++failures > 10)
		return;
	ADD_FAILURE() << c << " came back as " << back << " through "
	              << rgb_to_hsv(c);
}

TEST(ColourRoundTrip, GreysAndNamedColours)
{
	int failures = 0;
	for (int k = 0; k <= 65535; k++) {
		auto u = static_cast<unsigned short>(k);
		HSV hsv = rgb_to_hsv({u, u, u});
		float value = static_cast<float>(k) / 65535.0f;
		if (hsv.hue != 0 || hsv.saturation != 0 || hsv.value != value)
			ADD_FAILURE() << "grey " << k << " gave " << hsv;
		check_round_trip({u, u, u}, failures);
	}
	constexpr RGB named[] = {
		RED, GREEN, BLUE, {65535, 65535, 0}, {0, 65535, 65535},
		{65535, 0, 65535}, {20224, 46336, 7680}, {65535, 0, 1},
		{65535, 1, 0}, {0x1234, 0, 65535}, {100, 0, 0}, {1, 0, 0},
		{65534, 65535, 65535}, {32767, 32768, 32768},
	};
	for (RGB c : named)
		check_round_trip(c, failures);
}

// The hardest colours: one step off a grey, where the distances divide by
// 1/65535, and the fully saturated ring, where hue alone carries the colour.
TEST(ColourRoundTrip, NearGreysAndSaturatedRing)
{
	int failures = 0;
	for (int k = 0; k <= 65535; k++) {
		auto u = static_cast<unsigned short>(k);
		auto v = static_cast<unsigned short>(k < 65535 ? k + 1 : k - 1);
		const RGB colours[] = {
			{v, u, u}, {u, v, u}, {u, u, v},
			{u, v, v}, {v, u, v}, {v, v, u},
			{65535, u, 0}, {u, 65535, 0}, {0, 65535, u},
			{0, u, 65535}, {u, 0, 65535}, {65535, 0, u},
		};
		for (RGB c : colours)
			check_round_trip(c, failures);
	}
}

RGB rgb(unsigned r, unsigned g, unsigned b)
{
	return {static_cast<unsigned short>(r), static_cast<unsigned short>(g),
	        static_cast<unsigned short>(b)};
}

TEST(ColourRoundTrip, AllEightBitColours)
{
	int failures = 0;
	for (unsigned r = 0; r < 256; r++)
		for (unsigned g = 0; g < 256; g++)
			for (unsigned b = 0; b < 256; b++)
				check_round_trip(rgb(r * 257, g * 257, b * 257), failures);
}

TEST(ColourRoundTrip, RandomSample)
{
	constexpr int SAMPLE = 10'000'000;
	int failures = 0;
	std::uint64_t state = 0x7469'6e74'7765'6c6cULL;
	for (int n = 0; n < SAMPLE; n++) {
		// splitmix64
		std::uint64_t z = state += 0x9e3779b97f4a7c15ULL;
		z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
		z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
		z ^= z >> 31;
		check_round_trip(rgb(z & 0xffff, z >> 16 & 0xffff, z >> 32 & 0xffff),
		                 failures);
	}
}

// ---- colours read from text, and their names

std::string levels_read(const char *text)
{
	RGB c;
	if (!tintwell::parse_colour(text, strlen(text), nullptr, &c, nullptr))
		return "no colour";
	char shown[8];
	snprintf(shown, sizeof shown, "%02x%02x%02x", c.red >> 8, c.green >> 8, c.blue >> 8);
	return shown;
}

// The edges of each form: its range, its separators, what is no colour.
TEST(ColourText, TheFormsAndTheirEdges)
{
	const struct {
		const char *text, *levels;
	} cases[] = {
	    {"#fff", "f0f0f0"}, {"#ffff", "no colour"}, {"#12345", "no colour"}, {"#", "no colour"},
	    {"#1234567890ab", "125690"}, {"#12345g", "no colour"},
	    {"abcdef", "abcdef"}, {"abcde", "no colour"}, {"abcdef0", "no colour"},
	    {"0 0 0", "000000"}, {"255 255 255", "ffffff"}, {"256 0 0", "no colour"},
	    {"007 008 009", "070809"}, {"1 2", "no colour"}, {"1 2 3 4", "010203"},
	    {"1,2,3,", "no colour"}, {"1,,2,3", "no colour"}, {"1 2 3x", "no colour"},
	    {"-1 2 3", "no colour"}, {"1	2	3	name with spaces", "010203"},
	    {"rgb(300, -5, 127.5)", "ff0080"}, {"rgb(50%, 100%, 0%)", "80ff00"},
	    {"rgb(1, 2 3)", "no colour"}, {"rgb(1 2 3, 1)", "no colour"}, {"rgb(1, 2, 3", "no colour"},
	    {"rgb (1, 2, 3)", "no colour"}, {"rgb(1, 2, 3) x", "no colour"}, {"rgb(1deg, 2, 3)", "no colour"},
	    {"hsl(0, 100%, 50%)", "ff0000"}, {"hsl(-120, 100%, 50%)", "0000ff"},
	    {"hsl(360deg, 100%, 50%)", "ff0000"}, {"hsl(200grad, 100%, 50%)", "00ffff"},
	    {"hsl(3.14159265rad 100% 50%)", "00ffff"}, {"hsl(0, 0%, 100%)", "ffffff"},
	    {"hsl(50%, 1%, 1%)", "no colour"}, {"hsla(0, 100%, 50%, 50%)", "ff0000"},
	    {"navy", "no colour"},  // X's names are the server's
	    {"", "no colour"}, {" \t\r\n", "no colour"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(levels_read(c.text), c.levels) << c.text;
}

TEST(ColourText, LinesNamesAndGimpHeaders)
{
	const char text[] = "\xef\xbb\xbfGIMP Palette\r\nName: n\r\nColumns: 3\r\n# c\r\n\r\n"
	                    "255 128 0\tOrange\r\n#ff0000\r\n  0   0 128\r\n";
	tintwell::TextColour out[2];
	tintwell::ColourText read;
	ASSERT_TRUE(tintwell::read_colour_text(text, strlen(text), nullptr, out, 2, &read));
	EXPECT_TRUE(read.gimp);
	EXPECT_EQ(read.colours, 2);
	EXPECT_EQ(out[0].line, 6);
	EXPECT_EQ(std::string(out[0].name, out[0].name_length), "Orange");
	EXPECT_EQ(out[1].line, 8);
	EXPECT_EQ(out[1].name, nullptr);
	EXPECT_EQ(std::string(read.body, 9), "255 128 0");

	const char plain[] = "#ff0000\n\n#00ff00\nName: x\n";
	ASSERT_FALSE(tintwell::read_colour_text(plain, strlen(plain), nullptr, out, 2, &read));
	EXPECT_EQ(read.bad_line, 4);
	EXPECT_FALSE(read.gimp);
}

TEST(ColourText, Utf8)
{
	for (const char *good : {"", "abc", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xa8", "\xf4\x8f\xbf\xbf"})
		EXPECT_TRUE(tintwell::valid_utf8(good, strlen(good))) << good;
	for (const char *bad : {"\xe9", "\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80",
	                        "\xc3", "\x80", "\xff"})
		EXPECT_FALSE(tintwell::valid_utf8(bad, strlen(bad))) << bad;
}

// Every colour of X's database gives its first name; the names are as
// XParseColor reads them, without spaces, and none is longer than the
// value text allows for.
TEST(ColourNames, ExactColoursGiveTheirFirstNameAndOthersTheNearest)
{
	ASSERT_EQ(tintwell::x_colour_name_count, 658);
	for (int i = 0; i < tintwell::x_colour_name_count; i++) {
		const tintwell::NamedColour &c = tintwell::x_colour_names[i];
		EXPECT_LE(strlen(c.name), size_t(tintwell::LONGEST_COLOUR_NAME));
		EXPECT_EQ(strchr(c.name, ' '), nullptr);
		int first = 0;
		while (tintwell::x_colour_names[first].red != c.red ||
		       tintwell::x_colour_names[first].green != c.green ||
		       tintwell::x_colour_names[first].blue != c.blue)
			first++;
		EXPECT_STREQ(tintwell::nearest_colour_name(rgb(c.red * 257u, c.green * 257u, c.blue * 257u)),
		             tintwell::x_colour_names[first].name);
	}
	// by the levels alone; between names, the nearest in Oklab
	EXPECT_STREQ(tintwell::nearest_colour_name(rgb(0xffff, 0x00ff, 0)), "red");
	EXPECT_STREQ(tintwell::nearest_colour_name(rgb(0xfe00, 0x0100, 0x0100)), "red");
	EXPECT_STREQ(tintwell::nearest_colour_name(rgb(0x0100, 0x0100, 0x0100)), "gray1");
	EXPECT_STREQ(tintwell::nearest_colour_name(rgb(0x1f00, 0x8f00, 0xfe00)), "DodgerBlue");
	EXPECT_STREQ(tintwell::nearest_colour_name(rgb(0x8000, 0x8000, 0x8100)), "gray50");
	// in RGB MediumBlue would be nearest, in Oklab without sRGB's curve blue
	EXPECT_STREQ(tintwell::nearest_colour_name(rgb(0x0000, 0x1100, 0xdd00)), "blue2");
}

}  // namespace
