/*
 * Drives the editor for tests in two ways: inside this process through its own tables, and end to
 * end as a child process on a private X server. start_session fills a Session with the connection,
 * the editor, its shell, the form and the form's children, and the later helpers find their
 * windows by name in it. The input helpers finish with settle, so a pixel or selection read after
 * them shows what the editor made of the input. end_session comes last, as it stops the editor and
 * closes the connection.
 */
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "mixing_fixture.h"

namespace mixing {

void set_colour(unsigned red, unsigned green, unsigned blue)
{
	harness::set_colour_quietly(red, green, blue);
}

void start_in_process(unsigned red, unsigned green, unsigned blue)
{
	harness::start_editor();
	set_colour(red, green, blue);
}

std::array<unsigned, 3> table_colour()
{
	const XColor &c = tintwell::colour_table[tintwell::CURRENT_COLOUR];
	return {c.red, c.green, c.blue};
}

void PrintTo(const ActionParams &p, std::ostream *os)
{
	*os << p.name;
}

Window Session::child(std::string_view name) const
{
	// The children are stored in the order form_index counts them, so one index serves both. A
	// negative index or one past the end throws instead of handing back some other window.
	int index = harness::form_index(name);
	if (index < 0 || size_t(index) >= children.size())
		throw std::runtime_error("no form child " + std::string(name));
	return children[size_t(index)];
}

Session start_session(unsigned red, unsigned green, unsigned blue,
                      const std::vector<std::string> &extra_args)
{
	Session s;
	s.d = harness::start_and_connect(s.server, 8);
	if (!s.d)
		throw std::runtime_error("cannot connect to " + s.server.display);
	unsigned long pixel = harness::lend_cell(s.d, (unsigned short) red, (unsigned short) green,
	                                         (unsigned short) blue);

	std::vector<std::string> args = extra_args;
	args.push_back(std::to_string(pixel));
	s.editor = harness::spawn_tintwell(s.server.display, args);
	s.shell = harness::find_window(s.d, "tintwell", "Tintwell");
	if (!s.shell)
		throw std::runtime_error("the editor's window did not appear: " + s.editor.err);
	s.children = harness::form_children(s.d, s.shell);
	// child() looks windows up by position, so a tree with a widget more or less would shift the
	// names; it is refused here.
	if (s.children.size() != size_t(harness::FORM_CHILD_COUNT))
		throw std::runtime_error("unexpected widget tree");
	// Only the parent is wanted, which is the form's window. Xlib allocates the list of kids, so
	// it is freed when there is one.
	Window root, parent, *kids = nullptr;
	unsigned n = 0;
	XQueryTree(s.d, s.children[0], &root, &parent, &kids, &n);
	if (kids)
		XFree(kids);
	s.form = parent;
	settle(s);
	return s;
}

void end_session(Session &s)
{
	harness::stop(s.editor);
	harness::disconnect_and_stop(s.server, s.d);
}

void settle(const Session &s)
{
	harness::wait_idle(s.d);
}

Levels levels_of(const Session &s, unsigned long pixel)
{
	// X colours have 16 bits a component and the high byte is the level: 0x8080 gives 128.
	XColor c = harness::query_colour(s.d, pixel);
	return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// The label's text sits in the middle; its corner shows the background.
Levels shown_levels(const Session &s)
{
	return levels_of(s, harness::read_pixel(s.d, s.child("mixedColor"), 1, 1));
}

std::string value_text(const Session &s)
{
	return harness::convert_selection(s.d, "PRIMARY_COLOR", "STRING").bytes;
}

unsigned long border_pixel(const Session &s, std::string_view name)
{
	// A border lies outside its window's own coordinates, hence the read from the form. The point
	// is the leftmost border column, halfway down: with y 10, border 1 and height 200 it is row
	// 111.
	harness::Box b = harness::window_box(s.d, s.child(name));
	return harness::read_pixel(s.d, s.form, b.x, b.y + b.border + b.height / 2);
}

Levels border_levels(const Session &s, std::string_view name)
{
	return levels_of(s, border_pixel(s, name));
}

// The scrollbars' background is white; the thumb is drawn in any other
// colour.
int thumb_row(const Session &s, std::string_view name)
{
	Window w = s.child(name);
	harness::Box b = harness::window_box(s.d, w);
	std::vector<unsigned long> pixels = harness::read_pixels(s.d, w, 0, 0, b.width, b.height);
	// Remembers the verdict for each pixel value, so the server is asked once per colour and not
	// once per pixel.
	std::map<unsigned long, bool> white;
	for (int row = 0; row < b.height; ++row)
		for (int column = 0; column < b.width; ++column) {
			unsigned long p = pixels[size_t(row * b.width + column)];
			if (!white.count(p))
				white[p] = levels_of(s, p) == Levels{255, 255, 255};
			if (!white[p])
				return row;
		}
	return -1;
}

void press_at(const Session &s, std::string_view name, int x, int y, unsigned button)
{
	// The pointer moves first, because a press goes to the window under it.
	harness::move_pointer(s.d, s.child(name), x, y);
	harness::press_button(s.d, button);
	settle(s);
}

void move_to(const Session &s, std::string_view name, int x, int y)
{
	harness::move_pointer(s.d, s.child(name), x, y);
	settle(s);
}

void release(const Session &s, unsigned button)
{
	harness::release_button(s.d, button);
	settle(s);
}

void click_at(const Session &s, std::string_view name, int x, int y, unsigned button)
{
	press_at(s, name, x, y, button);
	release(s, button);
}

bool eventually(const std::function<bool()> &done, int timeout_ms)
{
	auto start = std::chrono::steady_clock::now();
	while (!done()) {
		// One last look after the deadline, as the condition may have come true during the final
		// sleep.
		if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms))
			return done();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

}  // namespace mixing
