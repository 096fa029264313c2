// tintwell_demo DISPLAY session|loupe|cancel|quit: drives a running
// editor through XTest as a user would, for scripts/demo.
//   session  mixes a small palette into memory cells 0 to 7 with the RGB
//            scrollbars, a drag in the colour swatch, the saturation
//            scrollbar and two locked components, then shows the example
//            text in one colour on another;
//   loupe    starts a pick over the memory cells, where two colours meet,
//            takes the mean of 5 by 5 pixels, and once the loupe shows it
//            prints the part of the screen that holds the hotspot and the
//            loupe, as WIDTHxHEIGHT+X+Y;
//   cancel   ends the pick with Escape;
//   quit     presses Quit, so the editor prints its report.
// The editor must run with the default format: the value text is read
// back through PRIMARY_COLOR to hit each level exactly.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <X11/Xutil.h>

#include "harness/client.h"

namespace {

Display *d;
Window shell;

Window child(const char *name, int cell = 0)
{
	return harness::form_child(d, shell, name, cell);
}

// The levels of the colour being edited, from the value text "#rrggbb".
bool read_levels(int levels[3])
{
	harness::SelectionReply r = harness::convert_selection(d, "PRIMARY_COLOR", "STRING");
	return r.answered && !r.refused && r.bytes.size() == 7 &&
	       sscanf(r.bytes.c_str(), "#%2x%2x%2x", &levels[0], &levels[1], &levels[2]) == 3;
}

void settle()
{
	harness::wait_idle(d);
}

// Every step waits until it shows: input sent before the editor has
// handled the last would arrive together with it, and the picture would
// depend on how the editor took them.
void show_change(const int before[3])
{
	for (int i = 0; i < 200; i++) {
		settle();
		int now[3];
		if (read_levels(now) && (now[0] != before[0] || now[1] != before[1] || now[2] != before[2]))
			return;
	}
	throw std::runtime_error("a step of the session did not change the colour");
}

// A click that must change the colour being edited, waited for.
void click_changing(Window w, int x, int y, unsigned button)
{
	int before[3];
	if (!read_levels(before))
		throw std::runtime_error("no value text to read");
	harness::click(d, w, x, y, button);
	show_change(before);
}

// Button 2 throws the thumb near the level, then buttons 1 and 3 step
// it there one level at a time. Places on a scrollbar are given for its
// 255 pixels at scale 1, and taken to its height.
void set_level(const char *scroll, int component, int target)
{
	Window w = child(scroll);
	harness::Box box = harness::window_box(d, w);
	int x = box.width / 2;
	int y = (255 - target) * box.height / 255;
	if (y < 1) y = 1;
	if (y > box.height - 2) y = box.height - 2;
	harness::click(d, w, x, y, 2);
	settle();
	for (int i = 0; i < 40; i++) {
		int levels[3];
		if (!read_levels(levels))
			break;
		int now = levels[component];
		if (now == target)
			return;
		click_changing(w, x, box.height / 2, now < target ? 1 : 3);
	}
	throw std::runtime_error(std::string("cannot set ") + scroll + " to its level");
}

void set_colour(int red, int green, int blue)
{
	set_level("redScroll", 0, red);
	set_level("greenScroll", 1, green);
	set_level("blueScroll", 2, blue);
}

void pick(int cell)
{
	harness::click(d, child("colorMemory", cell), 11, 11, 1);
	settle();
}

// A vertical drag in a swatch with one button held, in small steps.
void drag(const char *swatch, unsigned button, int from_y, int to_y)
{
	Window w = child(swatch);
	harness::move_pointer(d, w, 40, from_y);
	harness::press_button(d, button);
	settle();
	int step = to_y < from_y ? -4 : 4;
	for (int y = from_y + step; (step < 0) ? y > to_y : y < to_y; y += step) {
		int before[3];
		if (!read_levels(before))
			throw std::runtime_error("no value text to read");
		harness::move_pointer(d, w, 40, y);
		show_change(before);
	}
	harness::move_pointer(d, w, 40, to_y);
	settle();
	harness::release_button(d, button);
	settle();
}

void session()
{
	set_colour(0xe8, 0x53, 0x2f);  // cell 0: vermilion
	pick(1);
	set_colour(0xf2, 0xc1, 0x4e);  // gold
	pick(2);
	set_colour(0x5f, 0xa5, 0x5a);  // leaf green
	pick(3);
	set_colour(0x2d, 0x7d, 0xd2);  // blue
	pick(4);
	set_colour(0x6b, 0x3f, 0xa0);  // purple

	// cell 5 takes a copy of the purple; drag its red up in the swatch
	pick(5);
	drag("mixedColor", 1, 130, 30);

	// cell 6: the blue again, half as saturated
	pick(3);
	pick(6);
	harness::click(d, child("satScroll"), 7,
	               140 * harness::window_box(d, child("satScroll")).height / 255, 2);
	settle();

	// cell 7: the gold with red and green locked and lowered together
	pick(1);
	pick(7);
	harness::click(d, child("redLocked"), 7, 7, 1);
	settle();
	harness::click(d, child("greenLocked"), 7, 7, 1);
	settle();
	Window locked = child("lockedScroll");
	for (int i = 0; i < 60; i++)
		click_changing(locked, 7, 128, 3);

	// the example text in the blue, on the gold
	pick(3);
	harness::move_pointer(d, child("mixedColor"), 80, 74);
	harness::tap_key(d, XK_c);
	settle();
	pick(1);
}

// The mean of the side by side pixels around (x, y) of the root, as the
// pick takes it and the loupe names it.
std::string mean_around(int x, int y, int side)
{
	long sums[3] = {}, n = 0;
	for (int j = y - side / 2; j <= y + side / 2; j++)
		for (int i = x - side / 2; i <= x + side / 2; i++) {
			XColor c = harness::query_colour(d, harness::read_pixel(d, DefaultRootWindow(d), i, j));
			sums[0] += c.red >> 8;
			sums[1] += c.green >> 8;
			sums[2] += c.blue >> 8;
			n++;
		}
	auto mean = [&](long sum) { return unsigned((2 * sum + n) / (2 * n)) & 0xff; };
	char text[16];
	snprintf(text, sizeof text, "#%02x%02x%02x", mean(sums[0]), mean(sums[1]), mean(sums[2]));
	return text;
}

// The editor's loupe: its override-redirect window, once mapped.
Window loupe_window()
{
	Window root, parent, *children = nullptr, found = 0;
	unsigned n = 0;
	if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
		return 0;
	for (unsigned i = 0; i < n; i++) {
		XWindowAttributes a;
		if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect &&
		    a.map_state == IsViewable)
			found = children[i];
	}
	if (children)
		XFree(children);
	return found;
}

void loupe()
{
	constexpr int SIDE = 5;
	harness::move_pointer(d, child("mixedColor"), 20, 20);
	harness::press_key(d, XK_Control_L);
	harness::tap_key(d, XK_g);
	harness::release_key(d, XK_Control_L);
	settle();
	// on the line between cells 0 and 1, vermilion and gold
	Window cell = child("colorMemory", 0);
	harness::Box box = harness::window_box(d, cell);
	int x, y;
	Window ignored;
	XTranslateCoordinates(d, cell, DefaultRootWindow(d), box.width + box.border, box.height / 2,
	                      &x, &y, &ignored);
	harness::move_pointer(d, DefaultRootWindow(d), x, y);
	settle();
	harness::tap_key(d, XK_5);
	std::string want = mean_around(x, y, SIDE);
	for (int i = 0; i < 200; i++) {
		settle();
		Window w = loupe_window();
		char *name = nullptr;
		bool shown = w && XFetchName(d, w, &name) && name && want == name;
		if (name)
			XFree(name);
		if (shown) {
			harness::Box l = harness::window_box(d, w);
			int x0 = std::min(x - 40, l.x), y0 = std::min(y - 40, l.y);
			int x1 = std::max(x + 40, l.x + l.width + 2 * l.border);
			int y1 = std::max(y + 40, l.y + l.height + 2 * l.border);
			x0 = std::max(x0 - 8, 0);
			y0 = std::max(y0 - 8, 0);
			x1 = std::min(x1 + 8, DisplayWidth(d, DefaultScreen(d)));
			y1 = std::min(y1 + 8, DisplayHeight(d, DefaultScreen(d)));
			printf("%dx%d+%d+%d\n", x1 - x0, y1 - y0, x0, y0);
			return;
		}
	}
	throw std::runtime_error("the loupe does not show the mean " + want);
}

}  // namespace

int main(int argc, char **argv)
{
	const char *const modes[] = {"session", "loupe", "cancel", "quit"};
	bool known = false;
	for (const char *m : modes)
		known = known || (argc == 3 && strcmp(argv[2], m) == 0);
	if (!known) {
		fprintf(stderr, "usage: tintwell_demo DISPLAY session|loupe|cancel|quit\n");
		return 2;
	}
	d = XOpenDisplay(argv[1]);
	if (!d) {
		fprintf(stderr, "tintwell_demo: cannot open display %s\n", argv[1]);
		return 1;
	}
	shell = harness::find_window(d, "tintwell", "Tintwell");
	if (!shell) {
		fprintf(stderr, "tintwell_demo: no tintwell window on %s\n", argv[1]);
		return 1;
	}
	try {
		if (strcmp(argv[2], "session") == 0) {
			session();
		} else if (strcmp(argv[2], "loupe") == 0) {
			loupe();
		} else if (strcmp(argv[2], "cancel") == 0) {
			harness::tap_key(d, XK_Escape);
			XSync(d, False);
		} else {
			harness::click(d, child("quit"), 20, 8, 1);
			XSync(d, False);
		}
	} catch (const std::exception &e) {
		fprintf(stderr, "tintwell_demo: %s\n", e.what());
		return 1;
	}
	XCloseDisplay(d);
	return 0;
}
