// The screens of the display as they are at a pick, and the monitors of
// each. Xlib keeps the size each root had when the display was opened,
// which a RandR resize (a monitor plugged in, a virtual machine's window
// resized) leaves behind; so each pick asks the roots' geometry and
// RandR's monitors again. The requests go before the pick's grab, whose
// reply brings theirs along: a pick waits for nothing more.
#include <algorithm>
#include <cstdlib>

#include <X11/Xlib-xcb.h>
#include <xcb/randr.h>

#include "memory/memory.h"

namespace tintwell {

namespace {

constexpr int MAX_SCREENS = 16;   // a display has one or two in practice
constexpr int MAX_MONITORS = 16;  // per screen; more are taken as the screen

struct ScreenNow {
	ScreenBox whole;
	ScreenBox monitors[MAX_MONITORS];
	int monitor_count;  // 0: the screen is one monitor
	unsigned geometry, listed;  // the requests under way, 0 when taken
};
ScreenNow screens[MAX_SCREENS];
bool asked_version;  // RandR's version is asked once, with the first pick's
unsigned version_asked;
bool have_monitors;  // RandR 1.5 is there

int screen_count(Display *d)
{
	return std::min(ScreenCount(d), MAX_SCREENS);
}

// RandR's answer to the version asked, once it is in.
void take_version(xcb_connection_t *c)
{
	if (!version_asked)
		return;
	xcb_randr_query_version_reply_t *v =
		xcb_randr_query_version_reply(c, {version_asked}, nullptr);
	have_monitors = v && (v->major_version > 1 || v->minor_version >= 5);
	free(v);
	version_asked = 0;
}

void take(Display *d, int n)
{
	ScreenNow &s = screens[n];
	xcb_connection_t *c = XGetXCBConnection(d);
	if (s.geometry) {
		xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, {s.geometry}, nullptr);
		if (g)
			s.whole = ScreenBox{0, 0, g->width, g->height};
		free(g);
		s.geometry = 0;
	}
	if (s.listed) {
		s.monitor_count = 0;
		xcb_randr_get_monitors_reply_t *m = xcb_randr_get_monitors_reply(c, {s.listed}, nullptr);
		if (m) {
			for (xcb_randr_monitor_info_iterator_t i = xcb_randr_get_monitors_monitors_iterator(m);
			     i.rem && s.monitor_count < MAX_MONITORS; xcb_randr_monitor_info_next(&i)) {
				// only what lies on the screen: a monitor is a part of it
				ScreenBox b{i.data->x, i.data->y, i.data->width, i.data->height};
				int x1 = std::min(b.x + b.width, s.whole.width);
				int y1 = std::min(b.y + b.height, s.whole.height);
				b.x = std::max(b.x, 0);
				b.y = std::max(b.y, 0);
				b.width = x1 - b.x;
				b.height = y1 - b.y;
				if (b.width > 0 && b.height > 0)
					s.monitors[s.monitor_count++] = b;
			}
		}
		free(m);
		s.listed = 0;
	}
}

}  // namespace

void ask_screens(Display *d)
{
	xcb_connection_t *c = XGetXCBConnection(d);
	const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
	bool randr_there = randr && randr->present;
	if (randr_there && !asked_version) {
		version_asked = xcb_randr_query_version(c, 1, 5).sequence;
		asked_version = true;
	}
	for (int n = 0; n < screen_count(d); n++) {
		ScreenNow &s = screens[n];
		Window root = RootWindow(d, n);
		if (s.geometry || s.listed)
			take(d, n);  // an earlier pick's, never taken
		if (s.whole.width == 0)
			s.whole = ScreenBox{0, 0, DisplayWidth(d, n), DisplayHeight(d, n)};
		s.geometry = xcb_get_geometry(c, xcb_drawable_t(root)).sequence;
		// monitors where RandR may have them: a version not known yet is
		// asked just before, and a server without them answers an error
		if (randr_there && (version_asked || have_monitors))
			s.listed = xcb_randr_get_monitors(c, xcb_window_t(root), 1).sequence;
	}
}

ScreenBox screen_box(Display *d, int screen)
{
	if (screen < 0 || screen >= screen_count(d))
		return ScreenBox{0, 0, DisplayWidth(d, DefaultScreen(d)),
		                 DisplayHeight(d, DefaultScreen(d))};
	take_version(XGetXCBConnection(d));
	ScreenNow &s = screens[screen];
	if (s.geometry || s.listed)
		take(d, screen);
	if (s.whole.width == 0)
		s.whole = ScreenBox{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
	return s.whole;
}

ScreenBox monitor_at(Display *d, int screen, int x, int y)
{
	ScreenBox whole = screen_box(d, screen);
	if (screen < 0 || screen >= screen_count(d))
		return whole;
	const ScreenNow &s = screens[screen];
	// of monitors that overlap (a mirror, a monitor made over two), the
	// first that holds the point; a point on none, as in the dead area
	// below the smaller of two, is on the nearest
	int best = -1;
	long nearest = 0;
	for (int i = 0; i < s.monitor_count; i++) {
		const ScreenBox &m = s.monitors[i];
		long dx = x < m.x ? m.x - x : x >= m.x + m.width ? x - (m.x + m.width - 1) : 0;
		long dy = y < m.y ? m.y - y : y >= m.y + m.height ? y - (m.y + m.height - 1) : 0;
		long far = dx * dx + dy * dy;
		if (best < 0 || far < nearest) {
			best = i;
			nearest = far;
		}
	}
	return best < 0 ? whole : s.monitors[best];
}

int screen_of_root(Display *d, Window root)
{
	for (int n = 0; n < screen_count(d); n++)
		if (RootWindow(d, n) == root)
			return n;
	return DefaultScreen(d);
}

}  // namespace tintwell
