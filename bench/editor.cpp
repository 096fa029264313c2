// Figures of the editor beside xlogo and a bare Xlib client on one X
// server: start-up time, memory, the X requests of one editing step, and
// a flood of pointer motion. On a server whose colours are fixed (as on
// TrueColor) start-up and memory are given beside gcolor3 as well, and
// the targets are those of that server. One line per figure; a figure
// that misses its target says "missed".
//
//   bench_editor DISPLAY [RUNS [MOTIONS]]
//
// RUNS start-ups of each client (20), MOTIONS per drag and flood (10000).
// With BENCH_VERBOSE set, each start-up run is printed to standard error.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench.h"
#include "harness/client.h"
#include "harness/link.h"

#ifndef RECEIVER_BINARY
#error "RECEIVER_BINARY must name the receiving client"
#endif

using namespace bench;

namespace {

// Ratios to xlogo and the most requests a drag step may send (0: no
// limit). Where colours are fixed the editor draws them, and is held to
// tighter ratios than on a display of writable cells.
struct Targets {
	double startup, memory;
	int drag_requests;
};
constexpr Targets WRITABLE_CELLS = {1.15, 1.5, 0};
constexpr Targets FIXED_COLOURS = {1.15, 1.2, 20};
constexpr long GROWTH_NOISE_KB = 64;  // 16 pages
constexpr double FLOOD_RATIO = 3;
constexpr int STEPS = 100;        // counted steps of each kind
constexpr int FLOOD_ROUNDS = 3;   // of each client, interleaved

std::string display_name;
Display *d;
bool fixed_colours;  // the default visual is static: no StoreColors at all
Targets targets = WRITABLE_CELLS;
int fixes_event;  // the first event number of XFixes
Atom primary_color, receiver_selection;
Requestor probe;             // start-up and flood barriers
Requestor settle, boundary;  // around each counted step

[[noreturn]] void fail(const std::string &why)
{
	throw std::runtime_error(why);
}

// ---- start-up

struct Started {
	harness::Child child;
	Window shell = None;
	double ms = 0;
	double mapped_ms = 0;
	double cpu_ms = 0;  // of the client itself, until ready
	Memory memory;
};

// XFixes tells when PRIMARY_COLOR gets an owner, so the request goes out
// once, at that moment, and the server is not polled meanwhile.
bool editor_answers(int timeout_ms)
{
	auto start = Clock::now();
	XEvent e;
	for (;;) {
		if (XCheckTypedEvent(d, fixes_event + XFixesSelectionNotify, &e)) {
			if (reinterpret_cast<XFixesSelectionNotifyEvent &>(e).owner != None)
				break;
			continue;
		}
		if (ms_since(start) > timeout_ms)
			return false;
		wait_input(d, 100);
	}
	return convert(d, primary_color, probe, nullptr, timeout_ms) == ANSWERED;
}

// The memory once the start-up's idle work is done too: the editor makes
// the scrollbars' cursors, with the cursor library and a theme's files,
// once its window is drawn and nothing else is waiting.
Memory memory_after_idle_work(pid_t pid)
{
	usleep(150000);
	return memory_of(pid);
}

Started start_editor(const std::string &via = display_name,
                     const std::vector<std::string> &args = {},
                     const std::vector<std::string> &env = {})
{
	drain(d);
	Started s;
	XFixesSelectSelectionInput(d, DefaultRootWindow(d), primary_color,
	                           XFixesSetSelectionOwnerNotifyMask);
	auto start = Clock::now();
	s.child = harness::spawn_tintwell(via, args, env);
	s.shell = wait_map(d);
	s.mapped_ms = ms_since(start);
	if (!s.shell || !editor_answers(10000)) {
		harness::stop(s.child);
		fail("tintwell did not start: " + s.child.err.substr(0, s.child.err.find('\n')));
	}
	s.ms = ms_since(start);
	XFixesSelectSelectionInput(d, DefaultRootWindow(d), primary_color, 0);
	s.cpu_ms = cpu_ms_of(s.child.pid);
	s.memory = memory_after_idle_work(s.child.pid);
	return s;
}

Started start_xlogo()
{
	drain(d);
	Started s;
	auto start = Clock::now();
	s.child = harness::spawn({"xlogo", "-display", display_name});
	s.shell = wait_map(d);
	s.mapped_ms = ms_since(start);
	if (!s.shell || !drawn(d, s.shell, 10000))
		fail("xlogo did not start");
	s.ms = ms_since(start);
	s.cpu_ms = cpu_ms_of(s.child.pid);
	s.memory = memory_after_idle_work(s.child.pid);
	return s;
}

// A start-up of its own for the first frame, watched by DAMAGE from the
// map on: the watch must take its events as they come, which the other
// figures' probes would hold up.
double first_drawn(const std::function<harness::Child()> &spawn)
{
	drain(d);
	auto start = Clock::now();
	harness::Child child = spawn();
	Window shell = wait_map(d);
	double ms = shell ? drawn_ms(d, shell, start) : -1;
	harness::stop(child);
	if (ms < 0)
		fail("a client's first frame was not seen");
	return ms;
}

// The start-up at scale 2 as well: its font costs one ListFonts.
const std::vector<std::string> SCALE_2 = {"-scale", "2"};

// The headline start-up is in the bench's own environment, with the
// cursor theme users have (Debian's Adwaita, which scripts/bench
// installs); beside it the same with no theme found, the same work on
// every machine, as in the tests. xlogo makes no cursors at all.
const std::vector<std::string> NO_CURSOR_THEME = {
	"XCURSOR_PATH=/nonexistent/tintwell-bench-no-cursor-theme", "XCURSOR_THEME"};

struct StartupFigures {
	double editor_ms, xlogo_ms;
	double scaled_ms, scaled_mapped_ms, scaled_cpu_ms;
	double no_theme_ms;  // the line beside the headline
	double editor_drawn_ms, xlogo_drawn_ms, no_theme_drawn_ms;
	double editor_mapped_ms, xlogo_mapped_ms;
	double editor_cpu_ms, xlogo_cpu_ms;
	double editor_kb, xlogo_kb;
};

StartupFigures startup(int runs)
{
	constexpr int FIGURES = 15;
	std::vector<double> figures[FIGURES];
	for (int i = -1; i < runs; i++) {  // run -1 warms the caches
		Started e = start_editor();
		harness::stop(e.child);
		Started e2 = start_editor(display_name, SCALE_2);
		harness::stop(e2.child);
		Started e3 = start_editor(display_name, {}, NO_CURSOR_THEME);
		harness::stop(e3.child);
		Started x = start_xlogo();
		harness::stop(x.child);
		double e_drawn = first_drawn([] { return harness::spawn_tintwell(display_name); });
		double x_drawn = first_drawn([] {
			return harness::spawn({"xlogo", "-display", display_name});
		});
		double e3_drawn = first_drawn([] {
			return harness::spawn_tintwell(display_name, {}, NO_CURSOR_THEME);
		});
		if (getenv("BENCH_VERBOSE"))
			fprintf(stderr, "run %d: tintwell %.1f ms (mapped %.1f, cpu %.1f), "
			        "xlogo %.1f ms (mapped %.1f, cpu %.1f)\n",
			        i, e.ms, e.mapped_ms, e.cpu_ms, x.ms, x.mapped_ms, x.cpu_ms);
		if (i < 0)
			continue;
		// in the order of StartupFigures
		double values[FIGURES] = {e.ms, x.ms, e2.ms, e2.mapped_ms, e2.cpu_ms, e3.ms,
		                          e_drawn, x_drawn, e3_drawn,
		                          e.mapped_ms, x.mapped_ms, e.cpu_ms, x.cpu_ms,
		                          double(e.memory.hwm_kb), double(x.memory.hwm_kb)};
		for (int k = 0; k < FIGURES; k++)
			figures[k].push_back(values[k]);
	}
	double m[FIGURES];
	for (int k = 0; k < FIGURES; k++)
		m[k] = median(figures[k]);
	return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12],
	        m[13], m[14]};
}

// ---- requests per step

// Runs step n times under RECORD; after each, a conversion lets the editor
// finish what the step queued (an Expose from a cleared label), and a
// second one marks the end of the step. Steps are a little over a
// millisecond apart, so each event has a newer time than the last, as a
// user's do: the editor then takes PRIMARY_COLOR again at every step.
std::vector<StepCost> record_steps(Window shell, int n, const std::function<void(int)> &step)
{
	Recording r;
	if (!start_recording(r, display_name.c_str(), shell))
		fail("the server has no RECORD extension");
	auto pump = [&] { pump_recording(r); };
	convert(d, primary_color, boundary, nullptr, 30000, pump);
	for (int i = 0; i < n; i++) {
		usleep(1100);
		step(i);
		convert(d, primary_color, settle, nullptr, 30000, pump);
		convert(d, primary_color, boundary, nullptr, 30000, pump);
	}
	stop_recording(r);
	return split_steps(d, r, settle.window, boundary.window);
}

struct Range {
	int min = 1 << 30, max = 0;
	long total = 0;
};

std::string describe(const std::map<std::string, Range> &kinds, size_t steps)
{
	std::string text;
	char part[128];
	for (const auto &[name, r] : kinds) {
		if (r.min == r.max)
			snprintf(part, sizeof part, "%s %d", name.c_str(), r.min);
		else
			snprintf(part, sizeof part, "%s %d-%d (mean %.2f)", name.c_str(), r.min, r.max,
			         double(r.total) / double(steps));
		text += (text.empty() ? "" : ", ") + std::string(part);
	}
	return text.empty() ? "none" : text;
}

const char *step_link = "";  // says when the editor runs through the slow link

// Every step must have exactly these stores, at most one round trip and,
// unless max_requests is 0, at most that many requests; kinds outside
// needed are listed as not needed.
void report_steps(const char *what, const std::vector<StepCost> &steps,
                  const std::map<std::string, int> &stores, const std::set<std::string> &needed,
                  int max_requests = 0, int most_trips = 1)
{
	std::set<std::string> names, trip_names;
	for (const StepCost &s : steps) {
		for (const auto &[name, count] : s.requests)
			names.insert(name);
		for (const auto &[name, count] : s.replies)
			trip_names.insert(name);
	}
	std::map<std::string, Range> kinds, trips;
	bool stores_ok = !steps.empty(), trips_ok = !steps.empty();
	int errors = 0, max_trips = 0, most_requests = 0;
	long all_requests = 0;
	for (const StepCost &s : steps) {
		int requests = 0;
		for (const auto &[name, count] : s.requests)
			requests += count;
		most_requests = std::max(most_requests, requests);
		for (const std::string &name : names) {
			auto found = s.requests.find(name);
			int count = found == s.requests.end() ? 0 : found->second;
			Range &r = kinds[name];
			r.min = std::min(r.min, count);
			r.max = std::max(r.max, count);
			r.total += count;
			all_requests += count;
			bool store = name.rfind("StoreColors", 0) == 0;
			auto want = stores.find(name);
			if (store && count != (want == stores.end() ? 0 : want->second))
				stores_ok = false;
		}
		for (const auto &[name, count] : stores)
			if (!s.requests.count(name))
				stores_ok = false;
		int n = 0;
		for (const std::string &name : trip_names) {
			auto found = s.replies.find(name);
			int count = found == s.replies.end() ? 0 : found->second;
			Range &r = trips[name];
			r.min = std::min(r.min, count);
			r.max = std::max(r.max, count);
			r.total += count;
			n += count;
		}
		max_trips = std::max(max_trips, n);
		trips_ok = trips_ok && n <= most_trips;
		errors += s.errors;
	}
	std::string extra;
	for (const std::string &name : names)
		if (!needed.count(name.substr(0, name.find('['))))
			extra += (extra.empty() ? "" : ", ") + name;
	double per_step = steps.empty() ? 0 : double(all_requests) / double(steps.size());
	printf("3. %s%s, per step over %zu steps: %s; %.1f requests; round trips at most %d "
	       "(%s); %d errors. %s: %s; round trips <= %d: %s; ",
	       what, step_link, steps.size(), describe(kinds, steps.size()).c_str(), per_step, max_trips,
	       trips.empty() ? "none" : describe(trips, steps.size()).c_str(), errors,
	       stores.empty() ? "No colour stores" : "Colour stores", verdict(stores_ok), most_trips,
	       verdict(trips_ok));
	if (max_requests)
		printf("requests at most %d (target <= %d: %s); ", most_requests, max_requests,
		       verdict(!steps.empty() && most_requests <= max_requests));
	printf("not needed: %s\n", extra.empty() ? "none" : extra.c_str());
}

// Drawing the moved thumbs, the value text and the swatch, and the colour
// store: what a colour change must send. PRIMARY_COLOR, held, costs
// nothing; taken at the server's time at start-up, it is given the first
// change's time once.
const std::set<std::string> change_needs = {
	"StoreColors", "ClearArea", "PolyFillRectangle", "PolyText8", "ImageText8",
	"SetSelectionOwner"};

// For a new background the Athena Label makes its GCs anew, and the
// stipple of its insensitive look with them (a pixmap, its image, a GC to
// put it).
const std::set<std::string> new_background_needs = {
	"ChangeWindowAttributes", "CreateGC", "FreeGC", "CreatePixmap", "PutImage", "FreePixmap"};

// Where colours are fixed, a colour change is no store but new
// backgrounds for the windows that show the changed entries, and new
// foregrounds for the GCs that draw with them.
std::set<std::string> needs(std::set<std::string> kinds)
{
	if (fixed_colours) {
		kinds.erase("StoreColors");
		kinds.insert(new_background_needs.begin(), new_background_needs.end());
		kinds.insert("ChangeGC");
	}
	return kinds;
}

// The stores a step must make: none at all where colours are fixed.
std::map<std::string, int> stores(std::map<std::string, int> expected)
{
	return fixed_colours ? std::map<std::string, int>{} : expected;
}

void drag_cost(Window shell)
{
	Window mixed = harness::form_child(d, shell, "mixedColor");
	harness::move_pointer(d, mixed, 80, 140);
	harness::press_button(d, 1);
	harness::move_pointer(d, mixed, 80, 12);  // red up 128 levels, the cell now used
	convert(d, primary_color, settle);
	auto steps = record_steps(shell, STEPS, [&](int i) {
		harness::move_pointer(d, mixed, 80, i % 2 ? 12 : 11);
	});
	harness::release_button(d, 1);
	convert(d, primary_color, settle);
	report_steps("drag step in mixedColor (button 1 held, 1 pixel up or down)", steps,
	             stores({{"StoreColors[4]", 1}}), needs(change_needs), targets.drag_requests);
}

void hsv_cost(Window shell, const char *name)
{
	Window bar = harness::form_child(d, shell, name);
	harness::Box box = harness::window_box(d, bar);
	int x = box.width / 2, y = box.height / 2;
	harness::move_pointer(d, bar, x, y);
	harness::press_button(d, 2);
	convert(d, primary_color, settle);
	auto steps = record_steps(shell, STEPS, [&](int i) {
		harness::move_pointer(d, bar, x, i % 2 ? y : y + 1);
	});
	harness::release_button(d, 2);
	convert(d, primary_color, settle);
	std::string what = std::string("HSV thumb move on ") + name + " (button 2 held, 1 pixel)";
	report_steps(what.c_str(), steps, stores({{"StoreColors[4]", 1}}), needs(change_needs));
}

void pick_cost(Window shell)
{
	Window mixed = harness::form_child(d, shell, "mixedColor");
	Window cells[2] = {harness::form_child(d, shell, "colorMemory", 0),
	                   harness::form_child(d, shell, "colorMemory", 1)};
	// cell 0 is current and used; cell 1 takes its colour and is then changed
	harness::click(d, cells[1], 11, 11);
	harness::move_pointer(d, mixed, 80, 100);
	harness::press_button(d, 1);
	harness::move_pointer(d, mixed, 80, 90);
	harness::release_button(d, 1);
	convert(d, primary_color, settle);
	auto steps = record_steps(shell, STEPS, [&](int i) {
		harness::click(d, cells[i % 2 ? 1 : 0], 11, 11);
	});
	// Besides the marks, the swatch's new background.
	std::set<std::string> kinds = change_needs;
	kinds.insert(new_background_needs.begin(), new_background_needs.end());
	kinds.insert("PolyRectangle");
	report_steps("pick of a used cell (pointer moved onto it, button 1 clicked)", steps,
	             stores({{"StoreColors[1]", 1}, {"StoreColors[4]", 1}}), needs(kinds));
}

// What a loupe step must send: the read of the screen around the pointer,
// the enlarged image, the outline, the strip with the swatch and the text,
// the move, and the name when the value changes.
const std::set<std::string> loupe_needs = {
	"GetImage", "PutImage", "PolyFillRectangle", "ChangeGC", "PolyText8", "ConfigureWindow",
	"ChangeProperty"};

// The pointer one pixel right and back, n times, in the middle of the
// screen, under RECORD; the mean time a step takes, the barriers' included.
std::vector<StepCost> pointer_steps(Window shell, double *ms)
{
	Screen *screen = DefaultScreenOfDisplay(d);
	int x = WidthOfScreen(screen) / 2, y = HeightOfScreen(screen) / 2;
	// both places once before: a fixed colour is asked only the first time
	for (int dx : {1, 0}) {
		XTestFakeMotionEvent(d, -1, x + dx, y, CurrentTime);
		XSync(d, False);
		convert(d, primary_color, settle);
	}
	auto start = Clock::now();
	auto steps = record_steps(shell, STEPS, [&](int i) {
		XTestFakeMotionEvent(d, -1, x + (i % 2 ? 0 : 1), y, CurrentTime);
		XSync(d, False);
	});
	*ms = ms_since(start) / STEPS;
	return steps;
}

// Ctrl+G, the key of the square the pick takes (1: the pixel alone), and
// the pointer moved a pixel at a time while the loupe follows it; then
// the same motions with no pick, for what the barriers cost. On a display
// of cells the installed colormaps and the map's colours are asked with
// the image: three replies to one wait, which the time through the link
// shows. The mean of a square is of the pixels that one image holds.
void loupe_cost(Window shell, int area)
{
	Window mixed = harness::form_child(d, shell, "mixedColor");
	harness::move_pointer(d, mixed, 20, 20);
	harness::press_key(d, XK_Control_L);
	harness::tap_key(d, XK_g);
	harness::release_key(d, XK_Control_L);
	harness::tap_key(d, XK_0 + KeySym(area));
	convert(d, primary_color, settle);
	double loupe_ms, plain_ms;
	auto steps = pointer_steps(shell, &loupe_ms);
	harness::tap_key(d, XK_Escape);
	convert(d, primary_color, settle);
	pointer_steps(shell, &plain_ms);
	std::set<std::string> kinds = loupe_needs;
	if (!fixed_colours)
		kinds.insert({"ListInstalledColormaps", "QueryColors"});
	int images_min = steps.empty() ? 0 : 1 << 30, images_max = 0;
	for (const StepCost &s : steps) {
		auto found = s.requests.find("GetImage");
		int n = found == s.requests.end() ? 0 : found->second;
		images_min = std::min(images_min, n);
		images_max = std::max(images_max, n);
	}
	char square[48] = "";
	if (area > 1)
		snprintf(square, sizeof square, ", the mean of %dx%d pixels", area, area);
	char what[160];
	snprintf(what, sizeof what, "loupe step (a pick under way, the pointer 1 pixel right or left%s)",
	         square);
	report_steps(what, steps, {}, kinds, 0, fixed_colours ? 1 : 3);
	printf("9. loupe step%s%s: %.1f ms a step with the barriers, %.1f ms for the same motion "
	       "with no pick: the loupe adds %.1f ms a step; GetImage %d to %d a step (target 1: "
	       "%s)\n",
	       square, step_link, loupe_ms, plain_ms, loupe_ms - plain_ms, images_min, images_max,
	       verdict(images_min == 1 && images_max == 1));
}

// ---- flood

// n motions of a held button 1 over the middle of place, alternately one
// pixel up and back, as fast as XTest takes them.
void inject(const Place &p, int n)
{
	int x = p.x + p.width / 2, y = p.y + p.height / 2;
	for (int i = 0; i < n; i++)
		XTestFakeMotionEvent(d, DefaultScreen(d), x, i % 2 ? y : y - 1, CurrentTime);
	XFlush(d);
}

void hold_button(const Place &p)
{
	XTestFakeMotionEvent(d, DefaultScreen(d), p.x + p.width / 2, p.y + p.height / 2, CurrentTime);
	XTestFakeButtonEvent(d, 1, True, CurrentTime);
	XSync(d, False);
}

void let_go()
{
	XTestFakeButtonEvent(d, 1, False, CurrentTime);
	XSync(d, False);
}

// From the first motion sent to the answer of the barrier behind the last;
// count is the number of motions the receiver saw.
double flood(const Place &p, Atom selection, int n, long *count = nullptr)
{
	hold_button(p);
	std::string before, after;
	convert(d, selection, probe, &before);
	auto start = Clock::now();
	inject(p, n);
	if (convert(d, selection, probe, &after) != ANSWERED)
		fail("no answer after the flood");
	double ms = ms_since(start);
	let_go();
	convert(d, selection, probe);
	if (count)
		*count = atol(after.c_str()) - atol(before.c_str());
	return ms;
}

harness::Child start_receiver(const Place &p, Window *window)
{
	harness::Child c = harness::spawn({RECEIVER_BINARY, display_name, std::to_string(p.x),
	                                   std::to_string(p.y), std::to_string(p.width),
	                                   std::to_string(p.height)});
	auto start = Clock::now();
	while (c.out.find('\n') == std::string::npos && ms_since(start) < 10000)
		harness::collect_output(c, 100);
	*window = Window(strtoul(c.out.c_str(), nullptr, 10));
	if (!*window)
		fail("bench_receiver did not start");
	return c;
}

// Brings w to the top and waits until the editor has redrawn what it uncovered.
void raise(Window w)
{
	XRaiseWindow(d, w);
	XSync(d, False);
	convert(d, primary_color, settle);
}

// A drag at the pace the editor keeps: each motion is answered before the
// next is sent, so every one of them is a step of its own.
void paced_drag(Window shell, int n)
{
	Place p = place_of(d, harness::form_child(d, shell, "mixedColor"));
	raise(shell);
	hold_button(p);
	convert(d, primary_color, settle);
	int x = p.x + p.width / 2, y = p.y + p.height / 2;
	for (int i = 0; i < n; i++) {
		XTestFakeMotionEvent(d, DefaultScreen(d), x, i % 2 ? y : y - 1, CurrentTime);
		convert(d, primary_color, probe);
	}
	let_go();
	convert(d, primary_color, settle);
}

struct FloodFigures {
	double editor_ms, receiver_ms;
	long received;
	long steps;  // colour changes the editor made for the motions
};

// The request each colour change sends once: the store, or where colours
// are fixed the clearing of the value text for its new text.
const char *change_marker()
{
	return fixed_colours ? "ClearArea" : "StoreColors";
}

FloodFigures flood_figures(Started &editor, int motions)
{
	Window mixed = harness::form_child(d, editor.shell, "mixedColor");
	Place p = place_of(d, mixed);
	Window receiver_window;
	harness::Child receiver = start_receiver(p, &receiver_window);
	std::vector<double> editor_ms, receiver_ms;
	long received = 0;
	for (int i = 0; i < FLOOD_ROUNDS; i++) {
		raise(editor.shell);
		editor_ms.push_back(flood(p, primary_color, motions));
		XRaiseWindow(d, receiver_window);
		XSync(d, False);
		long count = 0;
		receiver_ms.push_back(flood(p, receiver_selection, motions, &count));
		received = count;
	}
	harness::stop(receiver);

	// One more, untimed, under RECORD: how many steps the motions made.
	raise(editor.shell);
	hold_button(p);
	convert(d, primary_color, settle);
	auto steps = record_steps(editor.shell, 1, [&](int) { inject(p, motions); });
	let_go();
	convert(d, primary_color, settle);
	long changes = 0;
	for (const StepCost &s : steps)
		for (const auto &[name, count] : s.requests)
			if (name.rfind(change_marker(), 0) == 0)
				changes += count;
	return {median(editor_ms), median(receiver_ms), received, changes};
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		fputs("usage: bench_editor DISPLAY [RUNS [MOTIONS]]\n", stderr);
		return 2;
	}
	display_name = argv[1];
	int runs = argc > 2 ? atoi(argv[2]) : 20;
	int motions = argc > 3 ? atoi(argv[3]) : 10000;
	d = XOpenDisplay(display_name.c_str());
	if (!d) {
		fprintf(stderr, "bench_editor: cannot open display %s\n", display_name.c_str());
		return 1;
	}
	XSetErrorHandler(ignore_error);
	int fixes_error;
	if (!init_damage(d)) {
		fputs("bench_editor: the server has no DAMAGE extension\n", stderr);
		return 1;
	}
	if (!XFixesQueryExtension(d, &fixes_event, &fixes_error)) {
		fputs("bench_editor: the server has no XFixes extension\n", stderr);
		return 1;
	}
	XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
	primary_color = XInternAtom(d, "PRIMARY_COLOR", False);
	receiver_selection = XInternAtom(d, "BENCH_RECEIVER", False);
	probe = make_requestor(d, "BENCH_PROBE");
	settle = make_requestor(d, "BENCH_SETTLE");
	boundary = make_requestor(d, "BENCH_BOUNDARY");
	fixed_colours = static_visual(d);
	targets = fixed_colours ? FIXED_COLOURS : WRITABLE_CELLS;

	try {
		PickerFigures g;
		if (fixed_colours)
			g = gcolor3_startup(d, display_name, std::max(3, runs / 4));
		StartupFigures s = startup(runs);
		double ratio = s.editor_ms / s.xlogo_ms;
		printf("1. start-up, median of %d interleaved runs: tintwell %.1f ms (to its window "
		       "mapped and PRIMARY_COLOR answering STRING), xlogo %.1f ms (to its window "
		       "mapped and the logo drawn on its first Expose, read back with GetImage); "
		       "ratio %.2f (target <= %.2f: %s); mapped at %.1f and %.1f ms, own CPU %.1f "
		       "and %.1f ms",
		       runs, s.editor_ms, s.xlogo_ms, ratio, targets.startup,
		       verdict(ratio <= targets.startup), s.editor_mapped_ms, s.xlogo_mapped_ms,
		       s.editor_cpu_ms, s.xlogo_cpu_ms);
		printf("; at scale 2 (-scale 2, its font found with one ListFonts) tintwell %.1f ms, "
		       "mapped at %.1f ms, own CPU %.1f ms, %.2f times scale 1's, ratio to xlogo %.2f",
		       s.scaled_ms, s.scaled_mapped_ms, s.scaled_cpu_ms, s.scaled_ms / s.editor_ms,
		       s.scaled_ms / s.xlogo_ms);
		printf("; first drawn (DAMAGE's NonEmpty level, re-armed after each notify: the last "
		       "drawing before 150 ms of none) tintwell %.1f ms, xlogo %.1f ms, ratio %.2f; "
		       "with no cursor theme tintwell %.1f ms to PRIMARY_COLOR answering, %.1f ms "
		       "drawn", s.editor_drawn_ms, s.xlogo_drawn_ms, s.editor_drawn_ms / s.xlogo_drawn_ms,
		       s.no_theme_ms, s.no_theme_drawn_ms);
		if (g.runs)
			printf("; gcolor3, the GTK colour picker, %.1f ms to its window mapped (at %.1f "
			       "ms) and drawn, its first frame read back with GetImage (median of %d "
			       "runs, each from a fresh home), tintwell/gcolor3 %.2f",
			       g.ms, g.mapped_ms, g.runs, s.editor_ms / g.ms);
		else if (fixed_colours)
			printf("; gcolor3 did not start");
		printf("\n");
		fflush(stdout);

		Started editor = start_editor();
		Memory after_start = editor.memory;
		auto drag_start = Clock::now();
		paced_drag(editor.shell, motions);
		double drag_ms = ms_since(drag_start);
		Memory after_drag = memory_of(editor.child.pid);
		paced_drag(editor.shell, motions);
		Memory after_second = memory_of(editor.child.pid);

		double mem_ratio = s.editor_kb / s.xlogo_kb;
		long growth = after_drag.hwm_kb - after_start.hwm_kb;
		long again = after_second.hwm_kb - after_drag.hwm_kb;
		printf("2. memory, VmHWM: tintwell %.0f kB after start-up (median of the runs above), "
		       "xlogo %.0f kB, ratio %.2f (target <= %.1f: %s); one tintwell %ld kB after "
		       "start-up, %ld kB after a %d-motion drag (%+ld kB, each motion answered "
		       "before the next, %.0f ms), %ld kB after a second one (%+ld kB) (growth within "
		       "%ld kB: %s)",
		       s.editor_kb, s.xlogo_kb, mem_ratio, targets.memory,
		       verdict(mem_ratio <= targets.memory), after_start.hwm_kb, after_drag.hwm_kb,
		       motions, growth, drag_ms, after_second.hwm_kb, again, GROWTH_NOISE_KB,
		       verdict(growth <= GROWTH_NOISE_KB && again <= GROWTH_NOISE_KB));
		if (g.runs)
			printf("; gcolor3 %.0f kB after start-up, tintwell/gcolor3 %.2f", g.hwm_kb,
			       s.editor_kb / g.hwm_kb);
		printf("\n");
		fflush(stdout);

		drag_cost(editor.shell);
		hsv_cost(editor.shell, "hueScroll");
		hsv_cost(editor.shell, "valScroll");
		pick_cost(editor.shell);
		loupe_cost(editor.shell, 1);
		loupe_cost(editor.shell, 5);
		fflush(stdout);

		Memory before_flood = memory_of(editor.child.pid);
		FloodFigures f = flood_figures(editor, motions);
		Memory after_flood = memory_of(editor.child.pid);
		double flood_ratio = f.editor_ms / f.receiver_ms;
		printf("4. flood of %d motions with button 1 held in mixedColor, median of %d rounds: "
		       "tintwell %.1f ms (it made %ld colour changes for them, %s requests counted "
		       "under RECORD in one more round), bare Xlib receiver %.1f ms (%ld motions "
		       "counted); ratio %.2f (target <= %.0f: %s); tintwell's VmHWM %ld kB before the "
		       "floods, %ld kB after (%+ld kB)\n",
		       motions, FLOOD_ROUNDS, f.editor_ms, f.steps, change_marker(), f.receiver_ms,
		       f.received, flood_ratio, FLOOD_RATIO, verdict(flood_ratio <= FLOOD_RATIO),
		       before_flood.hwm_kb, after_flood.hwm_kb, after_flood.hwm_kb - before_flood.hwm_kb);
		harness::stop(editor.child);

		// the steps again with the editor behind a slow link, then its start-up
		harness::Link *link = harness::start_link(display_name, LINK_DELAY_MS);
		Started linked = start_editor(harness::link_display(link));
		step_link = ", through a link holding each direction 10 ms";
		drag_cost(linked.shell);
		hsv_cost(linked.shell, "hueScroll");
		pick_cost(linked.shell);
		loupe_cost(linked.shell, 1);
		loupe_cost(linked.shell, 5);
		fast_drag(d, link, harness::form_child(d, linked.shell, "mixedColor"));
		step_link = "";
		harness::stop(linked.child);
		fflush(stdout);
		slow_link_startup(d, link, runs);
		harness::stop_link(link);
	} catch (const std::exception &e) {
		fprintf(stderr, "bench_editor: %s\n", e.what());
		return 1;
	}
	return 0;
}
