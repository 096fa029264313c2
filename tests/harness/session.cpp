/*
 * Starts the editor on a private X server, drives it with pointer and key input, and reads back
 * what it shows. A Session is filled in order: the server and the test's connection first, then
 * launch finds the editor's window and its form children, on which the lookups by name depend.
 * Input helpers end by settling, so that a test sees the finished result of what it did. Colours
 * are read as pixels from the windows and turned into 8-bit levels by asking the server.
 * end_session takes it all down.
 */
#include "harness/session.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "harness/link.h"

#ifndef TINTWELL_BINARY
#error "TINTWELL_BINARY must name the editor binary"
#endif

namespace harness {

// The variable is split at white space with no regard for quotes, so no word can hold a space.
// Unset or blank, it gives no words.
std::vector<std::string> editor_wrapper()
{
	std::vector<std::string> words;
	if (const char *w = getenv("TINTWELL_TEST_WRAPPER")) {
		std::istringstream in(w);
		for (std::string word; in >> word;)
			words.push_back(word);
	}
	return words;
}

int patience_ms()
{
	// An editor run under a wrapper gets 90 seconds for each wait instead of 10.
	return editor_wrapper().empty() ? 10000 : 90000;
}

// Throws for a name or cell without a window, and for every name until launch has filled children.
Window Session::child(std::string_view name, int cell) const
{
	int index = form_index(name, cell);
	if (index < 0 || size_t(index) >= children.size())
		throw std::runtime_error("no form child " + std::string(name));
	return children[size_t(index)];
}

int suite_depth()
{
	const char *depth = getenv("TINTWELL_TEST_DEPTH");
	return depth && *depth ? std::atoi(depth) : 8;
}

Display *open_session(Session &s, int depth)
{
	if (depth == 0)
		depth = suite_depth();
	s.d = start_and_connect(s.server, depth);
	return s.d;
}

Display *open_xwayland_session(Session &s)
{
	// The runtime directory is noted in the session so that end_session can remove it.
	s.server = start_xwayland(&s.runtime_dir);
	s.d = s.server.display.empty() ? nullptr : XOpenDisplay(s.server.display.c_str());
	return s.d;
}

bool has_xwayland()
{
	return system("command -v weston >/dev/null && command -v Xwayland >/dev/null") == 0;
}

bool launch(Session &s, const std::vector<std::string> &args,
            const std::vector<std::string> &env_overrides, const std::vector<std::string> &prefix)
{
	std::vector<std::string> argv = prefix;
	// The command line reads prefix, wrapper, editor, its display and then args, so the prefix
	// runs the wrapper and the wrapper runs the editor.
	std::vector<std::string> wrapper = editor_wrapper();
	argv.insert(argv.end(), wrapper.begin(), wrapper.end());
	argv.insert(argv.end(), {TINTWELL_BINARY, "-display", s.server.display});
	argv.insert(argv.end(), args.begin(), args.end());
	s.editor = spawn(argv, env_overrides);
	s.shell = find_window(s.d, "tintwell", "Tintwell", patience_ms());
	if (!s.shell) {
		// What the editor printed is gathered here, so that start_editor_on can put it in its
		// error. A shell of zero also tells this failure from a wrong widget tree.
		collect_output(s.editor, 100);
		return false;
	}
	s.children = form_children(s.d, s.shell);
	// Names are turned into positions in this list, so with another count they could point at the
	// wrong windows.
	if (s.children.size() != size_t(FORM_CHILD_COUNT))
		return false;
	Window root, parent, *kids = nullptr;
	unsigned n = 0;
	// Only the parent is wanted, but Xlib also allocates the list of children, which has to be
	// freed.
	XQueryTree(s.d, s.children[0], &root, &parent, &kids, &n);
	if (kids)
		XFree(kids);
	s.form = parent;
	// the window shows before the value is first offered
	owns_value(s, patience_ms());
	settle(s);
	return true;
}

void start_editor_on(Session &s, const std::vector<Components> &colours,
                     const std::vector<std::string> &args)
{
	std::vector<std::string> argv = args;
	bool lend = writable_visual(s.d);
	for (const Components &c : colours) {
		argv.push_back(colour_argument(s.d, (unsigned short) c[0], (unsigned short) c[1],
		                               (unsigned short) c[2]));
		// On a writable visual the colour's argument is a pixel number, which is kept as the cell
		// lent to the editor.
		if (lend)
			s.cells.push_back(std::stoul(argv.back()));
	}
	if (!launch(s, argv))
		throw std::runtime_error(s.shell ? "unexpected widget tree"
		                                 : "the editor's window did not appear: " + s.editor.err);
}

Link *start_editor_through_link(Session &s, int delay_ms, const std::vector<Components> &colours)
{
	Link *link = start_link(s.server.display, delay_ms);
	std::string direct = s.server.display;
	// Only the editor goes through the link: launch takes its -display from here, while s.d is
	// already connected straight to the server. The direct name is put back on success and on
	// failure alike.
	s.server.display = link_display(link);  // the editor's way in
	try {
		start_editor_on(s, colours);
	} catch (...) {
		s.server.display = direct;
		stop_link(link);
		throw;
	}
	s.server.display = direct;
	// The caller owns the link and ends it with stop_link.
	return link;
}

Session start_session(const std::vector<Components> &colours, const std::vector<std::string> &args,
                      int depth)
{
	Session s;
	if (!open_session(s, depth))
		throw std::runtime_error("cannot connect to " + s.server.display);
	start_editor_on(s, colours, args);
	return s;
}

Session start_session(unsigned red, unsigned green, unsigned blue,
                      const std::vector<std::string> &args)
{
	return start_session(std::vector<Components>{{red, green, blue}}, args);
}

void end_session(Session &s)
{
	// The editor is stopped while its server still runs, and the directory goes only after both.
	// Clearing its name keeps a second call from removing it again.
	stop(s.editor);
	disconnect_and_stop(s.server, s.d);
	if (!s.runtime_dir.empty())
		std::filesystem::remove_all(s.runtime_dir);
	s.runtime_dir.clear();
}

// The first answer comes after the editor has handled every event sent
// before it, but what it does on the events its own requests bring comes
// later: the Expose events its clearing asked for, the motion a warp of
// the pointer makes. The second answer comes after those; the third after
// the replies they made it wait for, as the loupe's image, whose reply
// the editor is told of by an event of its own.
bool settle(const Session &s)
{
	for (int round = 0; round < 3; round++)
		if (!wait_idle(s.d, "PRIMARY_COLOR", patience_ms()))
			return false;
	return true;
}

bool owns_value(const Session &s, int timeout_ms)
{
	// The window is looked up once, before the wait, so a missing child throws at once instead of
	// timing out.
	Window triple = s.child("tripleValue");
	return eventually([&] { return selection_owner(s.d, "PRIMARY_COLOR") == triple; },
	                  timeout_ms);
}

void click_in(const Session &s, std::string_view name, int cell, int x, int y, unsigned button)
{
	click(s.d, s.child(name, cell), x, y, button);
	settle(s);
}

void click_at(const Session &s, std::string_view name, int x, int y, unsigned button)
{
	// The editor settles between press and release, so it has dealt with the press before the
	// button comes up.
	press_at(s, name, x, y, button);
	release(s, button);
}

void press_at(const Session &s, std::string_view name, int x, int y, unsigned button)
{
	move_pointer(s.d, s.child(name), x, y);
	press_button(s.d, button);
	settle(s);
}

void move_to(const Session &s, std::string_view name, int x, int y)
{
	move_pointer(s.d, s.child(name), x, y);
	settle(s);
}

void release(const Session &s, unsigned button)
{
	release_button(s.d, button);
	settle(s);
}

void control_key(const Session &s, KeySym key)
{
	// Control must be down before the key and up after it, or the editor would see a plain key.
	press_key(s.d, XK_Control_L);
	tap_key(s.d, key);
	release_key(s.d, XK_Control_L);
	settle(s);
}

void ctrl_g(const Session &s)
{
	// With the focus following the pointer, X gives a key to the window under it, so the pointer
	// has to be there first.
	move_pointer(s.d, s.child("mixedColor"), 20, 20);
	control_key(s, XK_g);
}

// A click a loaded server or compositor lost, or that came while a pick
// still held the pointer, is given again; a second Quit after the end
// changes nothing.
int quit(Session &s)
{
	// on the root, so that a click after the window went names no window
	Window root = DefaultRootWindow(s.d), child;
	int x = 0, y = 0;
	// Worked out once before the first click, since the button's window may be gone by a later
	// try.
	XTranslateCoordinates(s.d, s.child("quit"), root, 10, 5, &x, &y, &child);
	int status = -1;
	// Each of the four tries waits a quarter of the patience, 2500 ms without a wrapper. The
	// status stays -1 if none of them ended the editor.
	for (int tries = 0; tries < 4 && status == -1; tries++) {
		click(s.d, root, x, y, 1);
		status = wait_exit(s.editor, patience_ms() / 4);
	}
	return status;
}

void send_protocol(const Session &s, const char *protocol)
{
	XEvent e{};
	e.xclient.type = ClientMessage;
	e.xclient.window = s.shell;
	e.xclient.message_type = XInternAtom(s.d, "WM_PROTOCOLS", False);
	e.xclient.format = 32;
	e.xclient.data.l[0] = long(XInternAtom(s.d, protocol, False));
	e.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the server sends the event to the client that created the window.
	// XSync then sees it out, but nothing here waits for the editor to act on it.
	XSendEvent(s.d, s.shell, False, NoEventMask, &e);
	XSync(s.d, False);
}

Levels levels(Display *d, unsigned long pixel)
{
	XColor c = query_colour(d, pixel);
	// X gives 16 bits for each primary and the upper eight are kept: 0xabcd becomes 0xab.
	return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

Levels levels_of(Components rgb)
{
	return {int(rgb[0] >> 8), int(rgb[1] >> 8), int(rgb[2] >> 8)};
}

unsigned long cell_pixel(const Session &s, int cell)
{
	return read_pixel(s.d, s.child("colorMemory", cell), 11, 11);
}

unsigned long shown_pixel(const Session &s)
{
	return read_pixel(s.d, s.child("mixedColor"), 2, 2);
}

Levels shown_levels(const Session &s)
{
	return levels(s.d, shown_pixel(s));
}

std::set<unsigned long> swatch_pixels(const Session &s)
{
	Window mixed = s.child("mixedColor");
	Box b = window_box(s.d, mixed);
	std::vector<unsigned long> all = read_pixels(s.d, mixed, 0, 0, b.width, b.height);
	// The set drops repeats, so a swatch of one solid colour gives one pixel value.
	return {all.begin(), all.end()};
}

std::string value_text(const Session &s)
{
	SelectionReply r = convert_selection(s.d, "PRIMARY_COLOR", "STRING", patience_ms());
	// A refusal and a timeout both give this text, which no colour value equals, so a comparison
	// fails with something readable.
	return r.answered && !r.refused ? r.bytes : "(no answer)";
}

std::string hex(int red, int green, int blue)
{
	char text[16];
	snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
	return text;
}

unsigned long border_pixel(const Session &s, std::string_view name)
{
	Box b = window_box(s.d, s.child(name));
	// The border lies outside the window's own coordinates, so it is read from the form, halfway
	// down the left edge. With y 10, border 2 and height 40 that is row 32.
	return read_pixel(s.d, s.form, b.x, b.y + b.border + b.height / 2);
}

Levels border_levels(const Session &s, std::string_view name)
{
	return levels(s.d, border_pixel(s, name));
}

// The scrollbars' background is white; the thumb is drawn in any other
// colour.
int thumb_row(const Session &s, std::string_view name)
{
	Window w = s.child(name);
	Box b = window_box(s.d, w);
	std::vector<unsigned long> pixels = read_pixels(s.d, w, 0, 0, b.width, b.height);
	// Remembers the answer for each pixel value, so the server is asked once for each colour and
	// not for each point.
	std::map<unsigned long, bool> white;
	for (int row = 0; row < b.height; ++row)
		for (int column = 0; column < b.width; ++column) {
			// The pixels come row by row: in a window 14 wide, column 3 of row 2 is at 31.
			unsigned long p = pixels[size_t(row * b.width + column)];
			if (!white.count(p))
				white[p] = levels(s.d, p) == Levels{255, 255, 255};
			if (!white[p])
				return row;
		}
	// No thumb was found: the whole window is white.
	return -1;
}

Mark mark_around(Display *d, Window form, Window cell)
{
	Box b = window_box(d, cell);
	// the bottom edge, whose row no other widget reaches
	int row = b.y + b.height + b.border + 3;
	// The strip is as wide as the cell with both its borders. With y 10, height 22 and border 1 it
	// is row 36 of the form.
	std::vector<unsigned long> edge = read_pixels(d, form, b.x, row, b.width + 2 * b.border, 1);
	std::map<unsigned long, bool> is_red;
	size_t red = 0;
	for (unsigned long p : edge) {
		if (!is_red.count(p))
			is_red[p] = levels(d, p) == Levels{255, 0, 0};
		red += is_red[p];
	}
	if (red == 0)
		return Mark::Absent;
	// Some red but not all along the edge means gaps, so the mark is dashed.
	return red == edge.size() ? Mark::Solid : Mark::Dashed;
}

long ms_since(Clock::time_point start)
{
	return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

bool eventually(const std::function<bool()> &done, int timeout_ms)
{
	auto start = std::chrono::steady_clock::now();
	while (!done()) {
		// The condition is tried once more after the time is up, so one that came true during the
		// last sleep still counts. Even a timeout of zero tries it, and it may be called many
		// times, so it must bear repeating.
		if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms))
			return done();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

}  // namespace harness
