// The start-up's round trips, counted by a link between the editor and
// the server: every reply the editor waits for costs a network's latency
// before the window is usable, so their number is held down.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/client.h"
#include "harness/link.h"
#include "harness/session.h"
#include "harness/xserver.h"
#include "value/value.h"

using namespace harness;

namespace {

// The editor started through a link on a server of this depth, up to
// its window drawn and PRIMARY_COLOR owned, and what it waited for. The
// cursor library's path is cursor_path, or else an empty directory, so
// that it finds no cursor theme on any machine; none is named.
std::vector<std::string> start_up_trips(int depth, const std::vector<std::string> &args = {},
                                        const std::string &cursor_path = "")
{
	XServer server;
	Display *d = start_and_connect(server, depth);
	EXPECT_NE(d, nullptr);
	if (!d)
		return {};
	char empty[] = "/tmp/tintwell-icons-XXXXXX";
	bool made = cursor_path.empty() && mkdtemp(empty);
	EXPECT_TRUE(made || !cursor_path.empty()) << "no empty directory for the cursor path";
	// a little delay, so that no reply overtakes a request the editor sends
	// without waiting
	Link *link = start_link(server.display, 2);
	Child editor = spawn_tintwell(link_display(link), args,
		{"XCURSOR_PATH=" + (cursor_path.empty() ? std::string(empty) : cursor_path),
		 "XCURSOR_THEME"});
	bool owned = false, drawn = false;
	auto up = [&] {
		owned = owned || selection_owner(d, "PRIMARY_COLOR") != None;
		drawn = drawn || find_window(d, "tintwell", "Tintwell", 10) != None;
		return owned && drawn;
	};
	EXPECT_TRUE(eventually(up, 20000)) << editor.err;
	// what comes after the map: the Expose events drawn
	EXPECT_TRUE(link_quiet(link, 300, 10000));
	std::vector<LinkClient> clients = link_clients(link);
	stop(editor);
	if (made)
		rmdir(empty);
	stop_link(link);
	disconnect_and_stop(server, d);
	EXPECT_EQ(clients.size(), 1u);
	if (clients.empty())
		return {};
	return clients[0].waited;
}

// A new directory for the cursor library's path with one theme in it: an
// Xcursor file, a 16 by 16 white square, under each of the names.
std::string cursor_theme_dir(const std::string &theme, const std::vector<std::string> &names)
{
	char dir[] = "/tmp/tintwell-icons-XXXXXX";
	if (!mkdtemp(dir))
		return "/nonexistent";
	std::filesystem::path cursors = std::filesystem::path(dir) / theme / "cursors";
	std::filesystem::create_directories(cursors);
	constexpr uint32_t IMAGE = 0xfffd0002, SIZE = 16;
	std::vector<uint32_t> words = {
		0x72756358, 16, 0x10000, 1,  // "Xcur", the header's size, version, one entry
		IMAGE, SIZE, 28,             // the entry: an image, its size, where it is
		36, IMAGE, SIZE, 1, SIZE, SIZE, 0, 0, 0,  // the image: width, height, hot spot, delay
	};
	words.resize(words.size() + SIZE * SIZE, 0xffffffff);
	std::string file;
	for (uint32_t w : words)
		for (int shift = 0; shift < 32; shift += 8)
			file += char(w >> shift & 0xff);  // little-endian, as the format is
	for (const std::string &name : names) {
		FILE *f = fopen((cursors / name).c_str(), "wb");
		if (!f)
			continue;
		fwrite(file.data(), 1, file.size(), f);
		fclose(f);
	}
	return dir;
}

std::string listed(const std::vector<std::string> &trips)
{
	std::string text;
	for (size_t i = 0; i < trips.size(); i++)
		text += std::to_string(i + 1) + ". " + trips[i] + "\n";
	return text;
}

// The batch's one wait, for the last of its atoms.
const std::string batch_wait =
	std::string("InternAtom ") + tintwell::start_up_atom_names[tintwell::START_UP_ATOM_COUNT - 1];

}  // namespace

// Every wait of the start-up, in order: Xlib's and Xt's own at the
// connection, then the editor's atoms (whose one reply brings the colours,
// the cells and the font asked before them), the cursor library's
// question that Xlib asks at the first bitmap (the insensitive border's
// stipple), and the selection's. The scrollbars' cursors, of the cursor
// font where the library finds no theme, cost none. A new wait anywhere
// shows here by name.
TEST(RoundTrips, ThirteenToTheWindowAndTheSelection)
{
	const std::vector<std::string> expected = {
		"(connection set-up)",
		"QueryExtension BIG-REQUESTS",
		"BIG-REQUESTS:0",
		"GetProperty",
		"QueryExtension XKEYBOARD",
		"XKEYBOARD:0",
		"InternAtom Custom Init",
		"InternAtom Custom Data",
		"InternAtom SCREEN_RESOURCES",
		batch_wait,
		"QueryExtension RENDER",
		"RENDER:1",
		"GetSelectionOwner",
	};
	for (int depth : {8, 24}) {
		std::vector<std::string> trips = start_up_trips(depth);
		SCOPED_TRACE("depth " + std::to_string(depth));
		EXPECT_EQ(trips, expected) << listed(trips);
	}
}

// At a scale above 1 the font is found with one ListFonts, before the
// start-up's batch, which then opens it; where the user gives the font,
// or every label draws with a font set, that list is not asked for.
TEST(RoundTrips, AScaleAddsOneListFontsForTheFont)
{
	std::vector<std::string> one = start_up_trips(24);
	std::vector<std::string> expected = one;
	auto batch = std::find(expected.begin(), expected.end(), batch_wait);
	ASSERT_NE(batch, expected.end());
	const std::string scaled_font_list = "ListFonts -*-*-*-R-*-*-*-*-*-*-*-*-ISO8859-1";
	expected.insert(batch, scaled_font_list);
	std::vector<std::string> trips = start_up_trips(24, {"-scale", "2"});
	EXPECT_EQ(trips, expected) << listed(trips);
	trips = start_up_trips(24, {"-scale", "2", "-fn", "fixed"});
	EXPECT_EQ(trips, one) << listed(trips);
	trips = start_up_trips(24, {"-scale", "2", "-xrm", "*international: On"});
	EXPECT_EQ(std::count(trips.begin(), trips.end(), scaled_font_list), 0) << listed(trips);
}

// A Label that is not international draws with its font alone and is
// given no font set; one that is gets its font set made, as before.
TEST(RoundTrips, AFontSetIsMadeOnlyForInternationalLabels)
{
	auto makes_font_set = [](const std::vector<std::string> &trips) {
		for (const std::string &t : trips)
			if (t.rfind("ListFonts", 0) == 0)
				return true;
		return false;
	};
	EXPECT_FALSE(makes_font_set(start_up_trips(24)));
	std::vector<std::string> trips = start_up_trips(24, {"-xrm", "*international: true"});
	EXPECT_TRUE(makes_font_set(trips)) << listed(trips);
	trips = start_up_trips(24, {"-xrm", "*title.international: on"});
	EXPECT_TRUE(makes_font_set(trips)) << listed(trips);
}

// Where the cursor library finds a theme, one the user names or the
// default theme on its path, the toolkit makes the cursors, themed as
// every other client's are; the library then asks about the extension it
// names each cursor through. Without one (every case above) they are the
// cursor font's, as the library makes them then.
TEST(RoundTrips, ACursorThemeLeavesTheCursorsToTheToolkit)
{
	std::vector<std::string> expected = start_up_trips(24);
	auto selection = std::find(expected.begin(), expected.end(), "GetSelectionOwner");
	ASSERT_NE(selection, expected.end());
	expected.insert(selection, {"QueryExtension XFIXES", "XFIXES:0"});
	const std::vector<std::string> scrollbar_cursors = {"sb_v_double_arrow", "sb_h_double_arrow",
		"sb_up_arrow", "sb_down_arrow", "sb_left_arrow", "sb_right_arrow"};
	const struct {
		const char *what, *theme;
		std::vector<std::string> args;
	} cases[] = {
	    {"the default theme", "default", {}},
	    {"a theme named", "mine", {"-xrm", "Xcursor.theme: mine"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = cursor_theme_dir(c.theme, scrollbar_cursors);
		std::vector<std::string> trips = start_up_trips(24, c.args, path);
		std::filesystem::remove_all(path);
		EXPECT_EQ(trips, expected) << listed(trips);
	}
}
