// tintwell_demo DISPLAY session|quit: drives a running editor through
// XTest as a user would, for scripts/demo.
//   session  mixes a small palette into memory cells 0 to 7 with the RGB
//            scrollbars, a drag in the colour swatch, the saturation
//            scrollbar and two locked components, then shows the example
//            text in one colour on another;
//   quit     presses Quit, so the editor prints its report.
// The editor must run with the default format: the value text is read
// back through PRIMARY_COLOR to hit each level exactly.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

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

}  // namespace

int main(int argc, char **argv)
{
	if (argc != 3 || (strcmp(argv[2], "session") != 0 && strcmp(argv[2], "quit") != 0)) {
		fprintf(stderr, "usage: tintwell_demo DISPLAY session|quit\n");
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
