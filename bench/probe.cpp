/*
 * Measuring helpers the benchmark programs share: selection requests, waits for windows and
 * drawing, and process figures from /proc. The waits for X events check Xlib's queue, then sleep
 * in wait_input until the connection has input or a short time is up, and give up at a deadline.
 * init_damage has to succeed before drawn_ms is used, since it stores the event base by which
 * drawn_ms knows its notifies.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <unistd.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "bench.h"

namespace bench {

double ms_since(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char *verdict(bool ok)
{
	return ok ? "ok" : "missed";
}

// Xlib's default handler ends the process. With this one installed, a request on a vanished window
// merely fails and the caller sees a zero return.
int ignore_error(Display *, XErrorEvent *)
{
	return 0;
}

// Sorts its own copy, so the caller's order stays. An even count takes the mean of the middle two:
// 1, 2, 4, 10 gives 3.
double median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Requestor make_requestor(Display *d, const char *property)
{
	Requestor r;
	r.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	r.property = XInternAtom(d, property, False);
	return r;
}

void wait_input(Display *d, int ms)
{
	// Events Xlib has already read no longer show on the socket, so poll alone could sleep with
	// one waiting. XPending also flushes the requests still buffered.
	if (XPending(d))
		return;
	pollfd p{ConnectionNumber(d), POLLIN, 0};
	poll(&p, 1, ms);
}

Answer convert(Display *d, Atom selection, const Requestor &r, std::string *text, int timeout_ms,
               const std::function<void()> &pump)
{
	XConvertSelection(d, selection, XA_STRING, r.property, r.window, CurrentTime);
	XFlush(d);
	auto start = Clock::now();
	XEvent e;
	while (!XCheckTypedWindowEvent(d, r.window, SelectionNotify, &e)) {
		if (ms_since(start) > timeout_ms)
			return TIMED_OUT;
		// A pump has work of its own to keep going, so the sleep between its calls is 1 ms instead
		// of 100.
		if (pump) {
			pump();
			wait_input(d, 1);
		} else {
			wait_input(d, 100);
		}
	}
	if (e.xselection.property == None)
		return REFUSED;
	// Deleting the property ends the transfer: an owner with a done
	// procedure keeps each request until the requestor does so.
	if (!text) {
		XDeleteProperty(d, r.window, r.property);
		XFlush(d);
	} else {
		Atom type;
		int format;
		unsigned long count, after;
		unsigned char *data = nullptr;
		// The length counts 32-bit units, so this reads up to 4096 bytes. True deletes the
		// property in the same request once nothing is left after them.
		XGetWindowProperty(d, r.window, r.property, 0, 1024, True, AnyPropertyType, &type,
		                   &format, &count, &after, &data);
		text->assign(data ? reinterpret_cast<char *>(data) : "", data ? count : 0);
		if (data)
			XFree(data);
	}
	return ANSWERED;
}

// The caller must have selected SubstructureNotifyMask on the root, or no MapNotify arrives and
// this returns None at the timeout.
Window wait_map(Display *d, int timeout_ms)
{
	auto start = Clock::now();
	Window root = DefaultRootWindow(d);
	XEvent e;
	while (ms_since(start) < timeout_ms) {
		while (XCheckTypedWindowEvent(d, root, MapNotify, &e))
			if (e.xmap.event == root)
				return e.xmap.window;
		wait_input(d, 100);
	}
	return None;
}

// Drawn means that some pixel differs from the top left one, so a window of one plain colour never
// counts. A failed XGetImage is tried again until the timeout.
bool drawn(Display *d, Window w, int timeout_ms)
{
	auto start = Clock::now();
	while (ms_since(start) < timeout_ms) {
		XWindowAttributes a{};
		if (!XGetWindowAttributes(d, w, &a))
			return false;
		XImage *image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
		                          ZPixmap);
		bool differs = false;
		if (image) {
			unsigned long corner = XGetPixel(image, 0, 0);
			for (int y = 0; y < a.height && !differs; y++)
				for (int x = 0; x < a.width && !differs; x++)
					differs = XGetPixel(image, x, y) != corner;
			XDestroyImage(image);
		}
		if (differs)
			return true;
		usleep(50);
	}
	return false;
}

namespace {
// First event number of the extension, given out by the server at run time.
int damage_event;
}

bool init_damage(Display *d)
{
	int error;
	return XDamageQueryExtension(d, &damage_event, &error);
}

namespace {

// Damage of one window is its own drawing alone, not its children's: a
// Damage for every window of the tree.
void watch_tree(Display *d, Window w, std::vector<Damage> *damages)
{
	damages->push_back(XDamageCreate(d, w, XDamageReportNonEmpty));
	Window root, parent, *children = nullptr;
	unsigned n = 0;
	if (!XQueryTree(d, w, &root, &parent, &children, &n))
		return;
	for (unsigned i = 0; i < n; i++)
		watch_tree(d, children[i], damages);
	if (children)
		XFree(children);
}

}  // namespace

// Returns when the last damage was seen, not when the quiet was noticed: damage at 120 and 180 ms
// with quiet_ms 50 ends the loop near 230 and returns 180. Without damage the result is -1. The
// timeout counts from this call, not from start.
double drawn_ms(Display *d, Window shell, Clock::time_point start, int quiet_ms, int timeout_ms)
{
	std::vector<Damage> damages;
	watch_tree(d, shell, &damages);
	XFlush(d);
	double last = -1;
	auto began = Clock::now();
	for (;;) {
		XEvent e;
		bool got = false;
		while (XCheckTypedEvent(d, damage_event + XDamageNotify, &e)) {
			Damage damage = reinterpret_cast<XDamageNotifyEvent &>(e).damage;
			// Notifies of Damages destroyed by an earlier call can still be queued.
			if (std::find(damages.begin(), damages.end(), damage) == damages.end())
				continue;
			got = true;
			XDamageSubtract(d, damage, None, None);  // re-armed
		}
		if (got) {
			last = ms_since(start);
			XFlush(d);
		}
		double now = ms_since(start);
		if ((last >= 0 && now - last >= quiet_ms) || ms_since(began) > timeout_ms)
			break;
		wait_input(d, 2);
	}
	for (Damage damage : damages)
		XDamageDestroy(d, damage);
	XSync(d, False);
	return last;
}

void drain(Display *d)
{
	// Brings in the events of all requests sent so far, so that they are thrown away too.
	XSync(d, False);
	XEvent e;
	while (XPending(d))
		XNextEvent(d, &e);
}

Memory memory_of(pid_t pid)
{
	Memory m;
	char path[64];
	snprintf(path, sizeof path, "/proc/%d/status", (int) pid);
	FILE *f = fopen(path, "r");
	if (!f)
		return m;
	char line[256];
	while (fgets(line, sizeof line, f)) {
		if (strncmp(line, "VmHWM:", 6) == 0)
			m.hwm_kb = atol(line + 6);
		else if (strncmp(line, "VmRSS:", 6) == 0)
			m.rss_kb = atol(line + 6);
	}
	fclose(f);
	return m;
}

// The first field is CPU time in nanoseconds: 2500000 gives 2.5 ms. -1 means the process has no
// such file.
double cpu_ms_of(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof path, "/proc/%d/schedstat", (int) pid);
	FILE *f = fopen(path, "r");
	if (!f)
		return -1;
	unsigned long long ns = 0;
	if (fscanf(f, "%llu", &ns) != 1)
		ns = 0;
	fclose(f);
	return double(ns) / 1e6;
}

Place place_of(Display *d, Window w)
{
	XWindowAttributes a{};
	XGetWindowAttributes(d, w, &a);
	int x = 0, y = 0;
	Window child;
	// The attributes give a position relative to the parent, which may be a window manager's
	// frame, so the root position is asked for separately.
	XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
	return {x, y, a.width, a.height};
}

}  // namespace bench
