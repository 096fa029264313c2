/*
 * Sets colours and reads back what became of them, both in the editor running in this process and
 * in a real one on a private X server. End to end, start_session allocates cells on the test's
 * connection, stores the colours and passes the pixels to the editor as arguments. Later helpers
 * find windows by name through Session::child, and click_in waits for the editor before it
 * returns. The cells belong to that connection, so it stays open until end_session.
 */
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Scrollbar.h>

#include <map>
#include <stdexcept>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "scroll_fixture.h"

namespace scroll {

void set_colour_quietly(Components rgb)
{
	harness::set_colour_quietly(rgb[0], rgb[1], rgb[2]);
}

void edit_colour(Components rgb)
{
	using namespace tintwell;
	// The flag is up for red and green and must be down again before blue, so that the store comes
	// with the finished colour and not with a half-mixed one.
	suppress_store = true;
	harness::jump_to(SCROLL_RED, rgb[0]);
	harness::jump_to(SCROLL_GREEN, rgb[1]);
	suppress_store = false;
	harness::jump_to(SCROLL_BLUE, rgb[2]);
	// Pending events are handled before the counts are cleared, or what this edit caused would be
	// counted against the test.
	harness::pump();
	calls = {};
}

Components table_colour(int entry)
{
	const XColor &c = tintwell::colour_table[entry];
	return {c.red, c.green, c.blue};
}

float thumb_top(Widget scrollbar)
{
	// A value no thumb position has, as positions run from 0 to 1; it stays if the widget does not
	// fill it in.
	float top = -1.0f;
	XtVaGetValues(scrollbar, XtNtopOfThumb, &top, nullptr);
	return top;
}

std::string value_text_in_process()
{
	// The owner of the selection lives in this same process, so pump is passed in to let it answer
	// during the wait.
	harness::SelectionReply r = harness::convert_selection(harness::observer(), "PRIMARY_COLOR",
	                                                       "STRING", 5000, harness::pump);
	return r.answered && !r.refused ? r.bytes : "(no answer)";
}

Components levels(Display *d, unsigned long pixel)
{
	XColor c = harness::query_colour(d, pixel);
	return {unsigned(c.red >> 8), unsigned(c.green >> 8), unsigned(c.blue >> 8)};
}

Components levels_of(Components rgb)
{
	return {rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8};
}

Mark mark_around(Display *d, Window form, Window cell)
{
	// With y 100, height 20 and border 1, the row read is 124, three below the cell's lower border
	// at 121. The strip is as wide as the cell with both its borders.
	harness::Box b = harness::window_box(d, cell);
	// The bottom edge: the first row of cells reaches up under the
	// scrollbars' lower ends, which hide part of the top edge.
	int row = b.y + b.height + b.border + 3;
	std::vector<unsigned long> edge =
	    harness::read_pixels(d, form, b.x, row, b.width + 2 * b.border, 1);
	std::map<unsigned long, bool> is_red;
	size_t red = 0;
	for (unsigned long p : edge) {
		if (!is_red.count(p))
			is_red[p] = levels(d, p) == Components{255, 0, 0};
		red += is_red[p];
	}
	// Zero is tested first, since an empty strip would otherwise count as solid. Of 22 pixels, 22
	// red make a solid mark and 12 a dashed one.
	if (red == 0)
		return Mark::Absent;
	return red == edge.size() ? Mark::Solid : Mark::Dashed;
}

Window Session::child(std::string_view name, int cell) const
{
	return harness::form_child(d, shell, name, cell);
}

Session start_session(const std::vector<Components> &colours, const std::vector<std::string> &args)
{
	Session s;
	s.d = harness::start_and_connect(s.server, 8);
	if (!s.d)
		throw std::runtime_error("cannot connect to " + s.server.display);
	Colormap map = DefaultColormap(s.d, DefaultScreen(s.d));
	s.cells.resize(colours.size());
	// All cells are asked for in one request. It is skipped for an empty list, because X rejects a
	// request for zero cells.
	if (!colours.empty() &&
	    !XAllocColorCells(s.d, map, False, nullptr, 0, s.cells.data(), unsigned(colours.size())))
		throw std::runtime_error("no writable cells for the test");
	std::vector<std::string> argv = args;
	for (size_t i = 0; i < colours.size(); ++i) {
		XColor c{};
		c.pixel = s.cells[i];
		c.red = (unsigned short) colours[i][0];
		c.green = (unsigned short) colours[i][1];
		c.blue = (unsigned short) colours[i][2];
		c.flags = DoRed | DoGreen | DoBlue;
		XStoreColor(s.d, map, &c);
		argv.push_back(std::to_string(s.cells[i]));
	}
	// The editor has a connection of its own, so the stores must have reached the server before it
	// starts and can look at the cells.
	XSync(s.d, False);

	s.editor = harness::spawn_tintwell(s.server.display, argv);
	s.shell = harness::find_window(s.d, "tintwell", "Tintwell");
	if (!s.shell) {
		// Gathers what the editor has written, so that the message can quote it.
		harness::collect_output(s.editor, 100);
		throw std::runtime_error("the editor's window did not appear: " + s.editor.err);
	}
	Window root, parent, *kids = nullptr;
	unsigned n = 0;
	XQueryTree(s.d, s.child("redScroll"), &root, &parent, &kids, &n);
	if (kids)
		XFree(kids);
	s.form = parent;
	settle(s);
	return s;
}

void settle(const Session &s)
{
	harness::wait_idle(s.d);
}

void click_in(const Session &s, std::string_view name, int cell, int x, int y, unsigned button)
{
	harness::click(s.d, s.child(name, cell), x, y, button);
	settle(s);
}

unsigned long shown_pixel(const Session &s)
{
	return harness::read_pixel(s.d, s.child("mixedColor"), 2, 2);
}

std::string value_text(const Session &s)
{
	harness::SelectionReply r = harness::convert_selection(s.d, "PRIMARY_COLOR", "STRING");
	return r.answered && !r.refused ? r.bytes : "(no answer)";
}

int quit(Session &s)
{
	// The click ends the editor, so its exit is awaited here and not its idleness.
	harness::click(s.d, s.child("quit"), 10, 5, 1);
	return harness::wait_exit(s.editor);
}

void end_session(Session &s)
{
	harness::stop(s.editor);
	harness::disconnect_and_stop(s.server, s.d);
}

}  // namespace scroll
