// Ctrl+G under Xwayland asks the desktop portal's colour picker, here a
// portal of the test's own on a private session bus: its colour becomes
// the current colour, a cancel changes nothing, the editor stays usable
// while the desktop picks, and nothing a peer of the bus sends can fool
// it. No bus, no portal, an error or no reply give the X pick with its
// loupe, with one line said. On a plain X server the pick stays X's.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/keysym.h>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "harness/client.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

constexpr char PORTAL_NAME[] = "org.freedesktop.portal.Desktop";
constexpr char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
constexpr char SCREENSHOT[] = "org.freedesktop.portal.Screenshot";
constexpr char REQUEST[] = "org.freedesktop.portal.Request";
constexpr char FALLS_BACK[] = "tintwell: the desktop's colour picker cannot be used (";
constexpr char NO_COLOUR[] =
	"tintwell: the desktop's colour picker answered no colour that can be read\n";

bool have(const char *command)
{
	return system((std::string("command -v ") + command + " >/dev/null").c_str()) == 0;
}

size_t count(const std::string &text, const std::string &part)
{
	size_t n = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		n++;
	return n;
}

// A session bus of the test's own: dbus-daemon on a socket in a private
// folder, with a configuration that lets its clients do anything.
struct PrivateBus {
	std::string dir, address;
	pid_t pid = -1;

	void start()
	{
		char folder[] = "/tmp/tintwell-bus-XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		dir = folder;
		std::ofstream(dir + "/bus.conf")
			<< "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
			   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
			   "<busconfig><type>session</type><listen>unix:path="
			<< dir
			<< "/bus</listen><auth>EXTERNAL</auth>"
			   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
			   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
		int fds[2];
		ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
		// what it says of itself (a limit root in a container cannot raise) is noise
		int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
		pid = fork_exec({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork",
		                 "--print-address=" + std::to_string(fds[1])},
		                child_environment(), -1, devnull, fds[1]);
		close(fds[1]);
		close(devnull);
		std::string text;
		char buffer[256];
		pollfd p{fds[0], POLLIN, 0};
		while (text.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
			ssize_t n = read(fds[0], buffer, sizeof buffer);
			if (n <= 0)
				break;
			text.append(buffer, size_t(n));
		}
		close(fds[0]);
		ASSERT_NE(text.find('\n'), std::string::npos) << "dbus-daemon did not start";
		address = text.substr(0, text.find('\n'));
	}
	void stop()
	{
		stop_xserver(pid);  // SIGTERM, then SIGKILL, and reaped
		pid = -1;
		if (!dir.empty())
			std::filesystem::remove_all(dir);
	}
};

DBusConnection *connect_to(const std::string &address)
{
	DBusError error;
	dbus_error_init(&error);
	DBusConnection *c = dbus_connection_open_private(address.c_str(), &error);
	if (c && !dbus_bus_register(c, &error)) {
		dbus_connection_close(c);
		dbus_connection_unref(c);
		c = nullptr;
	}
	dbus_error_free(&error);
	return c;
}

void disconnect(DBusConnection *c)
{
	if (!c)
		return;
	dbus_connection_close(c);
	dbus_connection_unref(c);
}

// The Response's results, built by the case: the colour as three values of
// a signature of the case's choosing, or anything else in their place.
using Results = std::function<void(DBusMessageIter *results)>;

void entry(DBusMessageIter *results, const char *key, const char *signature,
           const std::function<void(DBusMessageIter *value)> &fill)
{
	DBusMessageIter e, v;
	dbus_message_iter_open_container(results, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
	dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &key);
	dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, signature, &v);
	fill(&v);
	dbus_message_iter_close_container(&e, &v);
	dbus_message_iter_close_container(results, &e);
}

// "color" as a struct of doubles (three for a true answer)
Results colour(std::vector<double> rgb, int entries = 1)
{
	return [=](DBusMessageIter *results) {
		std::string signature = "(" + std::string(rgb.size(), 'd') + ")";
		for (int i = 0; i < entries; i++)
			entry(results, "color", signature.c_str(), [&](DBusMessageIter *v) {
				DBusMessageIter s;
				dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &s);
				for (double d : rgb)
					dbus_message_iter_append_basic(&s, DBUS_TYPE_DOUBLE, &d);
				dbus_message_iter_close_container(v, &s);
			});
	};
}

// A Response on path, from c: code of the type type_code with results,
// and extra appended after them when given.
DBusMessage *response(const std::string &path, int type_code, unsigned code,
                      const Results &results, bool extra = false)
{
	DBusMessage *m = dbus_message_new_signal(path.c_str(), REQUEST, "Response");
	DBusMessageIter it, array;
	dbus_message_iter_init_append(m, &it);
	dbus_message_iter_append_basic(&it, type_code, &code);
	dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &array);
	if (results)
		results(&array);
	dbus_message_iter_close_container(&it, &array);
	if (extra) {
		const char *more = "more";
		dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &more);
	}
	return m;
}

void send(DBusConnection *c, DBusMessage *m)
{
	dbus_connection_send(c, m, nullptr);
	dbus_connection_flush(c);
	dbus_message_unref(m);
}

// Tells of every connection that joins the bus after it, however soon it
// leaves again.
struct BusWatch {
	DBusConnection *c = nullptr;
	bool seen = false;

	bool start(const std::string &address)
	{
		c = connect_to(address);
		if (!c)
			return false;
		DBusError error;
		dbus_error_init(&error);
		dbus_bus_add_match(c, "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'",
		                   &error);
		bool added = !dbus_error_is_set(&error);
		dbus_error_free(&error);
		return added;
	}
	bool joined()
	{
		dbus_connection_read_write(c, 0);
		while (DBusMessage *m = dbus_connection_pop_message(c)) {
			const char *name, *old_owner, *new_owner;
			if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
			    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
			                          &old_owner, DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
			    name[0] == ':' && !old_owner[0] && new_owner[0])
				seen = true;
			dbus_message_unref(m);
		}
		return seen;
	}
	void stop()
	{
		disconnect(c);
		c = nullptr;
	}
};

// What the portal of the test does with a PickColor call.
enum class Does {
	Answer,   // replies with the Request and sends its Response at once
	Hold,     // replies with the Request; the test sends the Response
	Refuse,   // an error reply
	Ignore,   // no reply at all
	Mistype,  // a reply of the wrong signature
};

// A fake org.freedesktop.portal.Desktop with the Screenshot interface, on
// a thread of its own with its own connection to the private bus.
struct FakePortal {
	DBusConnection *c = nullptr;
	std::thread thread;
	std::atomic<bool> stopping{false};
	std::mutex m;
	std::condition_variable changed;
	std::deque<std::function<void(DBusConnection *)>> tasks;
	// the next call's lot
	Does does = Does::Answer;
	unsigned code = 0;
	int code_type = DBUS_TYPE_UINT32;
	Results results;
	bool extra = false;
	// what the calls were
	int calls = 0;
	std::string parent, token, sender, handle;
	bool token_a_string = false;

	bool start(const std::string &address)
	{
		c = connect_to(address);
		if (!c)
			return false;
		DBusError error;
		dbus_error_init(&error);
		int owned = dbus_bus_request_name(c, PORTAL_NAME, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
		dbus_error_free(&error);
		if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
			return false;
		dbus_connection_add_filter(c, called, this, nullptr);
		thread = std::thread([this] {
			while (!stopping && dbus_connection_read_write_dispatch(c, 20)) {
				std::unique_lock<std::mutex> lock(m);
				while (!tasks.empty()) {
					auto task = std::move(tasks.front());
					tasks.pop_front();
					lock.unlock();
					task(c);
					lock.lock();
				}
			}
		});
		return true;
	}
	void stop()
	{
		stopping = true;
		if (thread.joinable())
			thread.join();
		disconnect(c);
		c = nullptr;
	}
	void set(Does what, unsigned response_code = 0, Results r = {}, int type = DBUS_TYPE_UINT32,
	         bool more = false)
	{
		std::lock_guard<std::mutex> lock(m);
		does = what;
		code = response_code;
		results = std::move(r);
		code_type = type;
		extra = more;
	}
	int call_count()
	{
		std::lock_guard<std::mutex> lock(m);
		return calls;
	}
	bool wait_for_calls(int n, int timeout_ms)
	{
		std::unique_lock<std::mutex> lock(m);
		return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
		                        [&] { return calls >= n; });
	}
	// Runs on the portal's thread, and waits for it.
	void run(const std::function<void(DBusConnection *)> &task)
	{
		std::atomic<bool> done{false};
		{
			std::lock_guard<std::mutex> lock(m);
			tasks.push_back([&](DBusConnection *on) {
				task(on);
				done = true;
			});
		}
		while (!done)
			usleep(5000);
	}
	// The held request's Response.
	void respond(unsigned response_code, const Results &r = {})
	{
		std::string path = handle;
		run([&](DBusConnection *on) { send(on, response(path, DBUS_TYPE_UINT32, response_code, r)); });
	}

	static DBusHandlerResult called(DBusConnection *c, DBusMessage *call, void *data)
	{
		if (!dbus_message_is_method_call(call, SCREENSHOT, "PickColor"))
			return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
		auto &p = *static_cast<FakePortal *>(data);
		std::unique_lock<std::mutex> lock(p.m);
		p.calls++;
		p.sender = dbus_message_get_sender(call);
		p.parent.clear();
		p.token.clear();
		p.token_a_string = false;
		DBusMessageIter it, options;
		if (dbus_message_has_signature(call, "sa{sv}") && dbus_message_iter_init(call, &it)) {
			const char *parent;
			dbus_message_iter_get_basic(&it, &parent);
			p.parent = parent;
			dbus_message_iter_next(&it);
			for (dbus_message_iter_recurse(&it, &options);
			     dbus_message_iter_get_arg_type(&options) == DBUS_TYPE_DICT_ENTRY;
			     dbus_message_iter_next(&options)) {
				DBusMessageIter e, v;
				const char *key;
				dbus_message_iter_recurse(&options, &e);
				dbus_message_iter_get_basic(&e, &key);
				dbus_message_iter_next(&e);
				dbus_message_iter_recurse(&e, &v);
				if (std::string(key) == "handle_token" &&
				    dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_STRING) {
					const char *token;
					dbus_message_iter_get_basic(&v, &token);
					p.token = token;
					p.token_a_string = true;
				}
			}
		}
		// the path the portal makes of the caller's name and the token
		std::string name = p.sender.substr(1);
		for (char &ch : name)
			if (ch == '.')
				ch = '_';
		p.handle = std::string(PORTAL_PATH) + "/request/" + name + "/" + p.token;
		Does does = p.does;
		DBusMessage *reply = nullptr;
		if (does == Does::Refuse) {
			reply = dbus_message_new_error(call, "org.freedesktop.portal.Error.Failed", "refused");
		} else if (does == Does::Mistype) {
			reply = dbus_message_new_method_return(call);
			const char *path = p.handle.c_str();
			dbus_message_append_args(reply, DBUS_TYPE_STRING, &path, DBUS_TYPE_INVALID);
		} else if (does != Does::Ignore) {
			reply = dbus_message_new_method_return(call);
			const char *path = p.handle.c_str();
			dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
		}
		if (reply)
			send(c, reply);
		if (does == Does::Answer)
			send(c, response(p.handle, p.code_type, p.code, p.results, p.extra));
		p.changed.notify_all();
		return DBUS_HANDLER_RESULT_HANDLED;
	}
};

// Whether the X pick is under way: its loupe, a window of the editor's
// (an id of its client's, as its shell's is) on the root, is mapped.
// Asked without a grab of the test's, which would race the pick's own.
bool loupe_shown(const Session &s)
{
	return client_popup(s.d, s.shell) != 0;
}

// A window of the test's own in one colour, beside the editor.
Window painted(Display *d, unsigned short red, unsigned short green, unsigned short blue)
{
	XColor c{0, red, green, blue, DoRed | DoGreen | DoBlue, 0};
	XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = c.pixel;
	Window w = XCreateWindow(d, DefaultRootWindow(d), DisplayWidth(d, DefaultScreen(d)) - 100,
	                         DisplayHeight(d, DefaultScreen(d)) - 100, 60, 60, 0, CopyFromParent,
	                         InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
	XMapRaised(d, w);
	XSync(d, False);
	return w;
}

struct Editor {
	Session s;
	std::string runtime_dir;
	bool xwayland = false;

	// The editor on Xwayland under headless weston, or on a plain Xvfb,
	// with its bus in env.
	void start(bool on_xwayland, const std::vector<std::string> &args,
	           const std::vector<std::string> &env)
	{
		xwayland = on_xwayland;
		if (xwayland) {
			s.server = start_xwayland(&runtime_dir);
			ASSERT_FALSE(s.server.display.empty()) << "no Xwayland came up";
			s.d = XOpenDisplay(s.server.display.c_str());
		} else {
			s.d = open_session(s, 24);
		}
		ASSERT_NE(s.d, nullptr);
		std::vector<std::string> all = args;
		all.push_back("#102030");
		s.editor = spawn_tintwell(s.server.display, all, env);
		s.shell = find_window(s.d, "tintwell", "Tintwell", patience_ms());
		ASSERT_NE(s.shell, 0u) << s.editor.err;
		s.children = form_children(s.d, s.shell);
		ASSERT_EQ(s.children.size(), size_t(FORM_CHILD_COUNT));
		ASSERT_TRUE(owns_value(s, patience_ms()));
		settle(s);
	}
	void end()
	{
		stop(s.editor);
		disconnect_and_stop(s.server, s.d);
		if (!runtime_dir.empty())
			std::filesystem::remove_all(runtime_dir);
	}

	void ctrl_g() { harness::ctrl_g(s); }
	// Quit, clicked again if the compositor lost the click.
	int quit()
	{
		int status = -1;
		for (int tries = 0; tries < 3 && status == -1; tries++) {
			click(s.d, s.child("quit"), 10, 5, 1);
			status = wait_exit(s.editor, patience_ms() / 3);
		}
		return status;
	}
	// Ctrl+G until the portal has had its next call: input through the
	// compositor now and then goes astray, and a Ctrl+G while the portal
	// still picks does nothing.
	bool call_portal(FakePortal &portal)
	{
		int next = portal.call_count() + 1;
		for (int tries = 0; tries < 20; tries++) {
			ctrl_g();
			if (portal.wait_for_calls(next, 500))
				return portal.call_count() == next;
		}
		return false;
	}
	// Ctrl+G, and the X pick, once its loupe shows, takes a window's
	// colour. A Ctrl+G or a click gone astray is sent again, until
	// started() tells that one went through; a Ctrl+G during a pick does
	// nothing. Without started(), the loupe must show.
	std::string x_pick(Window w, const std::function<bool()> &started = {})
	{
		bool shown = false;
		for (int tries = 0; tries < 10 && !shown; tries++) {
			ctrl_g();
			if (started && eventually(started, 1500)) {
				shown = eventually([&] { return loupe_shown(s); }, patience_ms());
				break;
			}
			if (!started)
				shown = eventually([&] { return loupe_shown(s); }, 1500);
		}
		for (int tries = 0; shown && tries < 3; tries++) {
			click(s.d, w, 30, 30, 1);
			settle(s);
			if (!loupe_shown(s))
				return value_text(s);
		}
		return "(no X pick)";
	}
};

struct Portal : ::testing::Test {
	PrivateBus bus;
	FakePortal portal;
	Editor e;

	void SetUp() override
	{
		if (!have("dbus-daemon"))
			GTEST_SKIP() << "dbus-daemon is not installed";
		bus.start();
	}
	void TearDown() override
	{
		portal.stop();
		e.end();
		bus.stop();
	}
	bool weston()
	{
		return have("weston") && have("Xwayland");
	}
	std::vector<std::string> on_bus() const
	{
		return {"DBUS_SESSION_BUS_ADDRESS=" + bus.address};
	}
	// The current colour, once the pick the portal holds has shown it is
	// settled: every answer before it has been taken.
	std::string settled_value()
	{
		portal.set(Does::Hold);
		if (!e.call_portal(portal))
			return "(no call)";
		std::string value = value_text(e.s);
		portal.respond(1);
		return value;
	}
};

TEST_F(Portal, UnderXwaylandTheDesktopPicksAndNothingElseIsBelieved)
{
	if (!weston())
		GTEST_SKIP() << "weston and Xwayland are not installed";
	ASSERT_TRUE(portal.start(bus.address));
	e.start(true, {}, on_bus());
	Session &s = e.s;

	// A colour: each component x255 rounded, halves up, as an X pick's.
	portal.set(Does::Answer, 0, colour({0.998, 0.002, 0.5}));
	ASSERT_TRUE(e.call_portal(portal)) << s.editor.err;
	EXPECT_TRUE(eventually([&] { return value_text(s) == "#fe0180"; }, patience_ms()))
		<< value_text(s);
	EXPECT_TRUE(shows_levels(s.d, shown_pixel(s), 0xfe, 0x01, 0x80));
	EXPECT_FALSE(loupe_shown(s)) << "the X pick ran too";
	{
		std::lock_guard<std::mutex> lock(portal.m);
		char window[32];
		snprintf(window, sizeof window, "x11:%lx", (unsigned long) s.shell);
		EXPECT_EQ(portal.parent, window);
		EXPECT_TRUE(portal.token_a_string);
		EXPECT_FALSE(portal.token.empty());
	}

	// Answers that change nothing: a cancel, another ending, and whatever
	// a hostile portal makes of the answer.
	struct Case {
		const char *what;
		unsigned code;
		Results results;
		int type;
		bool extra;
		bool said;  // "answered no colour"
	} cases[] = {
		{"cancelled", 1, colour({1, 1, 1}), DBUS_TYPE_UINT32, false, false},
		{"ended", 2, colour({1, 1, 1}), DBUS_TYPE_UINT32, false, false},
		{"an unknown code", 3, colour({1, 1, 1}), DBUS_TYPE_UINT32, false, false},
		{"no colour", 0, {}, DBUS_TYPE_UINT32, false, true},
		{"NaN", 0, colour({1, std::nan(""), 1}), DBUS_TYPE_UINT32, false, true},
		{"infinity", 0, colour({1, INFINITY, 1}), DBUS_TYPE_UINT32, false, true},
		{"above 1", 0, colour({1.0001, 1, 1}), DBUS_TYPE_UINT32, false, true},
		{"below 0", 0, colour({1, 1, -0.0001}), DBUS_TYPE_UINT32, false, true},
		{"two components", 0, colour({1, 1}), DBUS_TYPE_UINT32, false, true},
		{"four components", 0, colour({1, 1, 1, 1}), DBUS_TYPE_UINT32, false, true},
		{"two colours", 0, colour({1, 1, 1}, 2), DBUS_TYPE_UINT32, false, true},
		{"a colour of integers", 0,
		 [](DBusMessageIter *r) {
			 entry(r, "color", "(iii)", [](DBusMessageIter *v) {
				 DBusMessageIter st;
				 dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &st);
				 for (int i = 0; i < 3; i++) {
					 dbus_int32_t one = 1;
					 dbus_message_iter_append_basic(&st, DBUS_TYPE_INT32, &one);
				 }
				 dbus_message_iter_close_container(v, &st);
			 });
		 },
		 DBUS_TYPE_UINT32, false, true},
		{"a colour as text", 0,
		 [](DBusMessageIter *r) {
			 entry(r, "color", "s", [](DBusMessageIter *v) {
				 const char *white = "#ffffff";
				 dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &white);
			 });
		 },
		 DBUS_TYPE_UINT32, false, true},
		// not the signature of a Response: no answer at all
		{"a signed code", 0, colour({1, 1, 1}), DBUS_TYPE_INT32, false, false},
		{"more arguments", 0, colour({1, 1, 1}), DBUS_TYPE_UINT32, true, false},
	};
	size_t said = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		portal.set(Does::Answer, c.code, c.results, c.type, c.extra);
		ASSERT_TRUE(e.call_portal(portal));
		EXPECT_EQ(settled_value(), "#fe0180");
		said += c.said;
	}

	// While the desktop picks, the editor goes on, and a second Ctrl+G
	// asks nothing more.
	portal.set(Does::Hold);
	ASSERT_TRUE(e.call_portal(portal));
	int calls = portal.call_count();
	// a click the compositor lost is sent again; one it moved to the
	// scrollbar's end steps the other way
	std::string during = "#fe0180";
	for (int tries = 0; tries < 3 && during == "#fe0180"; tries++) {
		click(s.d, s.child("redScroll"), 7, 100, 3);
		settle(s);
		during = value_text(s);
	}
	EXPECT_TRUE(during == "#fd0180" || during == "#ff0180")
		<< during << ": the scrollbar did not work meanwhile";
	e.ctrl_g();
	e.ctrl_g();

	// Answers from elsewhere while the portal picks: a peer other than the
	// portal, and the portal on another request's path. A ping of each
	// sender's after them comes back once the editor has read them.
	std::string editor_name, path;
	{
		std::lock_guard<std::mutex> lock(portal.m);
		editor_name = portal.sender;
		path = portal.handle;
	}
	auto ping = [&](DBusConnection *from) {
		DBusMessage *m = dbus_message_new_method_call(editor_name.c_str(), "/",
		                                              DBUS_INTERFACE_PEER, "Ping");
		DBusMessage *r = dbus_connection_send_with_reply_and_block(from, m, 5000, nullptr);
		dbus_message_unref(m);
		EXPECT_NE(r, nullptr) << "the editor did not answer a ping";
		if (r)
			dbus_message_unref(r);
	};
	DBusConnection *peer = connect_to(bus.address);
	ASSERT_NE(peer, nullptr);
	// sent to the editor alone, past any match rule of its own
	auto to_editor = [&](const std::string &on_path) {
		DBusMessage *m = response(on_path, DBUS_TYPE_UINT32, 0, colour({1, 1, 1}));
		dbus_message_set_destination(m, editor_name.c_str());
		return m;
	};
	send(peer, to_editor(path));
	send(peer, response(path, DBUS_TYPE_UINT32, 0, colour({1, 1, 1})));
	ping(peer);
	disconnect(peer);
	portal.run([&](DBusConnection *on) {
		send(on, to_editor(path + "x"));
		ping(on);
	});
	EXPECT_EQ(value_text(s), during);

	// the portal's own answer still counts
	portal.respond(0, colour({0, 1, 0}));
	EXPECT_TRUE(eventually([&] { return value_text(s) == "#00ff00"; }, patience_ms()))
		<< value_text(s);
	EXPECT_EQ(settled_value(), "#00ff00");
	EXPECT_EQ(portal.call_count(), calls + 1) << "a Ctrl+G during the pick called again";

	EXPECT_EQ(e.quit(), 0);
	EXPECT_EQ(s.editor.out, "#00ff00\n");
	EXPECT_EQ(count(s.editor.err, NO_COLOUR), said) << s.editor.err;
	EXPECT_EQ(s.editor.err.find(FALLS_BACK), std::string::npos) << s.editor.err;
}

// No bus, no portal, an error, a reply of the wrong type, no reply: the X
// pick with its loupe, one line said, and the X pick from then on.
TEST_F(Portal, WithoutAnAnswerTheXPickTakesOver)
{
	if (!weston())
		GTEST_SKIP() << "weston and Xwayland are not installed";
	struct Case {
		const char *what;
		bool portal;  // the portal owns its name
		Does does;
		std::vector<std::string> env;  // empty: the private bus
		const char *reason;
	} cases[] = {
		{"an error", true, Does::Refuse, {}, "org.freedesktop.portal.Error.Failed"},
		{"a reply of the wrong type", true, Does::Mistype, {}, "a reply of the wrong type"},
		{"no reply", true, Does::Ignore, {}, "no reply within 2 s"},
		{"no portal", false, Does::Answer, {}, "org.freedesktop.DBus.Error.ServiceUnknown"},
		{"no bus", false, Does::Answer, {"DBUS_SESSION_BUS_ADDRESS"}, "no session bus"},
		{"a bus that is not there", false, Does::Answer,
		 {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"},
		 "the session bus cannot be reached"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.portal) {
			ASSERT_TRUE(portal.start(bus.address));
		}
		portal.set(c.does, 0, colour({1, 1, 1}));
		e.start(true, {}, c.env.empty() ? on_bus() : c.env);
		Display *d = e.s.d;
		Window w = painted(d, 0x8000, 0x4000, 0x2000);
		// the first Ctrl+G that reaches the editor connects it to the bus
		// (and calls the portal): the X pick after it is the editor's own
		// doing
		BusWatch watch;
		ASSERT_TRUE(watch.start(bus.address));
		EXPECT_EQ(e.x_pick(w, c.env.empty() ? [&] { return watch.joined(); }
		                                    : std::function<bool()>{}),
		          "#804020")
			<< e.s.editor.err;
		watch.stop();
		// once given up, the portal is not asked again
		EXPECT_EQ(e.x_pick(w), "#804020");
		EXPECT_EQ(portal.call_count(), c.portal ? 1 : 0);
		EXPECT_EQ(e.quit(), 0);
		EXPECT_EQ(e.s.editor.err, FALLS_BACK + std::string(c.reason) + "); picking with X\n");
		portal.stop();
		portal.calls = 0;
		portal.stopping = false;
		e.end();
		e = Editor{};
	}
}

// pickWith: x never asks the portal, portal always does; auto asks it
// only under Xwayland.
TEST_F(Portal, PickWithChooses)
{
	ASSERT_TRUE(portal.start(bus.address));
	struct Case {
		const char *what;
		bool xwayland;
		const char *pick_with;  // null: auto, unset
		bool by_portal;
	} cases[] = {
		{"auto on Xvfb", false, nullptr, false},
		{"portal on Xvfb", false, "portal", true},
		{"x under Xwayland", true, "x", false},
		{"auto under Xwayland", true, "Auto", true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.xwayland && !weston())
			continue;
		std::vector<std::string> args;
		if (c.pick_with)
			args = {"-xrm", std::string("*pickWith: ") + c.pick_with};
		portal.set(Does::Answer, 0, colour({0, 0, 1}));
		e.start(c.xwayland, args, on_bus());
		Window w = painted(e.s.d, 0x8000, 0x4000, 0x2000);
		int before = portal.call_count();
		if (c.by_portal) {
			ASSERT_TRUE(e.call_portal(portal));
			EXPECT_TRUE(eventually([&] { return value_text(e.s) == "#0000ff"; }, patience_ms()));
			EXPECT_FALSE(loupe_shown(e.s));
		} else {
			EXPECT_EQ(e.x_pick(w), "#804020");
			EXPECT_EQ(portal.call_count(), before);
		}
		EXPECT_EQ(e.quit(), 0);
		EXPECT_EQ(e.s.editor.err, "");
		e.end();
		e = Editor{};
	}
	// a value of none of the three is auto, said
	e.start(false, {"-xrm", "*pickWith: wayland"}, on_bus());
	Window w = painted(e.s.d, 0x8000, 0x4000, 0x2000);
	EXPECT_EQ(e.x_pick(w), "#804020");
	EXPECT_EQ(e.quit(), 0);
	EXPECT_EQ(e.s.editor.err, "tintwell: pickWith is none of auto, portal and x; auto is used\n");
}

}  // namespace
