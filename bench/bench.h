// The benchmark's own probes of the X server: timing, barriers through a
// selection, window maps, memory of a process, and the requests a client
// sends as the RECORD extension sees them.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace harness {
struct Link;
}

namespace bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);
double median(std::vector<double> values);

// What a figure's line says of its target.
const char *verdict(bool ok);

// An error handler for probes of windows and properties that may go.
int ignore_error(Display *, XErrorEvent *);

// ---- probe.cpp

// A window of this client that selection answers are written to.
struct Requestor {
	Window window = None;
	Atom property = None;
};
Requestor make_requestor(Display *d, const char *property);

enum Answer { ANSWERED, REFUSED, TIMED_OUT };

// Converts selection to STRING into r and waits for the SelectionNotify.
// The owner handles its events in order, so an answer means that it has
// handled everything sent to it before the request. pump runs while
// waiting; text receives the value.
Answer convert(Display *d, Atom selection, const Requestor &r, std::string *text = nullptr,
               int timeout_ms = 30000, const std::function<void()> &pump = {});

// The next top-level window mapped; root must have SubstructureNotify
// selected by d. None if none within timeout_ms.
Window wait_map(Display *d, int timeout_ms = 10000);

// A client's first frame: waits until a pixel of w differs from its
// corner, read back with GetImage. False if not within timeout_ms.
bool drawn(Display *d, Window w, int timeout_ms = 10000);

// Returns when d has events queued or input comes in, or after ms.
void wait_input(Display *d, int ms);

// When a client's window is drawn, as DAMAGE tells it: from start to the
// last drawing into shell (its inferiors included) before quiet_ms with
// none. The level is NonEmpty, re-armed by a subtract after each notify,
// so the server sends one event per burst of drawing and the watcher
// reads no rectangles (a watcher that did would measure itself). Negative
// if nothing was drawn within timeout_ms. init_damage first, once.
bool init_damage(Display *d);
double drawn_ms(Display *d, Window shell, Clock::time_point start, int quiet_ms = 150,
                int timeout_ms = 10000);

// Reads and drops every event that has come in so far.
void drain(Display *d);

// kB figures from /proc/PID/status; -1 when unreadable.
struct Memory {
	long hwm_kb = -1;  // VmHWM, the peak resident set
	long rss_kb = -1;  // VmRSS
};
Memory memory_of(pid_t pid);

// The time the process has run on a CPU so far (/proc/PID/schedstat).
double cpu_ms_of(pid_t pid);

// The position and size of a window's inside, in root coordinates.
struct Place {
	int x, y, width, height;
};
Place place_of(Display *d, Window w);

// ---- record.cpp

// What a recorded client sent (a request) or was sent (a reply or error).
struct Packet {
	bool from_client;
	unsigned long seq;  // of a request
	std::vector<unsigned char> bytes;
};

struct Recording {
	Display *control = nullptr;
	Display *data = nullptr;
	unsigned long context = 0;
	bool ended = false;
	std::vector<Packet> packets;
};

// Records the core and extension requests of the client that owns the
// resource client, and the replies and errors sent to it.
bool start_recording(Recording &r, const char *display_name, XID client);
void pump_recording(Recording &r);
void stop_recording(Recording &r);

// What one step cost: requests by kind ("StoreColors[4]" gives the number
// of entries), the round trips (replies) named by their request, errors.
struct StepCost {
	std::map<std::string, int> requests;
	std::map<std::string, int> replies;
	int errors = 0;
};

// Splits a recording into steps. Each step ends with a conversion for
// boundary; the barrier's own property writes and SelectionNotify events
// (to either window) are left out. What comes before the first boundary
// is dropped.
std::vector<StepCost> split_steps(Display *d, const Recording &r, Window settle, Window boundary);

// ---- truecolor.cpp

// True when the default visual's colours are fixed (TrueColor, StaticColor,
// StaticGray): the editor then draws its colours instead of storing them.
bool static_visual(Display *d);

// Medians over runs start-ups of gcolor3, each from a fresh home, to its
// window mapped and drawn (its first frame read back with GetImage), and
// its VmHWM then. runs is 0 if it did not start.
struct PickerFigures {
	double ms = 0, mapped_ms = 0, hwm_kb = 0;
	int runs = 0;
};
PickerFigures gcolor3_startup(Display *d, const std::string &display_name, int runs);

// ---- slowlink.cpp

constexpr int LINK_DELAY_MS = 10;  // each direction: a network 20 ms away

// The start-up line: tintwell and xlogo by turns through link, a harness
// link to d's server holding each direction LINK_DELAY_MS.
void slow_link_startup(Display *d, harness::Link *link, int runs);

// The fast-drag line: through link, 200 motions of a held button over
// swatch, 1 ms apart: the editor's requests, its waits, and the time from
// the last motion to its last request reaching the link.
void fast_drag(Display *d, harness::Link *link, Window swatch);

}  // namespace bench
