// Hostile peers and floods against the real editor: selection requests it
// must refuse or survive, its selections taken away hundreds of times,
// long drags, rapid picking, and colour cells freed under it by the
// client that lent them. After each the editor must still be up, answer
// PRIMARY_COLOR as STRING with the right text, and report at Quit what
// the input adds up to.
//
// Every test prints "robustness|area|what was tried|how much|what held|
// pass or FAIL" lines that scripts/robustness-report collects.
//
// TINTWELL_TEST_WRAPPER, when set, holds the words of a command that runs
// the editor (valgrind and its options, as scripts/checks/valgrind.sh does).
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/session.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

// Whether this machine's name resolves to an IPv4 address, looked up as
// the standard IP_ADDRESS conversion does.
bool own_name_has_ipv4_address()
{
	char name[1024] = "";
	if (gethostname(name, sizeof name - 1) != 0)
		return false;
	const hostent *host = gethostbyname(name);
	return host && host->h_addrtype == AF_INET;
}

struct Property {
	bool present = false;
	Atom type = None;
	int format = 0;
	std::string bytes;        // format 8
	std::vector<long> items;  // format 32
};

// The editor's resident memory in KiB, from /proc; -1 if it cannot be read.
long resident_kib(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);)
		if (line.rfind("VmRSS:", 0) == 0)
			return atol(line.c_str() + 6);
	return -1;
}

// ASan holds freed blocks back from reuse for a while (its quarantine,
// shared and per thread); the editor's own memory is what these tests
// weigh, so the sanitizer build runs it without. Other builds ignore it.
std::vector<std::string> without_quarantine()
{
	const char *options = getenv("ASAN_OPTIONS");
	return {std::string("ASAN_OPTIONS=") + (options ? options : "") +
	        ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"};
}

constexpr int SWATCH_X = 80;  // inside mixedColor, clear of its label's middle

struct Editor : SessionTest<> {
	Display *&d = s.d;
	XServer &server = s.server;
	Child &editor = s.editor;
	std::vector<std::string> notes;

	void SetUp() override { ASSERT_NE(open_session(s), nullptr); }

	void TearDown() override
	{
		SessionTest::TearDown();
		if (HasFailure() && !editor.err.empty())
			fprintf(stderr, "editor's stderr:\n%s\n", editor.err.c_str());
		for (const std::string &n : notes)
			printf("robustness|%s|%s\n", n.c_str(), HasFailure() ? "FAIL" : "pass");
	}

	void note(const std::string &area, const std::string &tried, const std::string &amount,
	          const std::string &held)
	{
		notes.push_back(area + "|" + tried + "|" + amount + "|" + held);
	}

	void launch(const std::vector<std::string> &args = {},
	            const std::vector<std::string> &env = {})
	{
		ASSERT_TRUE(harness::launch(s, args, env)) << editor.err;
	}

	Window child(const char *name, int cell = 0) { return s.child(name, cell); }

	Atom atom(const char *name) { return XInternAtom(d, name, False); }

	bool running()
	{
		collect_output(editor, 0);
		return wait_exit(editor, 0) == -1;
	}

	// The value as a paste gets it.
	std::string value()
	{
		SelectionReply r = convert_selection(d, "PRIMARY_COLOR", "STRING", patience_ms());
		EXPECT_TRUE(r.answered && !r.refused);
		EXPECT_EQ(r.type, XA_STRING);
		return r.bytes;
	}

	// Waits until the editor has handled everything sent so far and owns
	// PRIMARY_COLOR again.
	void settle()
	{
		owns_value(s, patience_ms());
		ASSERT_TRUE(harness::settle(s));
	}

	// A vertical drag in mixedColor, one pixel a step: button 1 red,
	// 2 green, 3 blue; each pixel up is one level up.
	void drag(unsigned button, int from_y, int to_y)
	{
		Window swatch = child("mixedColor");
		move_pointer(d, swatch, SWATCH_X, from_y);
		press_button(d, button);
		for (int y = from_y; y != to_y;) {
			y += to_y > from_y ? 1 : -1;
			move_pointer(d, swatch, SWATCH_X, y);
		}
		release_button(d, button);
	}

	void pick(int cell) { click(d, child("colorMemory", cell), 11, 11); }

	XColor shown(Window w, int x = 2, int y = 2) { return query_colour(d, read_pixel(d, w, x, y)); }

	// Clicks Quit; returns the report, expecting exit status 0.
	std::string quit_report()
	{
		click(d, child("quit"), 20, 8);
		EXPECT_EQ(wait_exit(editor, patience_ms()), 0) << editor.err;
		return editor.out;
	}

	// Sends a request as a peer does, on a window of its own.
	Window request(const char *selection, Atom target, Atom property, Window requestor = None)
	{
		if (!requestor)
			requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		XConvertSelection(d, atom(selection), target, property, requestor, CurrentTime);
		XFlush(d);
		return requestor;
	}

	// The SelectionNotify events for requestor, until count have come or
	// the time is up.
	std::vector<XSelectionEvent> replies(Window requestor, size_t count)
	{
		std::vector<XSelectionEvent> got;
		auto start = std::chrono::steady_clock::now();
		while (got.size() < count && std::chrono::steady_clock::now() - start <
		                                 std::chrono::milliseconds(patience_ms())) {
			XEvent e;
			if (XCheckTypedWindowEvent(d, requestor, SelectionNotify, &e)) {
				got.push_back(e.xselection);
				continue;
			}
			pollfd p{ConnectionNumber(d), POLLIN, 0};
			poll(&p, 1, 10);
		}
		return got;
	}

	Property read_property(Window w, Atom property)
	{
		Property p;
		unsigned long count = 0, after = 0;
		unsigned char *data = nullptr;
		if (XGetWindowProperty(d, w, property, 0, LONG_MAX / 4, False, AnyPropertyType, &p.type,
		                       &p.format, &count, &after, &data) != Success)
			return p;
		p.present = p.type != None;
		if (p.format == 8)
			p.bytes.assign(reinterpret_cast<char *>(data), count);
		for (unsigned long i = 0; p.format == 32 && i < count; i++)
			p.items.push_back(reinterpret_cast<long *>(data)[i]);
		if (data)
			XFree(data);
		return p;
	}

	void set_pairs(Window w, Atom property, const std::vector<long> &pairs)
	{
		XChangeProperty(d, w, property, atom("ATOM_PAIR"), 32, PropModeReplace,
		                reinterpret_cast<const unsigned char *>(pairs.data()), int(pairs.size()));
	}
};

}  // namespace

TEST_F(Editor, UnknownTargetsAreRefused)
{
	launch();
	drag(1, 140, 100);
	const std::string expected = hex(40, 0, 0);
	const char *targets[] = {"TINTWELL_NO_SUCH_TARGET", "PIXMAP", "DRAWABLE", "INTEGER",
	                         "WM_NAME", "image/png", "INCR", "DELETE"};
	for (const char *t : targets) {
		SCOPED_TRACE(t);
		SelectionReply r = convert_selection(d, "PRIMARY_COLOR", t, patience_ms());
		EXPECT_TRUE(r.answered);
		EXPECT_TRUE(r.refused);
	}
	// a burst of fresh atoms, all on one window, none waited for
	constexpr int BURST = 500;
	Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	for (int i = 0; i < BURST; i++) {
		std::string name = "TINTWELL_HOSTILE_" + std::to_string(i);
		request("PRIMARY_COLOR", atom(name.c_str()), atom("HOSTILE"), requestor);
	}
	std::vector<XSelectionEvent> got = replies(requestor, BURST);
	EXPECT_EQ(got.size(), size_t(BURST));
	EXPECT_TRUE(std::all_of(got.begin(), got.end(),
	                        [](const XSelectionEvent &e) { return e.property == None; }));
	EXPECT_TRUE(running());
	EXPECT_EQ(value(), expected);
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections", "requests for unknown targets",
	     std::to_string(std::size(targets) + BURST) + " requests",
	     "all refused; editor up; STRING and report right");
}

TEST_F(Editor, MultipleConvertsEachPairAndRefusesTheBadOne)
{
	launch();
	drag(2, 140, 60);
	const std::string expected = hex(0, 80, 0);
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	Atom text = atom("TW_TEXT"), list = atom("TW_LIST"), bad = atom("TW_BAD"),
	     stamp = atom("TW_STAMP"), pairs = atom("TW_PAIRS");
	set_pairs(w, pairs, {long(XA_STRING), long(text), long(atom("TARGETS")), long(list),
	                     long(atom("TINTWELL_NO_SUCH_TARGET")), long(bad),
	                     long(atom("TIMESTAMP")), long(stamp)});
	request("PRIMARY_COLOR", atom("MULTIPLE"), pairs, w);
	std::vector<XSelectionEvent> got = replies(w, 1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].property, pairs);

	Property p = read_property(w, text);
	EXPECT_EQ(p.type, XA_STRING);
	EXPECT_EQ(p.bytes, expected);
	p = read_property(w, list);
	EXPECT_EQ(p.type, XA_ATOM);
	EXPECT_TRUE(std::count(p.items.begin(), p.items.end(), long(XA_STRING)));
	EXPECT_FALSE(read_property(w, bad).present);
	p = read_property(w, stamp);
	EXPECT_EQ(p.type, XA_INTEGER);
	EXPECT_EQ(p.items.size(), 1u);
	// the refused pair's target is replaced by None (its property is kept,
	// as the ICCCM has it); the others are left as asked
	p = read_property(w, pairs);
	const std::vector<long> written = {long(XA_STRING), long(text), long(atom("TARGETS")),
	                                   long(list), long(None), long(bad),
	                                   long(atom("TIMESTAMP")), long(stamp)};
	EXPECT_EQ(p.items, written);

	EXPECT_TRUE(running());
	EXPECT_EQ(value(), expected);
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections", "MULTIPLE of STRING, TARGETS, an unknown target, TIMESTAMP", "1 request",
	     "three answered, the unknown one marked None");
}

// A pair whose property is the list of pairs itself would write its
// answer over the list: it is refused, its target set to None, and the
// list is kept, every other pair answered and left as asked.
TEST_F(Editor, MultipleRefusesAPairThatNamesItsOwnList)
{
	launch();
	drag(2, 140, 60);
	const std::string expected = hex(0, 80, 0);
	Atom text = atom("TW_TEXT"), stamp = atom("TW_STAMP"), pairs = atom("TW_PAIRS");
	struct Case {
		const char *name;
		std::vector<long> asked;
		size_t own;  // the index of the pair naming the list
	} cases[] = {
	    {"among others", {long(XA_STRING), long(text), long(XA_STRING), long(pairs),
	                      long(atom("TIMESTAMP")), long(stamp)}, 1},
	    {"alone", {long(atom("UTF8_STRING")), long(pairs)}, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		set_pairs(w, pairs, c.asked);
		request("PRIMARY_COLOR", atom("MULTIPLE"), pairs, w);
		std::vector<XSelectionEvent> got = replies(w, 1);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].property, pairs);
		Property p = read_property(w, pairs);
		EXPECT_EQ(p.type, atom("ATOM_PAIR"));
		std::vector<long> kept = c.asked;
		kept[2 * c.own] = None;
		EXPECT_EQ(p.items, kept);
		if (c.asked.size() > 2) {
			EXPECT_EQ(read_property(w, text).bytes, expected);
			EXPECT_EQ(read_property(w, stamp).type, XA_INTEGER);
		}
	}
	EXPECT_TRUE(running());
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections", "MULTIPLE with a pair whose property is the list itself", "2 requests",
	     "that pair marked None, the list kept, the others answered");
}

// MULTIPLE is refused as any request is: timed before the editor took the
// selection, or for a selection it does not hold (lost to another client,
// or given up with the toggle), sent to its window all the same. The time
// it answers for TIMESTAMP inside MULTIPLE is the one TIMESTAMP gives.
TEST_F(Editor, MultipleKeepsTheRulesOfOwnership)
{
	launch();
	drag(1, 140, 130);  // PRIMARY_COLOR taken again, at a time of the server's
	const std::string expected = hex(10, 0, 0);
	Window triple = child("tripleValue");
	click(d, triple, 20, 8);  // the toggle on: PRIMARY too
	settle();
	Window owner = XGetSelectionOwner(d, atom("PRIMARY_COLOR"));
	ASSERT_EQ(XGetSelectionOwner(d, atom("PRIMARY")), owner);
	Atom pairs = atom("TW_PAIRS"), text = atom("TW_TEXT"), stamp = atom("TW_STAMP");

	// Sends the request straight to the editor's window, as a peer may,
	// with a list of STRING and TIMESTAMP; true if it was answered.
	auto multiple = [&](const char *selection, Time time) {
		Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		set_pairs(w, pairs, {long(XA_STRING), long(text), long(atom("TIMESTAMP")), long(stamp)});
		XEvent e{};
		XSelectionRequestEvent &r = e.xselectionrequest;
		r.type = SelectionRequest;
		r.owner = owner;
		r.requestor = w;
		r.selection = atom(selection);
		r.target = atom("MULTIPLE");
		r.property = pairs;
		r.time = time;
		XSendEvent(d, owner, False, NoEventMask, &e);
		XFlush(d);
		std::vector<XSelectionEvent> got = replies(w, 1);
		EXPECT_EQ(got.size(), 1u);
		bool answered = !got.empty() && got[0].property == pairs;
		Property written = read_property(w, text);
		EXPECT_EQ(written.present, answered);
		if (answered) {
			EXPECT_EQ(written.bytes, expected);
			EXPECT_EQ(read_property(w, stamp).items,
			          convert_selection(d, selection, "TIMESTAMP", patience_ms()).items);
		}
		return answered;
	};
	SelectionReply taken = convert_selection(d, "PRIMARY_COLOR", "TIMESTAMP", patience_ms());
	ASSERT_EQ(taken.items.size(), 1u);
	const Time since = Time(taken.items[0]);
	ASSERT_GT(since, 1u);  // taken at an event's time, not CurrentTime
	struct Case {
		const char *name;
		const char *selection;
		Time time;
		bool answered;
	};
	const Case held[] = {
		{"CurrentTime", "PRIMARY_COLOR", CurrentTime, true},
		{"the time it was taken", "PRIMARY_COLOR", since, true},
		{"later", "PRIMARY", since + 1000, true},
		{"before it was taken", "PRIMARY_COLOR", since - 1, false},
		{"before, PRIMARY", "PRIMARY", 1, false},
	};
	for (const Case &c : held) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(multiple(c.selection, c.time), c.answered);
	}
	// what Xt answers for STRING at those times agrees
	EXPECT_TRUE(convert_selection(d, "PRIMARY_COLOR", "STRING", patience_ms(), {}, since - 1).refused);
	EXPECT_FALSE(convert_selection(d, "PRIMARY_COLOR", "STRING", patience_ms(), {}, since).refused);

	own_selection(d, "PRIMARY");  // lost to another client
	settle();
	EXPECT_FALSE(multiple("PRIMARY", CurrentTime));
	EXPECT_FALSE(multiple("CLIPBOARD", CurrentTime));  // never copied
	EXPECT_TRUE(multiple("PRIMARY_COLOR", CurrentTime));
	click(d, triple, 20, 8);  // the toggle on again takes PRIMARY back
	settle();
	EXPECT_TRUE(multiple("PRIMARY", CurrentTime));
	click(d, triple, 20, 8);  // and off gives both up
	ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(d, atom("PRIMARY_COLOR")) == None; }));
	EXPECT_FALSE(multiple("PRIMARY", CurrentTime));
	EXPECT_FALSE(multiple("PRIMARY_COLOR", CurrentTime));
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections", "MULTIPLE timed before the ownership, for a selection lost or given up",
	     "11 requests", "refused as Xt refuses STRING; answered while owned");
}

// Properties a peer may hand over as MULTIPLE's list of pairs: none at
// all, bytes of no shape, pairs naming atoms that do not exist, MULTIPLE
// inside MULTIPLE, a list under an atom that does not exist, and a long
// list.
TEST_F(Editor, MalformedMultipleIsSurvived)
{
	launch();
	drag(3, 140, 30);
	const std::string expected = hex(0, 0, 110);
	Atom pairs = atom("TW_PAIRS"), text = atom("TW_TEXT");
	const long no_such_atom = 0x1fffff00;
	struct Case {
		const char *name;
		std::vector<long> pairs;  // empty: no property at all, or bytes
		const char *bytes;
	};
	std::vector<long> many;
	for (int i = 0; i < 300; i++) {
		many.push_back(long(XA_STRING));
		many.push_back(long(atom(("TW_MANY_" + std::to_string(i)).c_str())));
	}
	const Case cases[] = {
		{"no property", {}, nullptr},
		{"bytes", {}, "\x01\x02\x03 not a list of atom pairs \xff\xfe"},
		{"odd count", {long(XA_STRING), long(text), long(XA_STRING)}, nullptr},
		{"property atom that does not exist", {long(XA_STRING), no_such_atom}, nullptr},
		{"target atom that does not exist", {no_such_atom, long(text)}, nullptr},
		{"None as property", {long(XA_STRING), long(None)}, nullptr},
		{"MULTIPLE inside MULTIPLE", {long(atom("MULTIPLE")), long(pairs)}, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		if (c.bytes)
			XChangeProperty(d, w, pairs, XA_STRING, 8, PropModeReplace,
			                reinterpret_cast<const unsigned char *>(c.bytes), int(strlen(c.bytes)));
		else if (!c.pairs.empty())
			set_pairs(w, pairs, c.pairs);
		request("PRIMARY_COLOR", atom("MULTIPLE"), pairs, w);
		EXPECT_EQ(replies(w, 1).size(), 1u);
		ASSERT_TRUE(running()) << editor.err;
		EXPECT_EQ(value(), expected);
	}
	// the request itself names a property atom that does not exist, so
	// reading its list fails on the server; ConvertSelection would refuse
	// such an atom, a hand-made event does not
	XEvent forged{};
	XSelectionRequestEvent &r = forged.xselectionrequest;
	r.type = SelectionRequest;
	r.owner = XGetSelectionOwner(d, atom("PRIMARY_COLOR"));
	r.requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	r.selection = atom("PRIMARY_COLOR");
	r.target = atom("MULTIPLE");
	r.property = Atom(no_such_atom);
	r.time = CurrentTime;
	XSendEvent(d, r.owner, False, NoEventMask, &forged);
	XSync(d, False);
	ASSERT_TRUE(running()) << editor.err;
	EXPECT_EQ(value(), expected);

	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	set_pairs(w, pairs, many);
	request("PRIMARY_COLOR", atom("MULTIPLE"), pairs, w);
	ASSERT_EQ(replies(w, 1).size(), 1u);
	EXPECT_EQ(read_property(w, Atom(many[1])).bytes, expected);
	EXPECT_EQ(read_property(w, Atom(many[599])).bytes, expected);

	// a list longer than any the editor reads is refused whole, untouched
	std::vector<long> too_many;
	for (int i = 0; i < 262145; i++) {
		too_many.push_back(long(XA_STRING));
		too_many.push_back(long(text));
	}
	w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	set_pairs(w, pairs, too_many);
	request("PRIMARY_COLOR", atom("MULTIPLE"), pairs, w);
	std::vector<XSelectionEvent> got = replies(w, 1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].property, None);
	EXPECT_FALSE(read_property(w, text).present);
	EXPECT_EQ(read_property(w, pairs).items.size(), too_many.size());
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections",
	     "malformed MULTIPLE requests (no list, bytes, bad atoms, nested, 300 pairs, 262,145 pairs)",
	     std::to_string(std::size(cases) + 3) + " requests",
	     "each answered, the longest list refused whole; editor up; STRING right");
}

TEST_F(Editor, TimestampAndTargetsAreAnswered)
{
	launch({}, {"USER=tintwell"});  // the standard USER target answers from it
	SelectionReply r = convert_selection(d, "PRIMARY_COLOR", "TIMESTAMP", patience_ms());
	ASSERT_TRUE(r.answered && !r.refused);
	EXPECT_EQ(r.type, XA_INTEGER);
	EXPECT_EQ(r.format, 32);
	EXPECT_EQ(r.items.size(), 1u);

	r = convert_selection(d, "PRIMARY_COLOR", "TARGETS", patience_ms());
	ASSERT_TRUE(r.answered && !r.refused);
	EXPECT_EQ(r.type, XA_ATOM);
	std::vector<std::string> names = atom_names(d, r);
	EXPECT_EQ(names.size(), r.items.size());
	EXPECT_TRUE(std::find(names.begin(), names.end(), "") == names.end());  // all real atoms
	for (const char *t : {"TIMESTAMP", "STRING"})
		EXPECT_TRUE(std::count(names.begin(), names.end(), t)) << t;
	// every target TARGETS offers is answered; the IP_ADDRESS conversion
	// looks the machine's own name up, and has nothing to give where that
	// name has no IPv4 address (a fresh root has no /etc/hosts)
	int answered = 0;
	for (const std::string &t : names) {
		if (t == "MULTIPLE")
			continue;  // needs a list of pairs; tested above
		SCOPED_TRACE(t);
		SelectionReply each = convert_selection(d, "PRIMARY_COLOR", t, patience_ms());
		EXPECT_TRUE(each.answered);
		EXPECT_EQ(each.refused, t == "IP_ADDRESS" && !own_name_has_ipv4_address());
		answered++;
	}
	EXPECT_TRUE(running());
	EXPECT_EQ(value(), hex(0, 0, 0));
	note("selections", "TIMESTAMP, TARGETS and each target TARGETS lists",
	     std::to_string(answered + 2) + " requests", "all answered with their types");
}

TEST_F(Editor, RequestorDestroyedBeforeTheAnswer)
{
	launch();
	drag(1, 140, 20);
	const std::string expected = hex(120, 0, 0);
	const char *targets[] = {"STRING", "TARGETS", "TIMESTAMP", "MULTIPLE"};
	constexpr int ROUNDS = 200;
	for (int i = 0; i < ROUNDS; i++) {
		const char *t = targets[i % 4];
		Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		if (t == std::string("MULTIPLE"))
			set_pairs(w, atom("TW_PAIRS"), {long(XA_STRING), long(atom("TW_TEXT"))});
		// the window is gone before the editor can read the request
		request(i % 8 < 4 ? "PRIMARY_COLOR" : "PRIMARY", atom(t), atom("TW_PAIRS"), w);
		XDestroyWindow(d, w);
		XFlush(d);
	}
	XSync(d, False);
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(value(), expected);
	EXPECT_EQ(quit_report(), expected + "\n");
	EXPECT_EQ(editor.err, "");
	note("selections", "requests whose requestor window is destroyed at once",
	     std::to_string(ROUNDS) + " requests", "editor up, nothing on stderr; STRING right");
}

TEST_F(Editor, SelectionsTakenAwayHundredsOfTimes)
{
	launch();
	drag(1, 140, 90);
	const std::string expected = hex(50, 0, 0);
	Window triple = child("tripleValue");
	constexpr int ROUNDS = 200;
	int lost = 0;
	for (int i = 0; i < ROUNDS; i++) {
		// switching the toggle on takes both; a peer takes both back
		click(d, triple, 20, 8);
		auto start = std::chrono::steady_clock::now();
		while (selection_owner(d, "PRIMARY") != triple &&
		       std::chrono::steady_clock::now() - start <
		           std::chrono::milliseconds(patience_ms()))
			poll(nullptr, 0, 1);
		ASSERT_EQ(selection_owner(d, "PRIMARY"), triple) << "round " << i;
		ASSERT_NE(own_selection(d, "PRIMARY"), None);
		ASSERT_NE(own_selection(d, "PRIMARY_COLOR"), None);
		lost += 2;
	}
	// and a burst with no waiting, while the editor is busy with a drag
	Window swatch = child("mixedColor");
	move_pointer(d, swatch, SWATCH_X, 90);
	press_button(d, 1);
	constexpr int BURST = 300;
	for (int i = 0; i < BURST; i++) {
		XTestFakeRelativeMotionEvent(d, 0, i % 2 ? 1 : -1, CurrentTime);
		own_selection(d, i % 2 ? "PRIMARY" : "PRIMARY_COLOR");
	}
	move_pointer(d, swatch, SWATCH_X, 90);
	release_button(d, 1);
	settle();
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(value(), expected);
	EXPECT_NE(selection_owner(d, "PRIMARY"), triple);
	// the toggle is off after the last loss: one click takes both again
	click(d, triple, 20, 8);
	settle();
	EXPECT_EQ(selection_owner(d, "PRIMARY"), triple);
	SelectionReply r = convert_selection(d, "PRIMARY", "STRING", patience_ms());
	EXPECT_EQ(r.bytes, expected);
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections", "PRIMARY and PRIMARY_COLOR taken by a peer, in step and in a burst",
	     std::to_string(lost + BURST) + " takes", "toggle follows; both retaken; STRING right");
}

TEST_F(Editor, TenThousandMotionEventsOfOneDrag)
{
	launch();
	Window swatch = child("mixedColor");
	int root_x = 0, root_y = 0;
	Window ignored;
	XTranslateCoordinates(d, swatch, DefaultRootWindow(d), 0, 0, &root_x, &root_y, &ignored);
	// From y 140 the level is 140 - y for every y in 10..140: never clipped,
	// so the end depends only on where the pointer stops.
	move_pointer(d, swatch, SWATCH_X, 140);
	press_button(d, 1);
	constexpr int MOTIONS = 10000;
	unsigned seed = 12345;
	int y = 140;
	for (int i = 0; i < MOTIONS - 1; i++) {
		seed = seed * 1103515245u + 12345u;
		int next = 10 + int((seed >> 16) % 131);
		y = next == y ? (y == 10 ? 11 : y - 1) : next;
		XTestFakeMotionEvent(d, DefaultScreen(d), root_x + SWATCH_X, root_y + y, CurrentTime);
		if (i % 200 == 0)
			XSync(d, False);
	}
	int last = y == 40 ? 41 : 40;
	XTestFakeMotionEvent(d, DefaultScreen(d), root_x + SWATCH_X, root_y + last, CurrentTime);
	XSync(d, False);
	release_button(d, 1);
	const std::string expected = hex(140 - last, 0, 0);
	EXPECT_TRUE(wait_idle(d, "PRIMARY_COLOR", patience_ms() * 3));
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(value(), expected);
	XColor c = shown(swatch);
	EXPECT_EQ(c.red, (140 - last) * 257);
	EXPECT_EQ(c.green, 0);
	EXPECT_EQ(c.blue, 0);
	EXPECT_EQ(quit_report(), expected + "\n");
	note("floods", "motion events of one button-1 drag in mixedColor",
	     std::to_string(MOTIONS) + " motions", "level = net movement; swatch, STRING, report right");
}

TEST_F(Editor, PickingAllCellsRapidly)
{
	launch();
	drag(1, 140, 40);  // cell 0: red 100
	for (int k = 1; k < 36; k++)
		pick(k);  // each empty cell takes the colour along
	settle();
	for (int k = 0; k < 36; k++) {
		SCOPED_TRACE(k);
		XColor c = shown(child("colorMemory", k), 11, 11);
		EXPECT_EQ(c.red, 100 * 257);
		EXPECT_EQ(c.green, 0);
	}
	drag(2, 140, 90);  // cell 35: green 50
	const std::string first = hex(100, 0, 0), last = hex(100, 50, 0);
	EXPECT_EQ(value(), last);
	for (int round = 0; round < 3; round++)
		for (int k = 0; k < 36; k++)
			pick(k);  // used cells load their colour, empty ones take it along
	settle();
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(value(), last);
	EXPECT_EQ(shown(child("colorMemory", 0), 11, 11).green, 0);
	EXPECT_EQ(shown(child("colorMemory", 34), 11, 11).green, 0);
	EXPECT_EQ(shown(child("colorMemory", 35), 11, 11).green, 50 * 257);
	EXPECT_EQ(quit_report(), first + "\n" + last + "\n");
	note("floods", "clicks on memory cells without waiting (all 36, four times)", "143 picks",
	     "cells, STRING and report match the picks");
}

// The cells of another client are freed when it goes; every store into
// them fails. The editor must carry on with its colours and report them.
TEST_F(Editor, CellsFreedByAnExitedClient)
{
	if (!writable_visual(s.d))
		GTEST_SKIP() << "no cells to lend on this display";
	Display *lender = XOpenDisplay(server.display.c_str());
	ASSERT_NE(lender, nullptr);
	Colormap map = DefaultColormap(lender, DefaultScreen(lender));
	unsigned long pixels[3];
	ASSERT_NE(XAllocColorCells(lender, map, False, nullptr, 0, pixels, 3), 0);
	const int levels[3][3] = {{0x20, 0x40, 0x60}, {0x11, 0x22, 0x33}, {0xaa, 0xbb, 0xcc}};
	for (int i = 0; i < 3; i++) {
		XColor c{};
		c.pixel = pixels[i];
		c.red = (unsigned short) (levels[i][0] * 257);
		c.green = (unsigned short) (levels[i][1] * 257);
		c.blue = (unsigned short) (levels[i][2] * 257);
		c.flags = DoRed | DoGreen | DoBlue;
		XStoreColor(lender, map, &c);
	}
	XSync(lender, False);
	launch({std::to_string(pixels[0]), std::to_string(pixels[1]), std::to_string(pixels[2])});
	XCloseDisplay(lender);  // the lender exits: its cells are free now
	XSync(d, False);

	drag(1, 140, 100);  // red 0x20 + 40
	settle();
	const std::string mixed = hex(0x48, 0x40, 0x60);
	EXPECT_EQ(value(), mixed);
	// the editor's own cells in the same failed request were still stored
	EXPECT_EQ(shown(child("redIntensity")).red, 0x48 * 257);
	pick(1);
	settle();
	EXPECT_EQ(value(), hex(0x11, 0x22, 0x33));
	pick(5);
	settle();
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(value(), hex(0x11, 0x22, 0x33));
	EXPECT_EQ(quit_report(), mixed + "\n" + hex(0x11, 0x22, 0x33) + "\n" + hex(0xaa, 0xbb, 0xcc) + "\n");

	// one line per failed request, each naming a freed cell of the memory
	std::istringstream err(editor.err);
	std::set<unsigned long> named;
	int lines = 0;
	for (std::string line; std::getline(err, line); lines++) {
		unsigned long pixel = 0;
		char rest[80] = "";
		ASSERT_EQ(sscanf(line.c_str(), "tintwell: colour cell %lu: %79[^\n]", &pixel, rest), 2)
		    << line;
		EXPECT_TRUE(pixel == pixels[0] || pixel == pixels[1]) << line;
		named.insert(pixel);
	}
	EXPECT_EQ(named, (std::set<unsigned long>{pixels[0], pixels[1]}));
	EXPECT_GE(lines, 4);  // a drag step or more, and three stores of the picks
	note("X errors", "stores into 2 cells freed by the client that lent them (drag, picks)",
	     std::to_string(lines) + " failed requests",
	     "one stderr line each naming the pixel; report of 3 cells; exit 0");
}

// One ordinary session, also run under valgrind by scripts/checks/valgrind.sh:
// a lent cell, drags with all three buttons, picks, selections, Quit.
TEST_F(Editor, Session)
{
	Display *lender = XOpenDisplay(server.display.c_str());
	ASSERT_NE(lender, nullptr);
	// where no cell is writable, the same colour given as a colour
	bool lend = writable_visual(s.d);
	unsigned long lent = lend ? lend_cell(lender, 0x1234, 0x5678, 0x9abc) : 0;
	launch({lend ? std::to_string(lent) : "#123456789abc"});
	EXPECT_EQ(value(), hex(0x12, 0x56, 0x9a));

	drag(1, 100, 90);   // red 0x12 + 10
	drag(2, 50, 100);   // green 0x56 - 50
	drag(3, 140, 100);  // blue 0x9a + 40
	const std::string first = hex(0x1c, 0x24, 0xc2);
	EXPECT_EQ(value(), first);
	pick(3);            // empty: takes the colour along
	drag(1, 140, 130);  // red + 10, cell 3 is used now
	const std::string third = hex(0x26, 0x24, 0xc2);
	pick(0);
	EXPECT_EQ(value(), first);
	pick(7);
	click(d, child("tripleValue"), 20, 8);
	settle();
	EXPECT_EQ(convert_selection(d, "PRIMARY", "STRING", patience_ms()).bytes, first);
	for (const char *t : {"TARGETS", "TIMESTAMP", "TINTWELL_NO_SUCH_TARGET"})
		convert_selection(d, "PRIMARY_COLOR", t, patience_ms());
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	set_pairs(w, atom("TW_PAIRS"), {long(XA_STRING), long(atom("TW_TEXT")),
	                                long(atom("TINTWELL_NO_SUCH_TARGET")), long(atom("TW_BAD"))});
	request("PRIMARY_COLOR", atom("MULTIPLE"), atom("TW_PAIRS"), w);
	EXPECT_EQ(replies(w, 1).size(), 1u);
	own_selection(d, "PRIMARY");
	drag(3, 140, 139);
	const std::string seventh = hex(0x1c, 0x24, 0xc3);
	EXPECT_EQ(value(), seventh);
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(quit_report(), first + "\n" + third + "\n" + seventh + "\n");
	// the lent cell keeps the colour mixed in it
	if (lend) {
		EXPECT_EQ(query_colour(lender, lent).red, 0x1c1c);
	}
	XCloseDisplay(lender);
	note("session",
	     editor_wrapper().empty() ? "start, drags, picks, selections, Quit"
	                              : "the same session under " + editor_wrapper()[0],
	     "1 session", "report of 3 cells; exit 0");
}

// A requestor that never deletes the property of its reply, as many do:
// the editor must keep nothing for it once the reply is sent. A reply to
// the root window is one nobody can take. The requests come a hundred at
// a time, each batch waited for, so what is weighed is what the editor
// keeps per reply, not a burst waiting in its event queue.
TEST_F(Editor, LazyRequestorsLeaveNothingBehind)
{
	const std::string expected = hex(30, 0, 0);
	const bool weighed = editor_wrapper().empty();  // a wrapper's memory is its own
	const int requests = weighed ? 20000 : 1000, batch = 100;
	const bool to_root[] = {false, true};
	Atom lazy = atom("TW_LAZY");
	for (bool root : to_root) {
		const std::string name = root ? "the root window" : "a window of its own";
		SCOPED_TRACE(name);
		launch({}, without_quarantine());  // a fresh editor each, none reusing the other's heap
		drag(1, 140, 110);
		Window requestor = root ? DefaultRootWindow(d)
		                        : XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		auto send = [&](int count) {
			for (int i = 0; i < count; i++) {
				request("PRIMARY_COLOR", XA_STRING, lazy, requestor);
				if (i % batch == batch - 1) {
					ASSERT_EQ(value(), expected);  // behind the batch, so the batch is answered
				}
			}
		};
		send(10 * batch);  // what any first answers allocate
		long before = resident_kib(editor.pid);
		send(requests);
		long after = resident_kib(editor.pid);
		ASSERT_TRUE(running()) << editor.err;
		if (weighed) {
			ASSERT_GT(before, 0);
			EXPECT_LE(after - before, 1024) << before << " KiB before, " << after << " after";
		}
		EXPECT_EQ(read_property(requestor, lazy).bytes, expected);
		XDeleteProperty(d, requestor, lazy);
		EXPECT_EQ(quit_report(), expected + "\n");
		note("selections", "STRING requests whose reply property is never deleted, to " + name,
		     std::to_string(requests) + " requests",
		     "resident memory within 1 MiB of before; every STRING right");
	}
}

// One MULTIPLE of a hundred thousand pairs, and a STRING request sent
// right behind it: both answered, the STRING within a second of the
// MULTIPLE, and the editor's memory back where it was.
TEST_F(Editor, LongMultipleIsAnsweredAndTheNextRequestWithinASecond)
{
	launch({}, without_quarantine());
	drag(3, 140, 75);
	const std::string expected = hex(0, 0, 65);
	const bool weighed = editor_wrapper().empty();
	const int count = weighed ? 100000 : 2000;
	constexpr int PROPERTIES = 20;
	std::vector<Atom> properties;
	for (int i = 0; i < PROPERTIES; i++)
		properties.push_back(atom(("TW_LONG_" + std::to_string(i)).c_str()));
	std::vector<long> pairs;
	for (int i = 0; i < count; i++) {
		pairs.push_back(long(XA_STRING));
		pairs.push_back(long(properties[i % PROPERTIES]));
	}
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	Atom list = atom("TW_PAIRS"), behind = atom("TW_BEHIND");
	Window next = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	set_pairs(w, list, pairs);
	XSync(d, False);
	long before = resident_kib(editor.pid);
	auto sent = std::chrono::steady_clock::now();
	request("PRIMARY_COLOR", atom("MULTIPLE"), list, w);
	request("PRIMARY_COLOR", XA_STRING, behind, next);
	std::vector<XSelectionEvent> got = replies(next, 1);
	auto answered = std::chrono::steady_clock::now() - sent;
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].property, behind);
	if (weighed) {
		EXPECT_LT(answered, std::chrono::seconds(1))
			<< std::chrono::duration_cast<std::chrono::milliseconds>(answered).count() << " ms";
	}
	got = replies(w, 1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].property, list);
	Property p = read_property(next, behind);
	EXPECT_EQ(p.type, XA_STRING);
	EXPECT_EQ(p.bytes, expected);
	long after = resident_kib(editor.pid);
	for (Atom property : properties)
		EXPECT_EQ(read_property(w, property).bytes, expected);
	EXPECT_EQ(read_property(w, list).items, pairs);  // no pair refused
	if (weighed) {
		ASSERT_GT(before, 0);
		EXPECT_LE(after - before, 1024) << before << " KiB before, " << after << " after";
	}
	EXPECT_TRUE(running()) << editor.err;
	EXPECT_EQ(quit_report(), expected + "\n");
	note("selections", "one MULTIPLE of STRING pairs, a STRING request right behind it",
	     std::to_string(count) + " pairs",
	     weighed ? "both answered right, the STRING within 1 s; resident memory within 1 MiB of before"
	             : "both answered right");
}
