// The scale: where it comes from, and what another client sees of a
// window drawn N times larger: the geometry, the mark, the fonts and
// text that fits, drags and jumps that keep their levels.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/scale.h"
#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

constexpr char MISC[] = "/usr/share/fonts/X11/misc";
constexpr char TYPE1[] = "/usr/share/fonts/X11/Type1";
constexpr int TEXT_HEIGHT = 13;  // the default font's, misc fixed 13
// the fallback lines that give a pixel size other than 0
constexpr int CHANGED_AT_3 = 38;

// A 24-bit server with these font directories, with dpi (unless null)
// as the desktop's Xft.dpi in RESOURCE_MANAGER, and the editor on it.
void start_scaled(Session &s, const char *dpi, const std::vector<std::string> &args,
                  const std::string &font_path = std::string(MISC) + "," + TYPE1)
{
	// room for the window at scale 3
	s.d = start_and_connect(s.server, 24, {"-screen", "0", "1600x1200x24", "-fp", font_path});
	ASSERT_NE(s.d, nullptr);
	if (dpi)
		set_desktop_dpi(s.d, dpi);
	start_editor_on(s, {{0x2000, 0x4000, 0x8000}}, args);
}

int bottom(const Box &b) { return b.y + b.height + 2 * b.border; }

constexpr const char *TEXT_WIDGETS[] = {"title",       "hueLabel", "satLabel", "valLabel",
                                        "tripleValue", "quit",     "mixedColor"};
// The children whose height the font decides.
bool height_from_text(int i)
{
	return i == form_index("tripleValue") || i == form_index("quit");
}

constexpr int JUMP_ROWS[] = {2, 40, 101, 127, 128, 200, 252};

// What the tests compare between scale 1 and scale N.
struct Seen {
	Box shell;
	std::vector<Box> children;
	std::vector<Ink> inks;  // of TEXT_WIDGETS
	std::vector<int> jumps; // red's level after button 2 at each of JUMP_ROWS, scaled
	int thumb = 0;          // rows of redScroll's thumb
	int highlight = 0;      // rows of quit's highlight, the pointer on it
};

// The rows a window shows anything but its background in, from the first
// to the last.
int rows_drawn(Display *d, Window w)
{
	Ink ink = ink_of(d, w, read_pixel(d, w, 0, 0));
	return ink.height;
}

// The rows from the top of a window's middle column in the colour of its
// top left pixel, once the pointer is in the window: a button's highlight.
int highlight_rows(Session &s, const char *name)
{
	Window w = s.child(name);
	Box b = window_box(s.d, w);
	std::vector<unsigned long> before = read_pixels(s.d, w, b.width / 2, 0, 1, b.height);
	move_to(s, name, b.width / 2, b.height / 2);
	std::vector<unsigned long> column;
	eventually([&] {
		column = read_pixels(s.d, w, b.width / 2, 0, 1, b.height);
		return column != before;
	});
	int rows = 0;
	while (rows < b.height && column[size_t(rows)] == column[0])
		rows++;
	move_pointer(s.d, DefaultRootWindow(s.d), 1599, 1199);
	return rows;
}

unsigned long background_of(const Session &s, const char *name)
{
	return std::strcmp(name, "mixedColor") == 0 ? shown_pixel(s)
	                                            : read_pixel(s.d, s.child(name), 0, 0);
}

Seen look(Session &s, int n)
{
	Seen seen;
	move_pointer(s.d, DefaultRootWindow(s.d), 1599, 1199);  // off every widget
	seen.shell = window_box(s.d, s.shell);
	for (Window w : s.children)
		seen.children.push_back(window_box(s.d, w));
	for (const char *name : TEXT_WIDGETS)
		seen.inks.push_back(ink_of(s.d, s.child(name), background_of(s, name)));
	seen.thumb = rows_drawn(s.d, s.child("redScroll"));
	seen.highlight = highlight_rows(s, "quit");
	Box scroll = window_box(s.d, s.child("redScroll"));
	for (int row : JUMP_ROWS) {
		press_at(s, "redScroll", scroll.width / 2, row * n, 2);
		release(s, 2);
		seen.jumps.push_back(shown_levels(s)[0]);
	}
	return seen;
}

Seen scale_one_reference()
{
	Session s;
	start_scaled(s, nullptr, {});
	Seen seen = look(s, 1);
	end_session(s);
	return seen;
}

// An outline lists 0 for its resolution; a bitmap the server would scale
// lists its own.
bool server_has_outlines(Display *d)
{
	int n = 0;
	char **names = XListFonts(d, "-*-*-*-r-*-*-0-0-*-*-*-0-iso8859-1", 10000, &n);
	bool found = false;
	for (int i = 0; i < n; i++)
		found = found || std::strstr(names[i], "-0-0-0-0-");
	if (names)
		XFreeFontNames(names);
	return found;
}

}  // namespace

// ---- the rules, without a server

TEST(ScaleRules, XftDpiOverNinetySixRoundsHalvesUpWithinOneToFour)
{
	const struct {
		const char *dpi;
		int scale;
	} cases[] = {
	    {"96", 1},  {"120", 1}, {"143.9", 1}, {"144", 2}, {"192", 2},  {"192.0 ", 2},
	    {"239", 2}, {"240", 3}, {"288", 3},   {"336", 4}, {"1000", 4}, {"40", 1},
	    {"0", 1},   {"-192", 1}, {"x", 1},    {"192x", 1}, {"", 1},    {nullptr, 1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(tintwell::scale_from_dpi(c.dpi), c.scale) << (c.dpi ? c.dpi : "(none)");

	const struct {
		const char *value;
		int scale;  // 0: refused
	} given[] = {{"1", 1}, {"2", 2}, {"3 ", 3}, {"4", 4}, {"0", 0},  {"5", 0},
	             {"9", 0}, {"x", 0}, {"", 0},   {"22", 0}, {"2x", 0}, {"-2", 0}};
	for (const auto &g : given) {
		int n = 0;
		EXPECT_EQ(tintwell::parse_scale(g.value, &n), g.scale != 0) << g.value;
		if (g.scale) {
			EXPECT_EQ(n, g.scale) << g.value;
		}
	}
}

// At 1 the merge takes the fallback lines themselves; at N each pixel size
// is N times its value for the same widgets and resource, and nothing else
// changes.
TEST(ScaleRules, TheFallbackLinesAreScaledInTheirPlace)
{
	const int count = tintwell::fallback_count;
	std::vector<const char *> one(static_cast<size_t>(count)), three(static_cast<size_t>(count));
	ASSERT_EQ(tintwell::scaled_fallback_lines(1, one.data()), count);
	ASSERT_EQ(tintwell::scaled_fallback_lines(3, three.data()), count);
	for (int i = 0; i < count; i++)
		EXPECT_EQ(one[size_t(i)], tintwell::fallback_resources[i]) << i;

	auto at3 = [&](const std::string &spec) -> std::string {
		for (const char *line : three)
			if (std::string(line).rfind(spec + ":", 0) == 0)
				return line;
		return "(none)";
	};
	const struct {
		const char *spec, *value;
	} lines[] = {
	    {"*Scrollbar.height", "765"},       {"*Scrollbar.borderWidth", "6"},
	    {"*redLocked.horizDistance", "15"}, {"*title.vertDistance", "18"},
	    {"*title.borderWidth", "0"},        {"*mixedColor.width", "486"},
	    {"*colorMemory.height", "66"},      {"*colorMemory.borderWidth", "3"},
	    {"*loupeSize", "360"},              {"*loupeZoom", "8"},
	    {"*title.label", "TintWell v1.2"},  {"*tripleValue.label", "#ffffff"},
	};
	for (const auto &l : lines)
		EXPECT_EQ(at3(l.spec), std::string(l.spec) + ": " + l.value);

	int changed = 0;
	for (int i = 0; i < count; i++) {
		std::string was = tintwell::fallback_resources[i], now = three[size_t(i)];
		if (now == was)
			continue;
		changed++;
		size_t colon = was.find(':');
		ASSERT_NE(colon, std::string::npos) << was;
		EXPECT_EQ(now.substr(0, colon + 2), was.substr(0, colon) + ": ") << was;
		EXPECT_EQ(std::stoi(now.substr(colon + 1)), 3 * std::stoi(was.substr(colon + 1))) << was;
	}
	EXPECT_EQ(changed, CHANGED_AT_3);
}

TEST(ScaleRules, TheFontIsAnOutlineElseTheNearestBitmapOfTheDefaultsFamily)
{
	const char *def = "-misc-fixed-bold-r-normal--13-120-75-75-c-70-iso8859-1";
	const char *smaller = "-misc-fixed-bold-r-normal--13-100-100-100-c-70-iso8859-1";
	const char *courier = "-bitstream-courier 10 pitch-bold-r-normal--0-0-0-0-m-0-iso8859-1";
	const char *courier_medium = "-bitstream-courier 10 pitch-medium-r-normal--0-0-0-0-m-0-iso8859-1";
	const char *charter = "-bitstream-charter-bold-r-normal--0-0-0-0-p-0-iso8859-1";
	const char *wide_charset = "-bitstream-courier 10 pitch-bold-r-normal--0-0-0-0-m-0-iso10646-1";
	const char *scaled_bitmap = "-misc-fixed-bold-r-normal--0-0-75-75-c-0-iso8859-1";
	const char *b18 = "-misc-fixed-bold-r-normal--18-120-100-100-c-90-iso8859-1";
	const char *m20 = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1";
	const char *b20 = "-misc-fixed-bold-r-normal--20-200-75-75-c-100-iso8859-1";
	const char *helvetica34 = "-adobe-helvetica-bold-r-normal--34-240-100-100-p-182-iso8859-1";
	const char *other13 = "-adobe-helvetica-bold-r-normal--13-120-75-75-p-70-iso8859-1";
	const struct {
		const char *what;
		std::vector<const char *> names;
		int n;
		const char *chosen;  // null: the default stays
	} cases[] = {
	    {"an outline like the default", {smaller, def, charter, courier_medium, courier, scaled_bitmap}, 2,
	     "-bitstream-courier 10 pitch-bold-r-normal--26-0-0-0-m-0-iso8859-1"},
	    {"any outline", {def, charter, b18}, 3,
	     "-bitstream-charter-bold-r-normal--39-0-0-0-p-0-iso8859-1"},
	    {"no outline of the charset: the nearest bitmap", {def, wide_charset, scaled_bitmap, b18, m20, helvetica34}, 2, m20},
	    {"as near: the default's weight", {def, m20, b20}, 3, b20},
	    {"only the default's size", {def, other13, helvetica34, scaled_bitmap}, 2, nullptr},
	    {"no default font listed", {smaller, courier, m20}, 2, nullptr},
	    {"no name that would be more than one resource line",
	     {def, "-bitstream-courier\n*quit.label: x-bold-r-normal--0-0-0-0-m-0-iso8859-1",
	      "-misc-fixed-bold-r-normal--20-200-75-75-c-100-iso8859-1\\n*quit.label: x", m20}, 2, m20},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		char out[256] = "unchanged";
		bool chosen = tintwell::choose_scaled_font(tintwell::XT_DEFAULT_FONT,
			const_cast<char **>(c.names.data()), int(c.names.size()), c.n, out, sizeof out);
		EXPECT_EQ(chosen, c.chosen != nullptr);
		EXPECT_STREQ(out, c.chosen ? c.chosen : "unchanged");
	}
}

// The font names come from the server, and a hostile or broken one may
// give any size: each is read as a number only within the protocol's
// 16-bit sizes, and the size scaled must stay within them too. A name
// that would not fit the room given, once scaled, is not used: the
// nearest bitmap is taken instead, or none.
TEST(ScaleRules, HostileFontNamesAndSizesAreCheckedBeforeAnyArithmetic)
{
	auto xlfd = [](const std::string &family, const std::string &pixels,
	               const std::string &weight = "bold") {
		return "-misc-" + family + "-" + weight + "-r-normal--" + pixels + "-0-0-0-c-0-iso8859-1";
	};
	auto bitmap = [](const std::string &pixels) {
		return "-misc-fixed-bold-r-normal--" + pixels + "-120-75-75-c-70-iso8859-1";
	};
	const std::string outline = xlfd("fixed", "0");
	// an outline name that is 255 characters once its 0 becomes 26, and
	// one that is 256: a name of 256 with its NUL fills the room exactly
	auto padded_outline = [&](size_t scaled_length) {
		std::string family = "f";
		std::string name = xlfd(family, "0");
		family.append(scaled_length - 1 - name.size(), 'x');
		return xlfd(family, "0");
	};
	const std::string fits = padded_outline(255), too_long = padded_outline(256);
	ASSERT_EQ(fits.size(), 254u);
	const struct {
		const char *what;
		std::vector<std::string> names;
		int n;
		std::string chosen;  // empty: the default stays
	} cases[] = {
	    {"a default of the largest size an int holds", {bitmap("2147483647"), outline}, 2, ""},
	    {"a default past any integer", {bitmap("99999999999999999999"), outline}, 2, ""},
	    {"a default past the protocol's sizes", {bitmap("32768"), outline}, 2, ""},
	    {"a default with a sign", {bitmap("+13"), outline}, 2, ""},
	    {"a default with a matrix", {bitmap("[13 0 0 13]"), outline}, 2, ""},
	    {"a size that doubled stays within them", {bitmap("16383"), outline}, 2,
	     xlfd("fixed", "32766")},
	    {"a size that tripled would not", {bitmap("16383"), outline}, 3, ""},
	    {"a hostile scale", {bitmap("13"), outline}, 1 << 30, ""},
	    {"bitmaps of hostile sizes are passed over",
	     {bitmap("13"), bitmap("2147483647"), bitmap("99999999999"), bitmap("-5"), bitmap("26")}, 2,
	     bitmap("26")},
	    {"an outline that fits once scaled", {bitmap("13"), fits, bitmap("26")}, 2,
	     "-misc-" + fits.substr(6, fits.find("--") - 6) + "--26-0-0-0-c-0-iso8859-1"},
	    {"an outline too long once scaled: the bitmap instead", {bitmap("13"), too_long, bitmap("26")}, 2,
	     bitmap("26")},
	    {"an outline too long and no bitmap: none", {bitmap("13"), too_long}, 2, ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<char *> names;
		for (const std::string &name : c.names)
			names.push_back(const_cast<char *>(name.c_str()));
		char out[256] = "unchanged";
		bool chosen = tintwell::choose_scaled_font(tintwell::XT_DEFAULT_FONT, names.data(),
			int(names.size()), c.n, out, sizeof out);
		EXPECT_EQ(chosen, !c.chosen.empty());
		EXPECT_EQ(std::string(out), c.chosen.empty() ? "unchanged" : c.chosen);
	}
}

// Names the server could send, each field plain or hostile at random:
// whatever they hold, the choice reads nothing past them and overflows
// nothing (the sanitized build checks), and what it writes is a whole
// name that fits the room, with a size within the protocol's.
TEST(ScaleRules, RandomHostileFontListsGiveAWholeNameOrNone)
{
	const std::vector<std::string> sizes = {"0", "0", "13", "26", "16383", "32767", "32768",
	                                        "2147483647", "4294967296", "99999999999999999999",
	                                        "+1", "[1 0 0 1]", "", "*"};
	std::mt19937 random(31);
	auto one_of = [&](const std::vector<std::string> &v) { return v[random() % v.size()]; };
	auto mostly = [&](const std::string &plain) {
		return random() % 8 ? plain : one_of(sizes);
	};
	int chosen_count = 0;
	for (int round = 0; round < 4000; round++) {
		std::vector<std::string> list;
		int count = 1 + int(random() % 6);
		for (int k = 0; k < count; k++) {
			std::string family = one_of({"fixed", "fixed", "courier", "charter"});
			if (random() % 4 == 0)
				family.append(random() % 260, 'x');
			bool outline = random() % 2;
			std::string pixels = outline ? mostly("0") : one_of(sizes);
			list.push_back("-misc-" + family + "-" + one_of({"bold", "medium"}) + "-r-normal--" +
			               pixels + "-" + mostly(outline ? "0" : "120") + "-" +
			               mostly(outline ? "0" : "75") + "-" + mostly(outline ? "0" : "75") + "-" +
			               one_of({"c", "p", "m"}) + "-" + mostly(outline ? "0" : "70") + "-" +
			               mostly("iso8859") + "-1");
		}
		std::vector<char *> names;
		for (std::string &name : list)
			names.push_back(name.data());
		size_t room = 16 + random() % 300;
		std::vector<char> out(room + 1, '#');
		out[room] = '\0';
		int n = 1 + int(random() % 4);
		if (!tintwell::choose_scaled_font(tintwell::XT_DEFAULT_FONT, names.data(), count, n,
		                                  out.data(), room))
			continue;
		std::string chosen(out.data());
		ASSERT_LT(chosen.size(), room) << chosen;
		ASSERT_EQ(out[room], '\0');
		// fourteen fields; the pixel size a number within 16 bits
		ASSERT_EQ(std::count(chosen.begin(), chosen.end(), '-'), 14) << chosen;
		size_t at = 0;
		for (int dash = 0; dash < 7; dash++)
			at = chosen.find('-', at) + 1;
		std::string pixels = chosen.substr(at, chosen.find('-', at) - at);
		ASSERT_FALSE(pixels.empty()) << chosen;
		ASSERT_LE(pixels.size(), 5u) << chosen;
		ASSERT_TRUE(std::all_of(pixels.begin(), pixels.end(), ::isdigit)) << chosen;
		ASSERT_LE(std::stol(pixels), 32767) << chosen;
		chosen_count++;
	}
	EXPECT_GT(chosen_count, 200) << "too few lists gave a name to check";
}

// ---- end to end

struct ScaledCase {
	const char *name;
	const char *dpi;
	std::vector<std::string> args;
	int n;
};

class Scaled : public SessionTest<::testing::TestWithParam<ScaledCase>> {};

// Everything N times its size at scale 1, within a pixel, but the height
// of the two widgets the font decides, which follows the font; the text
// whole in every widget; a drag and a jump that give the levels of scale 1.
TEST_P(Scaled, TheWindowIsNTimesLargerAndWorksTheSame)
{
	const ScaledCase &c = GetParam();
	const int n = c.n;
	Seen one = scale_one_reference();
	start_scaled(s, c.dpi, c.args);
	Seen seen = look(s, n);

	auto near = [&](int got, int at_one) { return std::abs(got - n * at_one) <= 1; };
	EXPECT_TRUE(near(seen.shell.width, one.shell.width)) << seen.shell.width;
	EXPECT_TRUE(near(seen.shell.height, one.shell.height)) << seen.shell.height;
	const int tv = form_index("tripleValue"), quit = form_index("quit");
	// how much taller than N times the default's the scaled font is
	const int taller = seen.children[size_t(tv)].height - n * one.children[size_t(tv)].height;
	for (size_t i = 0; i < seen.children.size(); i++) {
		SCOPED_TRACE(i < size_t(COLOR_MEMORY) ? FORM_CHILDREN[i] : "colorMemory");
		const Box &b = seen.children[i], &a = one.children[i];
		EXPECT_TRUE(near(b.x, a.x)) << b.x << " at scale 1: " << a.x;
		EXPECT_TRUE(near(b.width, a.width)) << b.width << " at scale 1: " << a.width;
		EXPECT_TRUE(near(b.border, a.border)) << b.border << " at scale 1: " << a.border;
		int shift = int(i) == quit ? taller : 0;
		EXPECT_TRUE(near(b.y - shift, a.y)) << b.y << " at scale 1: " << a.y;
		int grown = height_from_text(int(i)) ? taller : 0;
		EXPECT_TRUE(near(b.height - grown, a.height)) << b.height << " at scale 1: " << a.height;
	}

	// the text is whole: its ink ends inside its widget on every side
	for (size_t i = 0; i < std::size(TEXT_WIDGETS); i++) {
		SCOPED_TRACE(TEXT_WIDGETS[i]);
		const Ink &ink = seen.inks[i];
		Box b = window_box(s.d, s.child(TEXT_WIDGETS[i]));
		ASSERT_GT(ink.width, 0) << "no text shows";
		EXPECT_GE(ink.left, 1);
		EXPECT_LE(ink.left + ink.width, b.width - 1);
		EXPECT_GE(ink.top, 1);
		EXPECT_LE(ink.top + ink.height, b.height - 1);
	}
	// the font is N times the default's pixel size, where the server has
	// an outline font to scale: so is the ink of its capitals, to a quarter
	if (server_has_outlines(s.d)) {
		const int h = 1;  // hueLabel
		EXPECT_GE(taller, -1);
		EXPECT_GE(seen.children[size_t(tv)].height - 2 * 2 * n, n * TEXT_HEIGHT);
		EXPECT_NEAR(seen.inks[size_t(h)].height, n * one.inks[size_t(h)].height,
		            n * one.inks[size_t(h)].height / 4.0);
		EXPECT_NEAR(seen.inks[0].width, n * one.inks[0].width, n * one.inks[0].width / 4.0)
		    << "the title";
	}

	// the toolkit's own sizes: a thumb of the least length, the highlight
	EXPECT_EQ(seen.thumb, n * one.thumb);
	EXPECT_EQ(seen.highlight, n * one.highlight);

	// a jump at the same place on the scrollbar gives the same level
	EXPECT_EQ(seen.jumps, one.jumps);

	// the mark: the gap, the band and what lies outside, n times as wide,
	// below the current cell and left of it
	Box cell = window_box(s.d, s.child("colorMemory", 0));
	const unsigned long red = 0xff0000, white = 0xffffff;
	for (int d = 1; d <= 3 * n + 1; d++) {
		SCOPED_TRACE("distance " + std::to_string(d));
		unsigned long want = d > n && d <= 3 * n ? red : white;
		EXPECT_EQ(read_pixel(s.d, s.form, cell.x + cell.width / 2, bottom(cell) - 1 + d), want);
		EXPECT_EQ(read_pixel(s.d, s.form, cell.x - d, cell.y + cell.height / 2), want);
	}

	// a drag of 10 pointer pixels in the swatch moves 10 levels
	Box swatch = window_box(s.d, s.child("mixedColor"));
	int before = shown_levels(s)[1];
	press_at(s, "mixedColor", swatch.width / 2, swatch.height / 2, 2);
	move_to(s, "mixedColor", swatch.width / 2, swatch.height / 2 - 10);
	release(s, 2);
	EXPECT_EQ(shown_levels(s)[1], before + 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scaled,
                         ::testing::Values(ScaledCase{"XftDpi192", "192", {}, 2},
                                           ScaledCase{"Option2", nullptr, {"-scale", "2"}, 2},
                                           ScaledCase{"Option3OverXftDpi96", "96", {"-scale", "3"}, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

class ScaleSources : public SessionTest<> {};

// The scale resource first, then the desktop's Xft.dpi; the window shows it.
TEST_F(ScaleSources, TheScaleResourceElseXftDpi)
{
	const struct {
		const char *dpi;
		std::vector<std::string> args;
		int n;
	} cases[] = {
	    {nullptr, {}, 1},
	    {"96", {}, 1},
	    {"120", {}, 1},
	    {"144", {}, 2},
	    {"288", {}, 3},
	    {"192", {"-xrm", "Tintwell.scale: 1"}, 1},
	    {nullptr, {"-xrm", "*scale: 2"}, 2},
	    {nullptr, {"-xrm", "Xft.dpi: 192"}, 2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.dpi ? c.dpi : "no Xft.dpi") + (c.args.empty() ? "" : " " + c.args[1]));
		start_scaled(s, c.dpi, c.args);
		EXPECT_EQ(window_box(s.d, s.shell).width, 340 * c.n);
		EXPECT_EQ(window_box(s.d, s.child("colorMemory", 0)).width, 22 * c.n);
		end_session(s);
		s = Session{};
	}
}

TEST_F(ScaleSources, AScaleOtherThanOneToFourIsRefusedWithOneLine)
{
	s.d = start_and_connect(s.server, 24);
	ASSERT_NE(s.d, nullptr);
	const struct {
		std::vector<std::string> args;
		const char *shown;
	} cases[] = {
	    {{"-scale", "0"}, "0"},
	    {{"-scale", "9"}, "9"},
	    {{"-scale", "x"}, "x"},
	    {{"-scale", ""}, ""},
	    {{"-xrm", "Tintwell.scale: 22"}, "22"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.shown);
		Child editor = spawn_tintwell(s.server.display, c.args);
		EXPECT_EQ(wait_exit(editor), 1);
		EXPECT_EQ(editor.err,
		          std::string("Error: tintwell: scale \"") + c.shown + "\" is not 1, 2, 3 or 4\n");
		EXPECT_EQ(editor.out, "");
	}
}

// The user's own sizes and fonts win over the scaled ones, however
// loosely they are written.
TEST_F(ScaleSources, TheUsersOwnSizesAndFontWin)
{
	start_scaled(s, "192",
	             {"-xrm", "*colorMemory.width: 30", "-xrm", "*BorderWidth: 3", "-fn", "fixed"});
	EXPECT_EQ(window_box(s.d, s.child("colorMemory", 0)).width, 30);
	EXPECT_EQ(window_box(s.d, s.child("colorMemory", 0)).height, 44);
	EXPECT_EQ(window_box(s.d, s.child("redLocked")).border, 3);
	EXPECT_EQ(window_box(s.d, s.child("redScroll")).border, 4) << "the fallback's own, scaled";
	// fixed is 13 pixels high; the internal height is scaled
	EXPECT_EQ(window_box(s.d, s.child("tripleValue")).height, 13 + 2 * 4);
}

// A server without outline fonts gives the nearest bitmap size of the
// default's family: misc fixed's largest, 20 pixels high.
TEST_F(ScaleSources, WithoutOutlinesTheNearestBitmapOfTheFamily)
{
	for (int n : {2, 3}) {
		SCOPED_TRACE(n);
		start_scaled(s, nullptr, {"-scale", std::to_string(n)}, MISC);
		EXPECT_FALSE(server_has_outlines(s.d));
		EXPECT_EQ(window_box(s.d, s.child("tripleValue")).height, 20 + 2 * 2 * n);
		end_session(s);
		s = Session{};
	}
}
