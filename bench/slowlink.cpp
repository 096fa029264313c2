// Start-up over a slow link: the bench's own proxy (the test harness's
// link) between the client and the server holds each direction 10 ms, as
// a network 20 ms away would. tintwell and xlogo start through it by
// turns; each is timed from its spawn to the last request of its
// start-up reaching the server (the window drawn), and its round trips
// are counted by the link as it passes them on.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench.h"
#include "harness/client.h"
#include "harness/link.h"

namespace bench {

namespace {

// Bound on tintwell's median start-up over xlogo's: with xlogo at 400 ms, tintwell may take 460.
constexpr double LINK_RATIO = 1.15;
// Below 1, so tintwell has to be drawn before xlogo: by 270 ms if xlogo takes 300.
constexpr double DRAWN_RATIO = 0.9;
constexpr size_t MOST_ROUND_TRIPS = 16;
constexpr int QUIET_MS = 400;  // no request for this long: the start-up is over

// What one start through the link gave. The time to the last request and the time of the drawing
// come from different sources, the link and the DAMAGE notifies.
struct Run {
	double ms = 0;
	double drawn_ms = -1;  // by DAMAGE
	// One entry for each round trip, so its size is the count.
	std::vector<std::string> waited;
};

// Finds the mapped window of the client being started. slow_link_startup sets it before the calls
// of start_through, which polls it; it must change together with the ready function passed in.
Window (*find_shell)(Display *);

// ready tells, on the bench's own connection, that the client is up.
Run start_through(harness::Link *link, Display *d, const char *what,
                  const std::function<harness::Child()> &spawn, bool (*ready)(Display *))
{
	// The client before this one may still be closing. Its window would pass for the new one's, so
	// wait up to 5 s until ready no longer holds.
	auto gone = Clock::now();  // the last run's client
	while (ready(d) && ms_since(gone) < 5000)
		wait_input(d, 5);
	// Exactly one more client is expected after the start, which makes the last entry of the list
	// the one spawned here.
	size_t before = harness::link_clients(link).size();
	auto start = Clock::now();
	harness::Child child = spawn();
	Window shell = None;
	while (!(shell = find_shell(d)) && ms_since(start) < 20000)
		wait_input(d, 2);
	// This blocks until the drawing has been quiet for a while, which does not lengthen r.ms: that
	// is taken from the time the link noted for the last request.
	double drawn = shell ? drawn_ms(d, shell, start) : -1;
	while (!ready(d) && ms_since(start) < 20000)
		wait_input(d, 5);
	// Being ready is not the end, as requests may still follow. The start-up is over when the link
	// has then seen none for QUIET_MS.
	bool up = ready(d) && harness::link_quiet(link, QUIET_MS, 20000);
	// Copied before the child is stopped, so that nothing it sends while closing gets into the
	// figures.
	std::vector<harness::LinkClient> clients = harness::link_clients(link);
	harness::stop(child);
	if (!up || clients.size() != before + 1) {
		fprintf(stderr, "bench_editor: %s did not start through the link\n", what);
		exit(1);
	}
	const harness::LinkClient &c = clients.back();
	Run r;
	// The link notes a request when it comes in and holds it before passing it on. One noted at
	// 350 ms reaches the server at 360 with a delay of 10.
	r.ms = std::chrono::duration<double, std::milli>(c.last_request - start).count() +
	       LINK_DELAY_MS;
	r.waited = c.waited;
	r.drawn_ms = drawn;
	return r;
}

// Interned at the top of slow_link_startup, before editor_ready first reads it.
Atom primary_color;

// A window alone is not enough: the start-up time is meant to include taking the selection.
bool editor_ready(Display *d)
{
	return XGetSelectionOwner(d, primary_color) != None &&
	       harness::find_window(d, "tintwell", "Tintwell", 0) != None;
}

// No selection is looked at for xlogo, so its window is the whole test.
bool xlogo_ready(Display *d)
{
	return harness::find_window(d, "xlogo", "XLogo", 0) != None;
}

// A top-level window mapped: found with a child, which the shell has
// once it is realized.
Window mapped_shell(Display *d, const char *name, const char *cls)
{
	// The window can vanish between the two calls. That gives None like an unmapped one, and
	// start_through polls again.
	Window w = harness::find_window(d, name, cls, 0);
	XWindowAttributes a;
	if (!w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
		return None;
	return w;
}
Window editor_shell(Display *d)
{
	return mapped_shell(d, "tintwell", "Tintwell");
}
Window xlogo_shell(Display *d)
{
	return mapped_shell(d, "xlogo", "XLogo");
}

// The path names a directory that does not exist, so Xcursor finds no theme files through it.
const std::vector<std::string> NO_THEME = {
	"XCURSOR_PATH=/nonexistent/tintwell-bench-no-cursor-theme", "XCURSOR_THEME"};

std::string visual_name(Display *d)
{
	// In the order of X's visual class numbers, StaticGray being 0 and DirectColor 5, so c_class
	// is the index. Class 4 at depth 24 reads "24-bit TrueColor".
	const char *classes[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor",
	                         "TrueColor", "DirectColor"};
	Visual *v = DefaultVisual(d, DefaultScreen(d));
	return std::to_string(DefaultDepth(d, DefaultScreen(d))) + "-bit " +
	       (v->c_class >= 0 && v->c_class < 6 ? classes[v->c_class] : "?");
}

std::string listed(const std::vector<std::string> &trips)
{
	std::string text;
	for (size_t i = 0; i < trips.size(); i++)
		text += "  " + std::to_string(i + 1) + ". " + trips[i] + "\n";
	return text;
}

}  // namespace

// Needs init_damage to have succeeded on this display, as each start is timed by drawn_ms too. The
// four kinds of start take turns within a round, so a machine that slows down over time weighs on
// all of them alike.
void slow_link_startup(Display *d, harness::Link *link, int runs)
{
	primary_color = XInternAtom(d, "PRIMARY_COLOR", False);
	std::string via = harness::link_display(link);
	std::vector<double> editor_ms, xlogo_ms, scaled_ms, editor_drawn, xlogo_drawn, plain_drawn;
	std::vector<std::string> editor_trips, xlogo_trips, scaled_trips, plain_trips;
	// With runs at 5 this makes six rounds, of which five count.
	for (int i = -1; i < runs; i++) {  // run -1 warms the caches
		find_shell = editor_shell;
		Run e = start_through(link, d, "tintwell", [&] { return harness::spawn_tintwell(via); },
		                      editor_ready);
		Run e3 = start_through(link, d, "tintwell",
		                       [&] { return harness::spawn_tintwell(via, {}, NO_THEME); },
		                       editor_ready);
		Run e2 = start_through(link, d, "tintwell",
		                       [&] { return harness::spawn_tintwell(via, {"-scale", "2"}); },
		                       editor_ready);
		find_shell = xlogo_shell;
		Run x = start_through(link, d, "xlogo",
		                      [&] { return harness::spawn({"xlogo", "-display", via}); },
		                      xlogo_ready);
		if (getenv("BENCH_VERBOSE"))
			fprintf(stderr, "link run %d: tintwell %.1f ms, %zu round trips; xlogo %.1f ms, "
			        "%zu round trips\n", i, e.ms, e.waited.size(), x.ms, x.waited.size());
		if (i < 0)
			continue;
		editor_ms.push_back(e.ms);
		xlogo_ms.push_back(x.ms);
		editor_drawn.push_back(e.drawn_ms);
		xlogo_drawn.push_back(x.drawn_ms);
		plain_drawn.push_back(e3.drawn_ms);
		// The round trip lists are replaced each time, so the counts printed are those of the last
		// round, while the times are medians over all counted rounds.
		plain_trips = e3.waited;
		scaled_ms.push_back(e2.ms);
		scaled_trips = e2.waited;
		editor_trips = e.waited;
		xlogo_trips = x.waited;
	}
	if (getenv("BENCH_VERBOSE"))
		fprintf(stderr, "tintwell's round trips:\n%sxlogo's:\n%s", listed(editor_trips).c_str(),
		        listed(xlogo_trips).c_str());
	// A ratio of the two medians, not a median of each round's ratio.
	double e = median(editor_ms), x = median(xlogo_ms), ratio = e / x;
	printf("8. start-up on %s through a link that holds each direction %d ms, median of %d "
	       "interleaved runs: tintwell %.1f ms, xlogo %.1f ms (to the last request of the "
	       "start-up at the server: the window drawn, and for tintwell PRIMARY_COLOR owned); "
	       "ratio %.2f (target <= %.2f: %s); round trips, the connection's set-up included: "
	       "tintwell %zu (target <= %zu: %s), xlogo %zu; at scale 2 tintwell %.1f ms, %zu "
	       "round trips\n",
	       visual_name(d).c_str(), LINK_DELAY_MS, runs, e, x, ratio, LINK_RATIO,
	       verdict(ratio <= LINK_RATIO), editor_trips.size(), MOST_ROUND_TRIPS,
	       verdict(editor_trips.size() <= MOST_ROUND_TRIPS), xlogo_trips.size(),
	       median(scaled_ms), scaled_trips.size());
	double ed = median(editor_drawn), xd = median(xlogo_drawn);
	printf("8b. first drawn through the link (DAMAGE's NonEmpty level, re-armed after each "
	       "notify), with the environment's cursor theme: tintwell %.1f ms, xlogo %.1f ms, "
	       "ratio %.2f (target <= %.2f: %s); with no cursor theme tintwell %.1f ms, %zu round "
	       "trips in all\n",
	       ed, xd, ed / xd, DRAWN_RATIO, verdict(ed / xd <= DRAWN_RATIO), median(plain_drawn),
	       plain_trips.size());
	fflush(stdout);
}

// Takes the last client in the link's list for the owner of swatch, so no other may have connected
// through the link after it.
void fast_drag(Display *d, harness::Link *link, Window swatch)
{
	constexpr int MOTIONS = 200;
	constexpr int MOST_WAITS = 2;
	// The motion's own way through the link is included: with 10 ms for that, 10 are left for
	// tintwell to handle the last motion and send its requests.
	constexpr double MOST_MS = 20;
	harness::move_pointer(d, swatch, 80, 140);
	harness::press_button(d, 1);
	// Lets the work caused by the button press finish, so that it falls before the first snapshot
	// and not into the drag's counts.
	harness::link_quiet(link, QUIET_MS, 10000);
	harness::LinkClient before = harness::link_clients(link).back();
	int x = 0, y = 0;
	Window child;
	// XTest moves the pointer in root coordinates, so the starting point inside swatch is
	// translated once.
	XTranslateCoordinates(d, swatch, DefaultRootWindow(d), 80, 140, &x, &y, &child);
	Clock::time_point last_motion{};
	for (int i = 1; i <= MOTIONS; i++) {
		// Halving in whole numbers moves the pointer up one pixel on every second motion: i = 2
		// and 3 both give 1, and i = 200 ends 100 pixels up, at y 40 in swatch.
		XTestFakeMotionEvent(d, DefaultScreen(d), x, y - i / 2, CurrentTime);
		// Without the flush the motions would gather in Xlib's buffer and go out in one burst
		// instead of 1 ms apart.
		XFlush(d);
		last_motion = Clock::now();
		usleep(1000);
	}
	// The second snapshot waits for the answers to the last motion, and is taken before the
	// release so that the release's requests are not counted.
	harness::link_quiet(link, QUIET_MS, 10000);
	harness::LinkClient after = harness::link_clients(link).back();
	harness::release_button(d, 1);
	// Leaves the link idle for whatever is measured next.
	harness::link_quiet(link, QUIET_MS, 10000);
	// The link's counts run on for the whole connection, so the drag's share is the difference of
	// the two snapshots.
	size_t waits = after.waited.size() - before.waited.size();
	double ms = std::chrono::duration<double, std::milli>(after.last_request - last_motion).count();
	printf("11. fast drag through the link holding each direction %d ms: %d motions 1 ms apart "
	       "with button 1 held in mixedColor: tintwell sent %lu requests, waited %zu times "
	       "(target <= %d: %s); its last request reached the link %.1f ms after the last motion "
	       "was sent, the motion's own %d ms through the link included (target <= %.0f: %s)\n",
	       LINK_DELAY_MS, MOTIONS, after.requests - before.requests, waits, MOST_WAITS,
	       verdict(waits <= size_t(MOST_WAITS)), ms, LINK_DELAY_MS, MOST_MS,
	       verdict(ms <= MOST_MS));
	fflush(stdout);
}

}  // namespace bench
