// What careless and hostile requestors cost the editor through its
// selections: a MULTIPLE request of many pairs, the same request while
// another client floods the editor with pointer motion, and a crowd of
// requestors that never delete their reply property. One line each; a
// figure that misses its target says "missed", a line that runs out of
// time says "missed (over N s)" and its editor is stopped.
//
//   bench_selections DISPLAY
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <iterator>
#include <string>
#include <vector>

#include "bench.h"
#include "harness/client.h"

using namespace bench;

namespace {

constexpr int MULTIPLE_SIZES[] = {1000, 10000, 100000};  // tenfold each
constexpr int MULTIPLE_RUNS[] = {3, 3, 1};  // each on a fresh editor
constexpr int MULTIPLE_LIMIT_MS[] = {10000, 10000, 15000};
constexpr double MULTIPLE_RATIO = 15;  // per tenfold: linear is 10, square 100
// A round trip per pair is linear too: the largest size has a bound of
// its own, which only an answer with no wait per pair keeps.
constexpr double MULTIPLE_LARGEST_MS = 1000;
// The pairs name these properties in turn: the X server keeps a window's
// properties in a list, so writing n distinct ones would cost the server
// itself time in the square of n, whoever writes them.
constexpr int PROPERTY_POOL = 1000;
constexpr int LAZY_REQUESTS = 30000;
constexpr int LAZY_WINDOWS = LAZY_REQUESTS / PROPERTY_POOL;
constexpr int LAZY_LIMIT_MS = 30000;
// Longer than the toolkit's selection timeout (5 s by default), after
// which it gives up waiting for a requestor to delete its property.
constexpr int ROUND_TRIP_WINDOW_MS = 6000;
constexpr double ROUND_TRIP_PACE_MS = 10;
constexpr double LAZY_RATIO = 2;
// The flood: motions of a held button 1 in mixedColor from a client of
// their own, as fast as the server takes them, for FLOOD_MS; the MULTIPLE
// goes out FLOOD_LEAD_MS into it. The same flood runs once alone first,
// so what the flood itself leaves is in the figure before the answer.
constexpr int FLOOD_PAIRS = 100000;
constexpr int FLOOD_MS = 1500;
constexpr int FLOOD_LEAD_MS = 300;
constexpr long FLOOD_GROWTH_KB = 2048;
constexpr double FLOOD_ANSWER_MS = 1000;

std::string display_name;
Display *d;
Atom primary_color, multiple, atom_pair, pair_list;
Atom pool[PROPERTY_POOL];
Requestor probe;

void intern_pool()
{
	std::vector<std::string> names(PROPERTY_POOL);
	std::vector<char *> pointers(PROPERTY_POOL);
	for (int i = 0; i < PROPERTY_POOL; i++) {
		names[i] = "BENCH_REPLY_" + std::to_string(i);
		pointers[i] = names[i].data();
	}
	XInternAtoms(d, pointers.data(), PROPERTY_POOL, False, pool);
}

// An editor whose PRIMARY_COLOR answers: before it owns the selection
// the server refuses every request at once.
harness::Child start_editor()
{
	harness::Child c = harness::spawn_tintwell(display_name);
	auto start = Clock::now();
	while (ms_since(start) < 10000) {
		Answer a = convert(d, primary_color, probe, nullptr, 10000);
		if (a == ANSWERED)
			return c;
		wait_input(d, 2);
	}
	harness::stop(c);
	throw std::runtime_error("tintwell did not start");
}

struct RoundTrips {
	double mean = -1, median = -1, worst = -1;  // ms; -1 if one went unanswered
	size_t count = 0;
};

// STRING round trips one every ROUND_TRIP_PACE_MS for ROUND_TRIP_WINDOW_MS.
// The mean holds what a stall costs: a requestor that comes while the
// editor is busy waits for all of it, in one sample.
RoundTrips round_trips()
{
	std::vector<double> times;
	double total = 0;
	auto all = Clock::now();
	while (ms_since(all) < ROUND_TRIP_WINDOW_MS) {
		auto start = Clock::now();
		if (convert(d, primary_color, probe, nullptr, 10000) != ANSWERED)
			return {};
		double ms = ms_since(start);
		times.push_back(ms);
		total += ms;
		if (ms < ROUND_TRIP_PACE_MS)
			usleep(useconds_t((ROUND_TRIP_PACE_MS - ms) * 1000));
	}
	RoundTrips r;
	r.count = times.size();
	r.mean = total / double(r.count);
	r.median = median(times);
	r.worst = *std::max_element(times.begin(), times.end());
	return r;
}

// ---- MULTIPLE

// A requestor window holding the list of n (STRING, property) pairs,
// written in pieces that fit any server's request size.
Window multiple_requestor(int n)
{
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	constexpr int PIECE = 8192;  // pairs
	std::vector<long> pairs(2 * PIECE);
	for (int at = 0; at < n; at += PIECE) {
		int count = std::min(PIECE, n - at);
		for (int i = 0; i < count; i++) {
			pairs[2 * i] = long(XA_STRING);
			pairs[2 * i + 1] = long(pool[(at + i) % PROPERTY_POOL]);
		}
		XChangeProperty(d, w, pair_list, atom_pair, 32, at ? PropModeAppend : PropModeReplace,
		                reinterpret_cast<unsigned char *>(pairs.data()), 2 * count);
	}
	XSync(d, False);
	return w;
}

// The X server's share: the same n property writes from this client alone.
double server_floor_ms(int n)
{
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	static const unsigned char text[] = "#ffffff";
	auto start = Clock::now();
	for (int i = 0; i < n; i++)
		XChangeProperty(d, w, pool[i % PROPERTY_POOL], XA_STRING, 8, PropModeReplace, text, 7);
	XSync(d, False);
	double ms = ms_since(start);
	XDestroyWindow(d, w);
	XSync(d, False);
	return ms;
}

constexpr double LATE = -1, UNANSWERED = -2;  // in place of a time

// From the MULTIPLE request sent to the answer of a STRING request sent
// right behind it; LATE if that answer does not come within limit_ms,
// UNANSWERED if the MULTIPLE was refused or its last pair left unwritten.
double multiple_ms(int n, int limit_ms)
{
	harness::Child editor = start_editor();
	Window w = multiple_requestor(n);
	auto start = Clock::now();
	XConvertSelection(d, primary_color, multiple, pair_list, w, CurrentTime);
	Answer a = convert(d, primary_color, probe, nullptr, limit_ms);
	double ms = ms_since(start);
	harness::stop(editor);
	XEvent e;
	if (a != ANSWERED)
		ms = LATE;
	else if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &e) || e.xselection.property == None)
		ms = UNANSWERED;
	else {
		Atom type = None;
		int format;
		unsigned long count, after;
		unsigned char *data = nullptr;
		XGetWindowProperty(d, w, pool[(n - 1) % PROPERTY_POOL], 0, 16, False, AnyPropertyType,
		                   &type, &format, &count, &after, &data);
		if (data)
			XFree(data);
		if (type != XA_STRING)
			ms = UNANSWERED;
	}
	XDestroyWindow(d, w);
	drain(d);
	return ms;
}

void multiple_line()
{
	constexpr int SIZES = int(std::size(MULTIPLE_SIZES));
	double ms[SIZES], floor_ms[SIZES];
	std::string parts;
	char part[160];
	for (int k = 0; k < SIZES; k++) {
		std::vector<double> runs;
		for (int r = 0; r < MULTIPLE_RUNS[k]; r++) {
			double t = multiple_ms(MULTIPLE_SIZES[k], MULTIPLE_LIMIT_MS[k]);
			runs.push_back(t);
			if (t < 0)
				break;
		}
		ms[k] = runs.back() < 0 ? runs.back() : median(runs);
		floor_ms[k] = server_floor_ms(MULTIPLE_SIZES[k]);
		int size = MULTIPLE_SIZES[k] / 1000;
		if (ms[k] == LATE)
			snprintf(part, sizeof part, "%dk pairs missed (over %d s)", size,
			         MULTIPLE_LIMIT_MS[k] / 1000);
		else if (ms[k] == UNANSWERED)
			snprintf(part, sizeof part, "%dk pairs missed (not answered)", size);
		else
			snprintf(part, sizeof part, "%dk pairs %.1f ms", size, ms[k]);
		parts += (k ? ", " : "") + std::string(part);
		snprintf(part, sizeof part, " (server alone %.1f ms)", floor_ms[k]);
		parts += part;
	}
	std::string ratios;
	bool ok = true;
	for (int k = 1; k < SIZES; k++) {
		if (ms[k] < 0 || ms[k - 1] < 0) {
			// Over the limit: the ratio is at least limit / smaller time.
			if (ms[k] == LATE && ms[k - 1] > 0)
				snprintf(part, sizeof part, "%dk/%dk over %.0f", MULTIPLE_SIZES[k] / 1000,
				         MULTIPLE_SIZES[k - 1] / 1000, MULTIPLE_LIMIT_MS[k] / ms[k - 1]);
			else
				snprintf(part, sizeof part, "%dk/%dk unknown", MULTIPLE_SIZES[k] / 1000,
				         MULTIPLE_SIZES[k - 1] / 1000);
			ok = false;
		} else {
			double ratio = ms[k] / ms[k - 1];
			snprintf(part, sizeof part, "%dk/%dk %.1f", MULTIPLE_SIZES[k] / 1000,
			         MULTIPLE_SIZES[k - 1] / 1000, ratio);
			ok = ok && ratio <= MULTIPLE_RATIO;
		}
		ratios += (k > 1 ? ", " : "") + std::string(part);
	}
	ok = ok && ms[SIZES - 1] <= MULTIPLE_LARGEST_MS;
	printf("6. MULTIPLE request of (STRING, property) pairs naming %d properties in turn, "
	       "to the answer of a STRING request sent behind it (median of %d, %d and %d runs, "
	       "each on a fresh tintwell): %s; ratios %s (target about 10 per tenfold, at most "
	       "%.0f, and %dk pairs within %.0f ms: %s)\n",
	       PROPERTY_POOL, MULTIPLE_RUNS[0], MULTIPLE_RUNS[1], MULTIPLE_RUNS[2], parts.c_str(),
	       ratios.c_str(), MULTIPLE_RATIO, MULTIPLE_SIZES[SIZES - 1] / 1000, MULTIPLE_LARGEST_MS,
	       verdict(ok));
	fflush(stdout);
}

// ---- MULTIPLE under a motion flood

// Floods motions over the middle of place from a process of its own, with
// a connection of its own, for FLOOD_MS, as fast as the server takes them;
// the button is held by the caller.
pid_t start_flood(const Place &p)
{
	pid_t pid = fork();
	if (pid != 0)
		return pid;
	Display *f = XOpenDisplay(display_name.c_str());
	if (!f)
		_exit(1);
	int x = p.x + p.width / 2, y = p.y + p.height / 2;
	auto start = Clock::now();
	for (int i = 0; ms_since(start) < FLOOD_MS; i++) {
		XTestFakeMotionEvent(f, DefaultScreen(f), x, i % 2 ? y : y - 1, CurrentTime);
		if (i % 256 == 0)
			XSync(f, False);  // at the server's pace, not ahead of it
	}
	XSync(f, False);
	_exit(0);
}

// One flood, with a MULTIPLE of n pairs and a STRING behind it FLOOD_LEAD_MS
// in if n > 0; returns the time from the MULTIPLE to the STRING's answer
// (LATE if none within 10 s), and once the flood is over and the editor
// has caught up, what it holds.
double flood_round(pid_t editor, const Place &p, int n, Memory *after)
{
	Window w = n ? multiple_requestor(n) : None;
	XTestFakeMotionEvent(d, DefaultScreen(d), p.x + p.width / 2, p.y + p.height / 2, CurrentTime);
	XTestFakeButtonEvent(d, 1, True, CurrentTime);
	XSync(d, False);
	pid_t flooder = start_flood(p);
	double ms = 0;
	if (n) {
		usleep(FLOOD_LEAD_MS * 1000);
		auto start = Clock::now();
		XConvertSelection(d, primary_color, multiple, pair_list, w, CurrentTime);
		ms = convert(d, primary_color, probe, nullptr, 10000) == ANSWERED ? ms_since(start) : LATE;
	}
	int status = 0;
	waitpid(flooder, &status, 0);
	XTestFakeButtonEvent(d, 1, False, CurrentTime);
	XSync(d, False);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		throw std::runtime_error("the flood's client could not connect");
	if (convert(d, primary_color, probe, nullptr, 30000) != ANSWERED)
		throw std::runtime_error("no answer after the flood");
	*after = memory_of(editor);
	if (w)
		XDestroyWindow(d, w);
	drain(d);
	return ms;
}

void flood_line()
{
	harness::Child editor = start_editor();
	Window shell = harness::find_window(d, "tintwell", "Tintwell");
	if (!shell)
		throw std::runtime_error("no tintwell window");
	Place p = place_of(d, harness::form_child(d, shell, "mixedColor"));
	Memory started = memory_of(editor.pid), flooded, answered;
	flood_round(editor.pid, p, 0, &flooded);
	double ms = flood_round(editor.pid, p, FLOOD_PAIRS, &answered);
	harness::stop(editor);
	long growth = answered.rss_kb - flooded.rss_kb;
	bool ok = ms >= 0 && ms <= FLOOD_ANSWER_MS && growth <= FLOOD_GROWTH_KB;
	char answer[64];
	if (ms < 0)
		snprintf(answer, sizeof answer, "missed (no answer in 10 s)");
	else
		snprintf(answer, sizeof answer, "%.1f ms", ms);
	printf("6. the same MULTIPLE of %dk pairs under a flood of motions with button 1 held in "
	       "mixedColor from another client (as fast as the server takes them, %.1f s; the request "
	       "%.1f s in), to the answer of the STRING request behind it: %s; tintwell's VmRSS "
	       "%ld kB after start-up, %ld kB after the flood alone, %ld kB after the flood with the "
	       "MULTIPLE (%+ld kB), VmHWM %ld, %ld and %ld kB (target: the answer within %.0f ms "
	       "and VmRSS growth within %ld kB: %s)\n",
	       FLOOD_PAIRS / 1000, FLOOD_MS / 1000.0, FLOOD_LEAD_MS / 1000.0, answer, started.rss_kb,
	       flooded.rss_kb, answered.rss_kb, growth, started.hwm_kb, flooded.hwm_kb,
	       answered.hwm_kb, FLOOD_ANSWER_MS, FLOOD_GROWTH_KB, verdict(ok));
	fflush(stdout);
}

// ---- lazy requestors

// Requests STRING LAZY_REQUESTS times from a client of its own, onto
// LAZY_WINDOWS windows with a property of the pool each, and reads every
// answer without deleting its property. Returns the time until the last
// answer, -1 if it does not come within the limit.
double lazy_requests(Display *lazy)
{
	Window windows[LAZY_WINDOWS];
	for (Window &w : windows)
		w = XCreateSimpleWindow(lazy, DefaultRootWindow(lazy), 0, 0, 1, 1, 0, 0, 0);
	XSync(lazy, False);
	auto start = Clock::now();
	int answers = 0;
	XEvent e;
	for (int i = 0; i < LAZY_REQUESTS; i++) {
		XConvertSelection(lazy, primary_color, XA_STRING, pool[i % PROPERTY_POOL],
		                  windows[i / PROPERTY_POOL], CurrentTime);
		// Reads what came in now and then, so the server need not hold it.
		while (i % 256 == 0 && XPending(lazy)) {
			XNextEvent(lazy, &e);
			answers += e.type == SelectionNotify;
		}
	}
	XFlush(lazy);
	while (answers < LAZY_REQUESTS) {
		if (ms_since(start) > LAZY_LIMIT_MS)
			return -1;
		wait_input(lazy, 100);
		while (XPending(lazy)) {
			XNextEvent(lazy, &e);
			answers += e.type == SelectionNotify;
		}
	}
	return ms_since(start);
}

std::string describe(const RoundTrips &r)
{
	char text[128];
	snprintf(text, sizeof text, "mean %.2f ms (median %.2f, worst %.1f, %zu round trips)", r.mean,
	         r.median, r.worst, r.count);
	return text;
}

void lazy_line()
{
	harness::Child editor = start_editor();
	RoundTrips fresh = round_trips();
	Memory before = memory_of(editor.pid);
	Display *lazy = XOpenDisplay(display_name.c_str());
	if (!lazy)
		throw std::runtime_error("cannot open a second connection");
	double lazy_ms = lazy_requests(lazy);
	RoundTrips after = lazy_ms < 0 ? RoundTrips{} : round_trips();
	Memory loaded = memory_of(editor.pid);
	XCloseDisplay(lazy);
	harness::stop(editor);
	drain(d);

	printf("7. STRING round trips of a well-behaved requestor, one every %.0f ms for %d s: "
	       "fresh tintwell %s",
	       ROUND_TRIP_PACE_MS, ROUND_TRIP_WINDOW_MS / 1000, describe(fresh).c_str());
	if (lazy_ms < 0)
		printf("; %d lazy requests (another client's %d windows, reply properties never "
		       "deleted) missed (over %d s)\n",
		       LAZY_REQUESTS, LAZY_WINDOWS, LAZY_LIMIT_MS / 1000);
	else if (after.count == 0)
		printf("; after %d lazy requests (another client's %d windows, reply properties never "
		       "deleted, answered in %.0f ms) missed (no answer in 10 s)\n",
		       LAZY_REQUESTS, LAZY_WINDOWS, lazy_ms);
	else
		printf("; right after %d lazy requests (another client's %d windows, reply properties "
		       "never deleted, all answered in %.0f ms) %s; ratio of the means %.2f (target "
		       "<= %.0f: %s); tintwell's VmRSS %ld kB before them, %ld kB after\n",
		       LAZY_REQUESTS, LAZY_WINDOWS, lazy_ms, describe(after).c_str(),
		       after.mean / fresh.mean, LAZY_RATIO, verdict(after.mean <= LAZY_RATIO * fresh.mean),
		       before.rss_kb, loaded.rss_kb);
	fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		fputs("usage: bench_selections DISPLAY\n", stderr);
		return 2;
	}
	display_name = argv[1];
	d = XOpenDisplay(display_name.c_str());
	if (!d) {
		fprintf(stderr, "bench_selections: cannot open display %s\n", display_name.c_str());
		return 1;
	}
	XSetErrorHandler(ignore_error);
	primary_color = XInternAtom(d, "PRIMARY_COLOR", False);
	multiple = XInternAtom(d, "MULTIPLE", False);
	atom_pair = XInternAtom(d, "ATOM_PAIR", False);
	pair_list = XInternAtom(d, "BENCH_PAIRS", False);
	probe = make_requestor(d, "BENCH_PROBE");
	intern_pool();
	try {
		multiple_line();
		flood_line();
		lazy_line();
	} catch (const std::exception &e) {
		fprintf(stderr, "bench_selections: %s\n", e.what());
		return 1;
	}
	return 0;
}
