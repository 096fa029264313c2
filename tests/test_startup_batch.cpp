// The start-up's round trips, counted by a link between the editor and
// the server: every reply the editor waits for costs a network's latency
// before the window is usable, so their number is held down.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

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

// Every wait of the start-up, in order: Xlib's and Xt's own at the
// connection, then the editor's atoms (whose one reply brings the colours,
// the cells and the font asked before them), and the selection's. The
// labels' stipples and the icon's bitmaps, made through XCB, cost none. A
// new wait anywhere shows here by name.
const std::vector<std::string> start_up_waits = {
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
	"GetSelectionOwner",
};

// What the scrollbars' cursors wait for once the window is drawn: at the
// first cursor, of the cursor font or themed, the cursor library asks
// about RENDER; a themed one also about the extension that names it.
const std::vector<std::string> cursor_font_waits = {"QueryExtension RENDER", "RENDER:1"};
const std::vector<std::string> themed_cursor_waits = {"QueryExtension RENDER", "RENDER:1",
	"QueryExtension XFIXES", "XFIXES:0"};

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string> &then)
{
	first.insert(first.end(), then.begin(), then.end());
	return first;
}

}  // namespace

TEST(RoundTrips, ElevenToTheWindowAndTheSelection)
{
	for (int depth : {8, 24}) {
		std::vector<std::string> trips = start_up_trips(depth);
		SCOPED_TRACE("depth " + std::to_string(depth));
		EXPECT_EQ(trips, joined(start_up_waits, cursor_font_waits)) << listed(trips);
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
// default theme on its path, the scrollbars' cursors are themed as every
// other client's are. Those cursors are made once the window is drawn, so
// their waits, themed or not, come after all of the start-up's.
TEST(RoundTrips, ACursorThemeWaitsOnlyAfterTheWindowIsDrawn)
{
	const std::vector<std::string> scrollbar_cursors = {"sb_v_double_arrow", "sb_h_double_arrow",
		"sb_up_arrow", "sb_down_arrow", "sb_left_arrow", "sb_right_arrow"};
	const struct {
		const char *what, *theme;
		std::vector<std::string> args;
		const std::vector<std::string> &after;
	} cases[] = {
	    {"no theme", nullptr, {}, cursor_font_waits},
	    {"the default theme", "default", {}, themed_cursor_waits},
	    {"a theme named", "mine", {"-xrm", "Xcursor.theme: mine"}, themed_cursor_waits},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string path = c.theme ? cursor_theme_dir(c.theme, scrollbar_cursors) : "";
		std::vector<std::string> trips = start_up_trips(24, c.args, path);
		if (c.theme)
			std::filesystem::remove_all(path);
		EXPECT_EQ(trips, joined(start_up_waits, c.after)) << listed(trips);
	}
	// the desktop's own theme, where it is installed (Debian's Adwaita)
	if (std::filesystem::exists("/usr/share/icons/Adwaita/cursors/sb_v_double_arrow")) {
		std::vector<std::string> trips =
			start_up_trips(24, {"-xrm", "Xcursor.theme: Adwaita"}, "/usr/share/icons");
		EXPECT_EQ(trips, joined(start_up_waits, themed_cursor_waits)) << listed(trips);
	}
}

namespace {

// The editor through a 2 ms link, up and quiet, and the test's own
// connection to the server behind it.
struct Linked {
	XServer server;
	Display *d = nullptr;
	Link *link = nullptr;
	Child editor;
	Window shell = None;
	std::string icons;  // a cursor path of the test's, removed at the end

	bool start(int depth, const std::vector<std::string> &env,
	           const std::vector<std::string> &missing_fonts = {})
	{
		d = start_and_connect(server, depth);
		if (!d)
			return false;
		link = start_link(server.display, 2, missing_fonts);
		editor = spawn_tintwell(link_display(link), {}, env);
		bool up = eventually([&] {
			shell = find_window(d, "tintwell", "Tintwell", 10);
			return shell != None && selection_owner(d, "PRIMARY_COLOR") != None;
		}, 20000);
		return up && link_quiet(link, 300, 10000);
	}
	size_t waits()
	{
		std::vector<LinkClient> clients = link_clients(link);
		return clients.empty() ? 0 : clients[0].waited.size();
	}
	std::vector<std::string> waited_since(size_t n)
	{
		std::vector<LinkClient> clients = link_clients(link);
		if (clients.empty() || clients[0].waited.size() < n)
			return {};
		return {clients[0].waited.begin() + long(n), clients[0].waited.end()};
	}
	~Linked()
	{
		stop(editor);
		if (link)
			stop_link(link);
		disconnect_and_stop(server, d);
		if (!icons.empty())
			std::filesystem::remove_all(icons);
	}
};

// The name of the cursor the server shows where the pointer is.
std::string cursor_shown(Display *d)
{
	XFixesCursorImage *image = XFixesGetCursorImage(d);
	std::string name = image && image->name ? image->name : "";
	if (image)
		XFree(image);
	return name;
}

std::vector<std::string> no_cursor_theme(std::string *dir)
{
	char empty[] = "/tmp/tintwell-icons-XXXXXX";
	*dir = mkdtemp(empty) ? empty : "/nonexistent";
	return {"XCURSOR_PATH=" + *dir, "XCURSOR_THEME"};
}

}  // namespace

// The themed cursors are the scrollbars' once the window is drawn, and
// still after a scroll, which gives the scrollbar its scrolling cursor
// while the button is down.
TEST(Cursors, TheThemedCursorsAreTheScrollbars)
{
	Linked l;
	l.icons = cursor_theme_dir("default", {"sb_v_double_arrow", "sb_up_arrow"});
	ASSERT_TRUE(l.start(24, {"XCURSOR_PATH=" + l.icons, "XCURSOR_THEME"})) << l.editor.err;
	Window bar = form_child(l.d, l.shell, "redScroll");
	ASSERT_NE(bar, 0u);
	move_pointer(l.d, bar, 7, 120);
	EXPECT_TRUE(eventually([&] { return cursor_shown(l.d) == "sb_v_double_arrow"; }));
	press_button(l.d, 1);
	EXPECT_TRUE(eventually([&] { return cursor_shown(l.d) == "sb_up_arrow"; }));
	release_button(l.d, 1);
	EXPECT_TRUE(eventually([&] { return cursor_shown(l.d) == "sb_v_double_arrow"; }))
		<< "the scroll's end took the cursor away";
	Window swatch = form_child(l.d, l.shell, "mixedColor");
	move_pointer(l.d, swatch, 20, 20);
	EXPECT_TRUE(eventually([&] { return cursor_shown(l.d) != "sb_v_double_arrow"; }));
}

// A drag step sends and never waits: 200 motions of a held button, 1 ms
// apart, through the link, and not one reply waited for; another client
// taking PRIMARY_COLOR in the middle has it taken back at the next change,
// with no wait either. Then the loupe follows a pick's motions the same way.
TEST(RoundTrips, ADragStepWaitsForNothing)
{
	for (int depth : {8, 24}) {
		SCOPED_TRACE("depth " + std::to_string(depth));
		Linked l;
		std::string dir;
		std::vector<std::string> env = no_cursor_theme(&dir);
		l.icons = dir;
		ASSERT_TRUE(l.start(depth, env)) << l.editor.err;
		Window swatch = form_child(l.d, l.shell, "mixedColor");
		move_pointer(l.d, swatch, 80, 140);
		press_button(l.d, 1);
		ASSERT_TRUE(link_quiet(l.link, 300, 10000));
		size_t before = l.waits();
		int root_x = 0, root_y = 0;
		Window ignored;
		XTranslateCoordinates(l.d, swatch, DefaultRootWindow(l.d), 80, 0, &root_x, &root_y,
		                      &ignored);
		Window theirs = None;
		for (int i = 1; i <= 200; i++) {
			XTestFakeMotionEvent(l.d, DefaultScreen(l.d), root_x, root_y + 140 - i / 2, CurrentTime);
			XFlush(l.d);
			usleep(1000);
			if (i == 100) {
				theirs = own_selection(l.d, "PRIMARY_COLOR");
				ASSERT_NE(theirs, None);
			}
		}
		ASSERT_TRUE(link_quiet(l.link, 300, 10000));
		EXPECT_EQ(l.waited_since(before), std::vector<std::string>{});
		Window owner = selection_owner(l.d, "PRIMARY_COLOR");
		EXPECT_NE(owner, theirs) << "not taken back at the next change";
		EXPECT_NE(owner, None);
		EXPECT_EQ(convert_selection(l.d, "PRIMARY_COLOR", "STRING").bytes,
		          "#" + std::string(depth == 8 ? "640000" : "640000"));
		release_button(l.d, 1);

		// a pick: Ctrl+G, then motions under the loupe
		press_key(l.d, XK_Control_L);
		tap_key(l.d, XK_g);
		release_key(l.d, XK_Control_L);
		ASSERT_TRUE(link_quiet(l.link, 300, 10000));
		before = l.waits();
		for (int i = 0; i < 100; i++) {
			XTestFakeMotionEvent(l.d, DefaultScreen(l.d), 400 + i % 9, 400 + i % 7, CurrentTime);
			XFlush(l.d);
			usleep(1000);
		}
		ASSERT_TRUE(link_quiet(l.link, 300, 10000));
		EXPECT_EQ(l.waited_since(before), std::vector<std::string>{});
		tap_key(l.d, XK_Escape);
		ASSERT_TRUE(link_quiet(l.link, 300, 10000));
		collect_output(l.editor);
		EXPECT_EQ(l.editor.err, "");
	}
}

// On a server whose font path has no cursor font, every cursor is
// refused: the editor goes on with the default cursor, says so in one
// line, and a pick still grabs the pointer and shows its loupe.
TEST(Cursors, NoCursorFontIsNoFailure)
{
	Linked l;
	std::string dir;
	std::vector<std::string> env = no_cursor_theme(&dir);
	l.icons = dir;
	ASSERT_TRUE(l.start(24, env, {"cursor"})) << l.editor.err;
	Window swatch = form_child(l.d, l.shell, "mixedColor");
	move_pointer(l.d, swatch, 20, 20);
	press_key(l.d, XK_Control_L);
	tap_key(l.d, XK_g);
	release_key(l.d, XK_Control_L);
	auto loupe_mapped = [&] { return client_popup(l.d, l.shell) != 0; };
	EXPECT_TRUE(eventually(loupe_mapped, 5000)) << "no loupe";
	// the pointer is the editor's: another client cannot grab it
	EXPECT_EQ(XGrabPointer(l.d, DefaultRootWindow(l.d), False, 0, GrabModeAsync, GrabModeAsync,
	                       None, None, CurrentTime), AlreadyGrabbed);
	tap_key(l.d, XK_Escape);
	EXPECT_TRUE(eventually([&] { return !loupe_mapped(); }, 5000));
	EXPECT_EQ(wait_exit(l.editor, 300), -1) << l.editor.err;
	collect_output(l.editor);
	EXPECT_EQ(std::count(l.editor.err.begin(), l.editor.err.end(), '\n'), 1) << l.editor.err;
	EXPECT_NE(l.editor.err.find("default cursor"), std::string::npos) << l.editor.err;
}
