// The desktop's own colour picker, through the desktop portal: on a
// Wayland desktop X sees only the windows of X programs, and the portal's
// picker reads any window. The session bus runs on the toolkit's loop
// (its watches are toolkit inputs, its timeouts toolkit timeouts), so the
// editor stays responsive while the desktop picks. Every message off the
// bus is checked before it is believed: any client of the session bus may
// send the editor one.
//
// A pick: Hello once, then GetNameOwner of the portal (to know the sender
// a true answer comes from), a match rule for the Request object the
// answer will come on, and PickColor; the Request's Response carries the
// colour. No bus, no portal, an error or no reply within 2 s: the X pick,
// with one line said, and the X pick from then on.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib-xcb.h>
#include <xcb/randr.h>

#include "memory/bus_library.h"
#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

constexpr char PORTAL_NAME[] = "org.freedesktop.portal.Desktop";
constexpr char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
constexpr char SCREENSHOT[] = "org.freedesktop.portal.Screenshot";
constexpr char REQUEST[] = "org.freedesktop.portal.Request";
constexpr int CALL_TIMEOUT_MS = 2000;
constexpr char RESPONSE_RULE[] =
	"type='signal',sender='org.freedesktop.portal.Desktop',"
	"interface='org.freedesktop.portal.Request',member='Response',path='%s'";
// a desktop's picker waits for its user; one that never answers must not
// keep Ctrl+G from the editor for good
constexpr unsigned long ANSWER_BOUND_MS = 120000;
constexpr int NAME_SIZE = 256;  // a bus name or an object path of ours
constexpr int MAX_WATCHES = 4;
constexpr int MAX_TIMEOUTS = 8;
constexpr int MAX_OUTPUTS = 16;

enum Route { UNDECIDED, BY_PORTAL, BY_X };

struct Portal {
	int route;
	DBusConnection *bus;
	DBusPendingCall *call;     // Hello or PickColor, awaiting its reply
	DBusPendingCall *owner_call;  // GetNameOwner of the portal
	bool waiting;              // a pick is the portal's, until its Response
	char owner[NAME_SIZE];     // the portal's unique name: answers come from it
	char request[NAME_SIZE];   // the Request object its Response comes on
	char match[2 * NAME_SIZE];  // the match rule added for it
	unsigned tokens;           // handle_tokens made so far
	XtIntervalId bound;
	XtIntervalId later;        // a dispatch or the fall back, after the current callback
	bool falling_back;         // the pick goes to X
	bool said;                 // the line of the first fall back
};
Portal portal;

struct WatchSlot {
	DBusWatch *watch;
	XtInputId read, write;
};
WatchSlot watches[MAX_WATCHES];

struct TimeoutSlot {
	DBusTimeout *timeout;
	XtIntervalId id;
};
TimeoutSlot timeouts[MAX_TIMEOUTS];

XtAppContext app()
{
	return XtWidgetToApplicationContext(toplevel);
}

// ---- the bus on the toolkit's loop

void dispatch_all()
{
	if (portal.bus)
		while (bus::dbus_connection_dispatch(portal.bus) == DBUS_DISPATCH_DATA_REMAINS) {
		}
}

void watch_ready(XtPointer data, int *, XtInputId *id)
{
	WatchSlot &s = *static_cast<WatchSlot *>(data);
	if (s.watch)
		bus::dbus_watch_handle(s.watch, *id == s.read ? DBUS_WATCH_READABLE : DBUS_WATCH_WRITABLE);
	dispatch_all();
}

void unwatch(WatchSlot &s)
{
	if (s.read)
		XtRemoveInput(s.read);
	if (s.write)
		XtRemoveInput(s.write);
	s.read = s.write = 0;
}

void watch_inputs(WatchSlot &s)
{
	unwatch(s);
	if (!bus::dbus_watch_get_enabled(s.watch))
		return;
	int fd = bus::dbus_watch_get_unix_fd(s.watch);
	unsigned flags = bus::dbus_watch_get_flags(s.watch);
	if (flags & DBUS_WATCH_READABLE)
		s.read = XtAppAddInput(app(), fd, (XtPointer) XtInputReadMask, watch_ready, &s);
	if (flags & DBUS_WATCH_WRITABLE)
		s.write = XtAppAddInput(app(), fd, (XtPointer) XtInputWriteMask, watch_ready, &s);
}

dbus_bool_t add_watch(DBusWatch *watch, void *)
{
	for (WatchSlot &s : watches)
		if (!s.watch) {
			s.watch = watch;
			bus::dbus_watch_set_data(watch, &s, nullptr);
			watch_inputs(s);
			return TRUE;
		}
	return FALSE;
}

void remove_watch(DBusWatch *watch, void *)
{
	if (auto *s = static_cast<WatchSlot *>(bus::dbus_watch_get_data(watch))) {
		unwatch(*s);
		s->watch = nullptr;
	}
}

void toggle_watch(DBusWatch *watch, void *)
{
	if (auto *s = static_cast<WatchSlot *>(bus::dbus_watch_get_data(watch)))
		watch_inputs(*s);
}

void timeout_fired(XtPointer data, XtIntervalId *);

void arm(TimeoutSlot &s)
{
	if (s.id)
		XtRemoveTimeOut(s.id);
	s.id = 0;
	if (bus::dbus_timeout_get_enabled(s.timeout))
		s.id = XtAppAddTimeOut(app(), (unsigned long) bus::dbus_timeout_get_interval(s.timeout),
		                       timeout_fired, &s);
}

// libdbus's timeouts repeat until it removes or disables them.
void timeout_fired(XtPointer data, XtIntervalId *)
{
	TimeoutSlot &s = *static_cast<TimeoutSlot *>(data);
	s.id = 0;
	DBusTimeout *t = s.timeout;
	if (t) {
		bus::dbus_timeout_handle(t);
		if (s.timeout == t && !s.id)
			arm(s);
	}
	dispatch_all();
}

dbus_bool_t add_timeout(DBusTimeout *timeout, void *)
{
	for (TimeoutSlot &s : timeouts)
		if (!s.timeout) {
			s.timeout = timeout;
			bus::dbus_timeout_set_data(timeout, &s, nullptr);
			arm(s);
			return TRUE;
		}
	return FALSE;
}

void remove_timeout(DBusTimeout *timeout, void *)
{
	if (auto *s = static_cast<TimeoutSlot *>(bus::dbus_timeout_get_data(timeout))) {
		if (s->id)
			XtRemoveTimeOut(s->id);
		s->id = 0;
		s->timeout = nullptr;
	}
}

void toggle_timeout(DBusTimeout *timeout, void *)
{
	if (auto *s = static_cast<TimeoutSlot *>(bus::dbus_timeout_get_data(timeout)))
		arm(*s);
}

void run_later(XtPointer, XtIntervalId *);

void later()
{
	if (!portal.later)
		portal.later = XtAppAddTimeOut(app(), 0, run_later, nullptr);
}

// Messages read while a message was sent wait for the loop.
void dispatch_status(DBusConnection *, DBusDispatchStatus status, void *)
{
	if (status == DBUS_DISPATCH_DATA_REMAINS)
		later();
}

// ---- ending a pick, and falling back to X

void end_request()
{
	if (portal.bus && portal.match[0])
		bus::dbus_bus_remove_match(portal.bus, portal.match, nullptr);
	portal.match[0] = portal.request[0] = portal.owner[0] = '\0';
	for (DBusPendingCall **c : {&portal.call, &portal.owner_call})
		if (*c) {
			bus::dbus_pending_call_cancel(*c);
			bus::dbus_pending_call_unref(*c);
			*c = nullptr;
		}
	if (portal.bound)
		XtRemoveTimeOut(portal.bound);
	portal.bound = 0;
	portal.waiting = false;
}

void say_fall_back(const char *why)
{
	if (portal.said)
		return;
	portal.said = true;
	fprintf(stderr, "tintwell: the desktop's colour picker cannot be used (%s); picking with X\n",
	        why);
}

// The portal is given up for this session, and the pick it had goes to
// X; both once the bus's callback has returned.
void fall_back(const char *why)
{
	say_fall_back(why);
	end_request();
	portal.route = BY_X;
	portal.falling_back = true;
	later();
}

void close_bus()
{
	if (!portal.bus)
		return;
	bus::dbus_connection_close(portal.bus);
	bus::dbus_connection_unref(portal.bus);
	portal.bus = nullptr;
}

// Out of the bus's callbacks: a bus given up is closed, and a pick it
// had goes to X.
void run_later(XtPointer, XtIntervalId *)
{
	portal.later = 0;
	dispatch_all();
	if (portal.route == BY_X)
		close_bus();
	if (!portal.falling_back)
		return;
	portal.falling_back = false;
	pick_screen_colour(toplevel, nullptr, nullptr, nullptr);
}

// ---- what comes off the bus

// The three components of the colour, each 0..1, or false.
bool read_colour(DBusMessageIter *variant, double rgb[3])
{
	if (bus::dbus_message_iter_get_arg_type(variant) != DBUS_TYPE_STRUCT)
		return false;
	DBusMessageIter fields;
	bus::dbus_message_iter_recurse(variant, &fields);
	for (int i = 0; i < 3; i++) {
		if (bus::dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_DOUBLE)
			return false;
		bus::dbus_message_iter_get_basic(&fields, &rgb[i]);
		if (!std::isfinite(rgb[i]) || rgb[i] < 0 || rgb[i] > 1)
			return false;
		bus::dbus_message_iter_next(&fields);
	}
	return bus::dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_INVALID;
}

// Response 0 with one colour: it becomes the current colour as an X
// pick's does. 1 (cancelled) and 2 (ended otherwise) change nothing.
void take_response(DBusMessage *message)
{
	end_request();
	DBusMessageIter it, results;
	if (!bus::dbus_message_has_signature(message, "ua{sv}") || !bus::dbus_message_iter_init(message, &it))
		return;
	dbus_uint32_t code;
	bus::dbus_message_iter_get_basic(&it, &code);
	if (code != 0)
		return;
	bus::dbus_message_iter_next(&it);
	bus::dbus_message_iter_recurse(&it, &results);
	int colours = 0;
	double rgb[3] = {};
	bool sound = true;
	for (; bus::dbus_message_iter_get_arg_type(&results) == DBUS_TYPE_DICT_ENTRY;
	     bus::dbus_message_iter_next(&results)) {
		DBusMessageIter entry, variant;
		const char *key;
		bus::dbus_message_iter_recurse(&results, &entry);
		bus::dbus_message_iter_get_basic(&entry, &key);
		if (strcmp(key, "color") != 0)
			continue;
		bus::dbus_message_iter_next(&entry);
		bus::dbus_message_iter_recurse(&entry, &variant);
		colours++;
		sound = sound && read_colour(&variant, rgb);
	}
	if (colours != 1 || !sound) {
		fputs("tintwell: the desktop's colour picker answered no colour that can be read\n",
		      stderr);
		return;
	}
	unsigned short level[3];
	for (int i = 0; i < 3; i++)
		level[i] = (unsigned short) (std::lround(rgb[i] * 255) * 257);
	set_colour(RGB{level[0], level[1], level[2]});
}

bool from(DBusMessage *message, const char *sender)
{
	const char *s = bus::dbus_message_get_sender(message);
	return s && sender[0] && strcmp(s, sender) == 0;
}

DBusHandlerResult filter(DBusConnection *, DBusMessage *message, void *)
{
	if (bus::dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
		return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
	// A call under way has its error reply, which gives its pick to X; a
	// pick waiting for its answer ends with nothing changed.
	if (bus::dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
		if (!portal.call)
			end_request();
		portal.route = BY_X;
		say_fall_back("the session bus went away");
		later();
		return DBUS_HANDLER_RESULT_HANDLED;
	}
	if (!portal.waiting)
		return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
	const char *path = bus::dbus_message_get_path(message);
	if (bus::dbus_message_is_signal(message, REQUEST, "Response") && path &&
	    strcmp(path, portal.request) == 0 && from(message, portal.owner)) {
		take_response(message);
		return DBUS_HANDLER_RESULT_HANDLED;
	}
	// the portal went away before it answered
	const char *name, *old_owner, *new_owner;
	if (bus::dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
	    from(message, DBUS_SERVICE_DBUS) &&
	    bus::dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
	                          &old_owner, DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
	    strcmp(name, PORTAL_NAME) == 0 && strcmp(old_owner, portal.owner) == 0) {
		end_request();
		fputs("tintwell: the desktop's colour picker went away before it answered\n", stderr);
		return DBUS_HANDLER_RESULT_HANDLED;
	}
	return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// ---- the calls

// Sends a method call (taking the message) whose reply, within
// CALL_TIMEOUT_MS, goes to notify; *slot holds the call meanwhile.
bool call(DBusMessage *message, DBusPendingCallNotifyFunction notify, DBusPendingCall **slot)
{
	DBusPendingCall *pending = nullptr;
	bool sent = message && bus::dbus_connection_send_with_reply(portal.bus, message, &pending,
	                                                       CALL_TIMEOUT_MS) && pending;
	if (message)
		bus::dbus_message_unref(message);
	if (!sent)
		return false;
	*slot = pending;
	bus::dbus_pending_call_set_notify(pending, notify, slot, nullptr);
	return true;
}

// The reply of a call, taken off it and its slot; null if the call is no
// longer the slot's.
DBusMessage *reply_of(DBusPendingCall *pending, void *slot)
{
	auto **held = static_cast<DBusPendingCall **>(slot);
	if (pending != *held)
		return nullptr;
	DBusMessage *reply = bus::dbus_pending_call_steal_reply(pending);
	bus::dbus_pending_call_unref(pending);
	*held = nullptr;
	return reply;
}

// The one string or object path (type) of a reply; null, the pick given
// to X, for an error reply or a reply of any other signature.
const char *reply_text(DBusMessage *reply, int type)
{
	if (!reply) {
		fall_back("no reply");
		return nullptr;
	}
	if (bus::dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
		const char *name = bus::dbus_message_get_error_name(reply);
		fall_back(name && strcmp(name, DBUS_ERROR_NO_REPLY) == 0 ? "no reply within 2 s"
		          : name                                          ? name
		                                                          : "an error");
		return nullptr;
	}
	const char signature[] = {char(type), '\0'};
	const char *text = nullptr;
	if (!bus::dbus_message_has_signature(reply, signature) ||
	    !bus::dbus_message_get_args(reply, nullptr, type, &text, DBUS_TYPE_INVALID) || !text) {
		fall_back("a reply of the wrong type");
		return nullptr;
	}
	return text;
}

// The bus answers GetNameOwner before the portal has seen PickColor, so
// the owner is known before any answer of the portal's. No owner:
// PickColor's own error says so.
void owner_replied(DBusPendingCall *pending, void *slot)
{
	DBusMessage *reply = reply_of(pending, slot);
	const char *name;
	if (reply && bus::dbus_message_has_signature(reply, "s") &&
	    bus::dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
	    name[0] == ':' && strlen(name) < sizeof portal.owner && portal.waiting)
		strcpy(portal.owner, name);
	if (reply)
		bus::dbus_message_unref(reply);
}

void answer_bound(XtPointer, XtIntervalId *)
{
	portal.bound = 0;
	if (!portal.waiting)
		return;
	// the desktop is asked to close its picker
	if (portal.bus && portal.request[0] && portal.owner[0])
		if (DBusMessage *m = bus::dbus_message_new_method_call(portal.owner, portal.request, REQUEST,
		                                                  "Close")) {
			bus::dbus_message_set_no_reply(m, TRUE);
			bus::dbus_connection_send(portal.bus, m, nullptr);
			bus::dbus_message_unref(m);
		}
	end_request();
	fputs("tintwell: the desktop's colour picker did not answer\n", stderr);
}

void pick_replied(DBusPendingCall *pending, void *slot)
{
	DBusMessage *reply = reply_of(pending, slot);
	if (!portal.waiting) {
		if (reply)
			bus::dbus_message_unref(reply);
		return;
	}
	if (const char *handle = reply_text(reply, DBUS_TYPE_OBJECT_PATH)) {
		// Portals older than the handle_token answer on a path of their own.
		if (strcmp(handle, portal.request) != 0) {
			char rule[sizeof portal.match];
			if (snprintf(rule, sizeof rule,
			             RESPONSE_RULE, handle) < (int) sizeof rule) {
				bus::dbus_bus_remove_match(portal.bus, portal.match, nullptr);
				strcpy(portal.match, rule);
				strcpy(portal.request, handle);
				bus::dbus_bus_add_match(portal.bus, portal.match, nullptr);
			} else {
				fall_back("a reply of the wrong type");
			}
		}
		if (portal.waiting)
			portal.bound = XtAppAddTimeOut(app(), ANSWER_BOUND_MS, answer_bound, nullptr);
	}
	if (reply)
		bus::dbus_message_unref(reply);
}

// The match rule goes before the call, so that no Response is missed;
// the path is the one the portal makes of our unique name and the token.
void ask_portal()
{
	portal.waiting = true;
	portal.tokens++;
	char token[32];
	snprintf(token, sizeof token, "tintwell%u", portal.tokens);
	const char *unique = bus::dbus_bus_get_unique_name(portal.bus);
	int n = snprintf(portal.request, sizeof portal.request, "%s/request/", PORTAL_PATH);
	for (const char *c = unique + 1; *c && n < NAME_SIZE - 1; c++)
		portal.request[n++] = *c == '.' ? '_' : *c;
	portal.request[n] = '\0';
	if (n + strlen(token) + 2 > sizeof portal.request) {
		fall_back("a unique name too long");
		return;
	}
	strcat(portal.request, "/");
	strcat(portal.request, token);
	snprintf(portal.match, sizeof portal.match, RESPONSE_RULE, portal.request);
	bus::dbus_bus_add_match(portal.bus, portal.match, nullptr);
	DBusMessage *owner = bus::dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
	                                                  DBUS_INTERFACE_DBUS, "GetNameOwner");
	const char *portal_name = PORTAL_NAME;
	if (owner && !bus::dbus_message_append_args(owner, DBUS_TYPE_STRING, &portal_name,
	                                       DBUS_TYPE_INVALID)) {
		bus::dbus_message_unref(owner);
		owner = nullptr;
	}
	if (!call(owner, owner_replied, &portal.owner_call)) {
		fall_back("the call cannot be sent");
		return;
	}
	char parent[40];
	snprintf(parent, sizeof parent, "x11:%lx", (unsigned long) XtWindow(toplevel));
	DBusMessage *m = bus::dbus_message_new_method_call(PORTAL_NAME, PORTAL_PATH, SCREENSHOT,
	                                              "PickColor");
	const char *parent_text = parent, *token_key = "handle_token", *token_text = token;
	DBusMessageIter it, options, entry, value;
	bool built = m;
	if (built) {
		bus::dbus_message_iter_init_append(m, &it);
		built = bus::dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &parent_text) &&
		        bus::dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &options) &&
		        bus::dbus_message_iter_open_container(&options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
		        bus::dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &token_key) &&
		        bus::dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value) &&
		        bus::dbus_message_iter_append_basic(&value, DBUS_TYPE_STRING, &token_text) &&
		        bus::dbus_message_iter_close_container(&entry, &value) &&
		        bus::dbus_message_iter_close_container(&options, &entry) &&
		        bus::dbus_message_iter_close_container(&it, &options);
	}
	if (!built && m) {
		bus::dbus_message_unref(m);
		m = nullptr;
	}
	if (!call(m, pick_replied, &portal.call))
		fall_back("the call cannot be sent");
}

void hello_replied(DBusPendingCall *pending, void *slot)
{
	DBusMessage *reply = reply_of(pending, slot);
	if (const char *name = reply_text(reply, DBUS_TYPE_STRING)) {
		if (name[0] != ':' || strlen(name) >= NAME_SIZE) {
			fall_back("a reply of the wrong type");
		} else {
			bus::dbus_bus_set_unique_name(portal.bus, name);
			ask_portal();
		}
	}
	if (reply)
		bus::dbus_message_unref(reply);
}

// ---- where the session bus is, and whether to use the portal

// DBUS_SESSION_BUS_ADDRESS, else the bus of the user's session in
// XDG_RUNTIME_DIR, as the desktop's own clients find it. Never started
// on demand: an editor with no bus picks with X.
bool session_address(char *out, size_t size)
{
	const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address && address[0])
		return snprintf(out, size, "%s", address) < (int) size;
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	if (!runtime || !runtime[0])
		return false;
	char path[NAME_SIZE];
	struct stat st;
	if (snprintf(path, sizeof path, "%s/bus", runtime) >= (int) sizeof path ||
	    stat(path, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid())
		return false;
	char *escaped = bus::dbus_address_escape_value(path);
	bool fits = escaped && snprintf(out, size, "unix:path=%s", escaped) < (int) size;
	bus::dbus_free(escaped);
	return fits;
}

bool connect_bus()
{
	char address[1024];
	if (!load_bus_library()) {
		say_fall_back("the session bus's library cannot be loaded");
		return false;
	}
	if (!session_address(address, sizeof address)) {
		say_fall_back("no session bus");
		return false;
	}
	DBusError error;
	bus::dbus_error_init(&error);
	portal.bus = bus::dbus_connection_open_private(address, &error);
	bus::dbus_error_free(&error);
	if (!portal.bus) {
		say_fall_back("the session bus cannot be reached");
		return false;
	}
	bus::dbus_connection_set_exit_on_disconnect(portal.bus, FALSE);
	if (!bus::dbus_connection_set_watch_functions(portal.bus, add_watch, remove_watch, toggle_watch,
	                                         nullptr, nullptr) ||
	    !bus::dbus_connection_set_timeout_functions(portal.bus, add_timeout, remove_timeout,
	                                           toggle_timeout, nullptr, nullptr) ||
	    !bus::dbus_connection_add_filter(portal.bus, filter, nullptr, nullptr)) {
		close_bus();
		say_fall_back("the session bus cannot be watched");
		return false;
	}
	bus::dbus_connection_set_dispatch_status_function(portal.bus, dispatch_status, nullptr, nullptr);
	// once connected: the portal leaving while it picks ends the pick
	bus::dbus_bus_add_match(portal.bus,
	                   "type='signal',sender='org.freedesktop.DBus',"
	                   "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
	                   "arg0='org.freedesktop.portal.Desktop'",
	                   nullptr);
	return true;
}

// Xwayland has the XWAYLAND extension from 23.1 on; before it, its RandR
// outputs are named XWAYLAND0, XWAYLAND1, ...
bool on_xwayland(Display *d)
{
	xcb_connection_t *c = XGetXCBConnection(d);
	xcb_prefetch_extension_data(c, &xcb_randr_id);
	static const char name[] = "XWAYLAND";
	xcb_query_extension_cookie_t xwayland = xcb_query_extension(c, sizeof name - 1, name);
	xcb_query_extension_reply_t *ext = xcb_query_extension_reply(c, xwayland, nullptr);
	bool present = ext && ext->present;
	free(ext);
	const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
	if (present || !randr || !randr->present)
		return present;
	xcb_randr_query_version_cookie_t version = xcb_randr_query_version(c, 1, 3);
	xcb_randr_get_screen_resources_current_cookie_t resources =
		xcb_randr_get_screen_resources_current(c, DefaultRootWindow(d));
	free(xcb_randr_query_version_reply(c, version, nullptr));
	xcb_randr_get_screen_resources_current_reply_t *r =
		xcb_randr_get_screen_resources_current_reply(c, resources, nullptr);
	if (!r)
		return false;
	int n = xcb_randr_get_screen_resources_current_outputs_length(r);
	n = n < MAX_OUTPUTS ? n : MAX_OUTPUTS;
	const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(r);
	xcb_randr_get_output_info_cookie_t info[MAX_OUTPUTS];
	for (int i = 0; i < n; i++)
		info[i] = xcb_randr_get_output_info(c, outputs[i], r->config_timestamp);
	for (int i = 0; i < n; i++) {
		xcb_randr_get_output_info_reply_t *o = xcb_randr_get_output_info_reply(c, info[i], nullptr);
		if (o && xcb_randr_get_output_info_name_length(o) > 8 &&
		    memcmp(xcb_randr_get_output_info_name(o), name, 8) == 0)
			present = true;
		free(o);
	}
	free(r);
	return present;
}

int decide_route()
{
	const char *with = app_resources.pick_with ? app_resources.pick_with : "auto";
	if (strcasecmp(with, "x") == 0)
		return BY_X;
	if (strcasecmp(with, "portal") == 0)
		return BY_PORTAL;
	if (strcasecmp(with, "auto") != 0)
		fputs("tintwell: pickWith is none of auto, portal and x; auto is used\n", stderr);
	return on_xwayland(display) ? BY_PORTAL : BY_X;
}

}  // namespace

bool portal_pick()
{
	if (portal.route == UNDECIDED)
		portal.route = decide_route();
	if (portal.route == BY_X)
		return false;
	if (portal.waiting || portal.falling_back)
		return true;  // one pick at a time
	if (!portal.bus) {
		if (!connect_bus()) {
			portal.route = BY_X;
			return false;
		}
		portal.waiting = true;
		if (!call(bus::dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
		                                       DBUS_INTERFACE_DBUS, "Hello"),
		          hello_replied, &portal.call)) {
			portal.waiting = false;
			close_bus();
			portal.route = BY_X;
			say_fall_back("the session bus cannot be reached");
			return false;
		}
		return true;
	}
	ask_portal();
	return true;
}

}  // namespace tintwell
