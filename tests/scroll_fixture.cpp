#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Scrollbar.h>
#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <stdexcept>

#include "app/tintwell.h"
#include "harness/inprocess.h"
#include "scroll_fixture.h"

namespace scroll {

Calls calls;

}  // namespace scroll

// The editor's calls reach these first: the executable's own definitions
// come before the shared libraries'.
extern "C" int XStoreColors(Display *display, Colormap colormap, XColor *colours, int n)
{
	using Real = int (*)(Display *, Colormap, XColor *, int);
	static Real real = (Real) dlsym(RTLD_NEXT, "XStoreColors");
	scroll::calls.stores++;
	scroll::calls.store_entries = n;
	scroll::calls.store_first = colours;
	return real(display, colormap, colours, n);
}

extern "C" int XStoreColor(Display *display, Colormap colormap, XColor *colour)
{
	using Real = int (*)(Display *, Colormap, XColor *);
	static Real real = (Real) dlsym(RTLD_NEXT, "XStoreColor");
	scroll::calls.single_stores++;
	scroll::calls.single_last = *colour;
	return real(display, colormap, colour);
}

extern "C" Boolean XtOwnSelection(Widget w, Atom selection, Time time,
                                  XtConvertSelectionProc convert, XtLoseSelectionProc lose,
                                  XtSelectionDoneProc done)
{
	using Real = Boolean (*)(Widget, Atom, Time, XtConvertSelectionProc, XtLoseSelectionProc,
	                         XtSelectionDoneProc);
	static Real real = (Real) dlsym(RTLD_NEXT, "XtOwnSelection");
	scroll::calls.owns++;
	return real(w, selection, time, convert, lose, done);
}

namespace scroll {

namespace {

void jump(int id, unsigned component)
{
	using namespace tintwell;
	jump_arg = top_from_component(component);
	Widget w = id == SCROLL_RED ? redScroll : id == SCROLL_GREEN ? greenScroll : blueScroll;
	rgb_jump(w, (XtPointer) (intptr_t) id, &jump_arg);
}

}  // namespace

void set_colour_quietly(Components rgb)
{
	using namespace tintwell;
	suppress_store = true;
	jump(SCROLL_RED, rgb[0]);
	jump(SCROLL_GREEN, rgb[1]);
	jump(SCROLL_BLUE, rgb[2]);
	suppress_store = false;
	XStoreColors(display, colormap, colour_table, 4);
	refresh_triple();
	harness::pump();
	calls = {};
}

void edit_colour(Components rgb)
{
	using namespace tintwell;
	suppress_store = true;
	jump(SCROLL_RED, rgb[0]);
	jump(SCROLL_GREEN, rgb[1]);
	suppress_store = false;
	jump(SCROLL_BLUE, rgb[2]);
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
	float top = -1.0f;
	XtVaGetValues(scrollbar, XtNtopOfThumb, &top, nullptr);
	return top;
}

std::string value_text_in_process()
{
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
	s.server = harness::start_xserver(8);
	s.d = XOpenDisplay(s.server.display.c_str());
	if (!s.d)
		throw std::runtime_error("cannot connect to " + s.server.display);
	Colormap map = DefaultColormap(s.d, DefaultScreen(s.d));
	s.cells.resize(colours.size());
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
	XSync(s.d, False);

	s.editor = harness::spawn_tintwell(s.server.display, argv);
	s.shell = harness::find_window(s.d, "tintwell", "Tintwell");
	if (!s.shell) {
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
	harness::click(s.d, s.child("quit"), 10, 5, 1);
	return harness::wait_exit(s.editor);
}

void end_session(Session &s)
{
	harness::stop(s.editor);
	if (s.d)
		XCloseDisplay(s.d);
	s.d = nullptr;
	harness::stop_xserver(s.server.pid);
}

}  // namespace scroll
