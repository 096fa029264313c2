// Start-up over a slow link: the bench's own proxy (the test harness's
// link) between the client and the server holds each direction 10 ms, as
// a network 20 ms away would. tintwell and xlogo start through it by
// turns; each is timed from its spawn to the last request of its
// start-up reaching the server (the window drawn), and its round trips
// are counted by the link as it passes them on.
#include <X11/Xlib.h>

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

constexpr double LINK_RATIO = 1.15;
constexpr size_t MOST_ROUND_TRIPS = 16;
constexpr int QUIET_MS = 400;  // no request for this long: the start-up is over

struct Run {
	double ms = 0;
	std::vector<std::string> waited;
};

// ready tells, on the bench's own connection, that the client is up.
Run start_through(harness::Link *link, Display *d, const char *what,
                  const std::function<harness::Child()> &spawn, bool (*ready)(Display *))
{
	auto gone = Clock::now();  // the last run's client
	while (ready(d) && ms_since(gone) < 5000)
		wait_input(d, 5);
	size_t before = harness::link_clients(link).size();
	auto start = Clock::now();
	harness::Child child = spawn();
	while (!ready(d) && ms_since(start) < 20000)
		wait_input(d, 5);
	bool up = ready(d) && harness::link_quiet(link, QUIET_MS, 20000);
	std::vector<harness::LinkClient> clients = harness::link_clients(link);
	harness::stop(child);
	if (!up || clients.size() != before + 1) {
		fprintf(stderr, "bench_editor: %s did not start through the link\n", what);
		exit(1);
	}
	const harness::LinkClient &c = clients.back();
	Run r;
	r.ms = std::chrono::duration<double, std::milli>(c.last_request - start).count() +
	       LINK_DELAY_MS;
	r.waited = c.waited;
	return r;
}

Atom primary_color;

bool editor_ready(Display *d)
{
	return XGetSelectionOwner(d, primary_color) != None &&
	       harness::find_window(d, "tintwell", "Tintwell", 0) != None;
}

bool xlogo_ready(Display *d)
{
	return harness::find_window(d, "xlogo", "XLogo", 0) != None;
}

std::string visual_name(Display *d)
{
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

void slow_link_startup(Display *d, harness::Link *link, int runs)
{
	primary_color = XInternAtom(d, "PRIMARY_COLOR", False);
	std::string via = harness::link_display(link);
	std::vector<double> editor_ms, xlogo_ms, scaled_ms;
	std::vector<std::string> editor_trips, xlogo_trips, scaled_trips;
	for (int i = -1; i < runs; i++) {  // run -1 warms the caches
		Run e = start_through(link, d, "tintwell", [&] { return harness::spawn_tintwell(via); },
		                      editor_ready);
		Run e2 = start_through(link, d, "tintwell",
		                       [&] { return harness::spawn_tintwell(via, {"-scale", "2"}); },
		                       editor_ready);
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
		scaled_ms.push_back(e2.ms);
		scaled_trips = e2.waited;
		editor_trips = e.waited;
		xlogo_trips = x.waited;
	}
	if (getenv("BENCH_VERBOSE"))
		fprintf(stderr, "tintwell's round trips:\n%sxlogo's:\n%s", listed(editor_trips).c_str(),
		        listed(xlogo_trips).c_str());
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
	fflush(stdout);
}

}  // namespace bench
