// The value as other programs paste it: whole, however long the format
// makes it, in the encoding each text target names, through PRIMARY_COLOR
// and PRIMARY; and CLIPBOARD, copied with Ctrl+C or the Copy key anywhere
// in the window, kept as it was copied, and handed to a clipboard manager
// when the editor ends. Read by a
// second client, and by a small clipboard manager of the test's own.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness/session.h"

using harness::Components;
using harness::Session;

namespace {

std::string ask(const Session &s, const char *selection, const char *target = "STRING")
{
	harness::SelectionReply r = harness::convert_selection(s.d, selection, target);
	if (!r.answered)
		return "(no answer)";
	return r.refused ? "(refused)" : r.bytes;
}

// Ctrl+C with the pointer in the named widget.
void copy_in(const Session &s, const char *widget, int cell = 0)
{
	harness::move_pointer(s.d, s.child(widget, cell), 3, 3);
	harness::control_key(s, XK_c);
}

// A click sent to a window, as a window that is off the screen can still
// be sent one: press and release of button 1.
void send_click(Display *d, Window window)
{
	for (int type : {ButtonPress, ButtonRelease}) {
		XEvent e{};
		e.xbutton.type = type;
		e.xbutton.window = window;
		e.xbutton.root = DefaultRootWindow(d);
		e.xbutton.x = 10;
		e.xbutton.y = 5;
		e.xbutton.button = Button1;
		e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
		e.xbutton.same_screen = True;
		XSendEvent(d, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
	}
	XSync(d, False);
}

TEST(WholeValue, ALongFormatIsPastedWholeThroughEverySelection)
{
	Session s = harness::start_session({{0xff00, 0x8000, 0x0000}}, {"-format", "rgb(%d, %d, %d)"});
	const std::string value = "rgb(255, 128, 0)";
	EXPECT_EQ(ask(s, "PRIMARY_COLOR"), value);
	EXPECT_EQ(ask(s, "PRIMARY_COLOR", "UTF8_STRING"), value);
	harness::click_in(s, "tripleValue", 0, 20, 5, 1);  // the toggle on: PRIMARY too
	EXPECT_EQ(ask(s, "PRIMARY"), value);
	EXPECT_EQ(ask(s, "PRIMARY", "TEXT"), value);
	copy_in(s, "mixedColor");
	EXPECT_EQ(ask(s, "CLIPBOARD"), value);

	harness::click_in(s, "blueScroll", 0, 7, 120, 1);
	EXPECT_EQ(ask(s, "PRIMARY_COLOR"), "rgb(255, 128, 1)");
	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "rgb(255, 128, 1)\n");
	harness::end_session(s);
}

// A %c of a zero level writes a NUL. The report has every byte printf
// gives, the NUL and the rest of the line; a text target cannot hold a
// NUL, so every selection carries the rest of the text without it.
TEST(WholeValue, ANulOfTheFormatCutsNothing)
{
	Session s = harness::start_session({{0x4100, 0x0000, 0x4200}, {0x4300, 0x4400, 0x0000}},
	                                   {"-format", "%c%c%c"});
	for (const char *target : {"STRING", "UTF8_STRING", "TEXT"})
		EXPECT_EQ(ask(s, "PRIMARY_COLOR", target), "AB") << target;
	copy_in(s, "mixedColor");
	EXPECT_EQ(ask(s, "CLIPBOARD"), "AB");
	EXPECT_EQ(ask(s, "CLIPBOARD", "UTF8_STRING"), "AB");
	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, std::string("A\0B\nCD\0\n", 8));
	EXPECT_EQ(s.editor.err, "");
	harness::end_session(s);
}

// A locale of the test's own, made with localedef into dir from the POSIX
// definitions and a charmap; false if this system cannot make one.
bool make_locale(const std::string &dir, const std::string &name, const std::string &charmap)
{
	harness::Child c = harness::spawn({"localedef", "-i", "POSIX", "-f", charmap, dir + "/" + name});
	harness::wait_exit(c);  // 1 for its warnings about categories POSIX leaves out
	return access((dir + "/" + name + "/LC_CTYPE").c_str(), R_OK) == 0;
}

// The text targets in their own encodings, converted from the locale's:
// STRING is ISO 8859-1, a character it cannot carry sent as '?', and
// UTF8_STRING is UTF-8; TEXT is UTF8_STRING for a text that is not plain
// ASCII. The C locale's text is read as UTF-8. Through PRIMARY_COLOR,
// PRIMARY, CLIPBOARD and a MULTIPLE of all three targets alike.
TEST(WholeValue, StringIsLatin1AndUtf8StringUtf8)
{
	struct Case {
		const char *name;
		const char *locale;    // LC_ALL
		const char *charmap;   // made with localedef, or null: one the system has
		const char *format;
		const char *latin1, *utf8;
	};
	const Case cases[] = {
		{"degree sign, UTF-8 locale", "C.UTF-8", nullptr, "%d\u00b0 %d %d", "255\xb0 128 0",
		 "255\xc2\xb0 128 0"},
		{"degree sign, C locale", "C", nullptr, "%d\u00b0 %d %d", "255\xb0 128 0",
		 "255\xc2\xb0 128 0"},
		{"an arrow, past Latin-1", "C.UTF-8", nullptr, "%d\u00b0 %d\u2192%d", "255\xb0 128?0",
		 "255\xc2\xb0 128\xe2\x86\x92" "0"},
		{"a byte that starts no UTF-8", "C.UTF-8", nullptr, "%d %d %d\xff", "255 128 0?",
		 "255 128 0?"},
		{"degree and euro signs, ISO 8859-15 locale", "tw.ISO-8859-15", "ISO-8859-15",
		 "%d\xb0 %d %d \xa4", "255\xb0 128 0 ?", "255\xc2\xb0 128 0 \xe2\x82\xac"},
	};
	Session s;
	ASSERT_NE(harness::open_session(s), nullptr);
	char dir[] = "/tmp/tintwell-locale-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	Display *d = s.d;
	auto atom = [d](const char *name) { return XInternAtom(d, name, False); };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> env = {std::string("LC_ALL=") + c.locale};
		if (c.charmap) {
			if (!make_locale(dir, c.locale, c.charmap)) {
				printf("skipped: no %s locale (localedef needs the locales package)\n", c.charmap);
				continue;
			}
			env.push_back(std::string("LOCPATH=") + dir);
		}
		ASSERT_TRUE(harness::launch(
			s, {"-format", c.format, harness::colour_argument(d, 0xff00, 0x8000, 0)}, env))
			<< s.editor.err;
		harness::click_in(s, "tripleValue", 0, 20, 5, 1);  // the toggle on: PRIMARY too
		copy_in(s, "mixedColor");
		struct Expected {
			const char *target, *type, *bytes;
		};
		const Expected expected[] = {{"STRING", "STRING", c.latin1},
		                             {"UTF8_STRING", "UTF8_STRING", c.utf8},
		                             {"TEXT", "UTF8_STRING", c.utf8}};
		for (const char *selection : {"PRIMARY_COLOR", "PRIMARY", "CLIPBOARD"})
			for (const Expected &e : expected) {
				SCOPED_TRACE(std::string(selection) + " " + e.target);
				harness::SelectionReply r = harness::convert_selection(d, selection, e.target);
				ASSERT_TRUE(r.answered && !r.refused);
				EXPECT_EQ(harness::atom_name(d, r.type), e.type);
				EXPECT_EQ(r.format, 8);
				EXPECT_EQ(r.bytes, e.bytes);
			}

		Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		const long pairs[] = {long(XA_STRING), long(atom("TW_STRING")),
		                      long(atom("UTF8_STRING")), long(atom("TW_UTF8_STRING")),
		                      long(atom("TEXT")), long(atom("TW_TEXT"))};
		XChangeProperty(d, w, atom("TW_PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace,
		                reinterpret_cast<const unsigned char *>(pairs), 6);
		XConvertSelection(d, atom("PRIMARY_COLOR"), atom("MULTIPLE"), atom("TW_PAIRS"), w,
		                  CurrentTime);
		XSync(d, False);
		XEvent notify{};
		ASSERT_TRUE(harness::eventually(
			[&] { return XCheckTypedWindowEvent(d, w, SelectionNotify, &notify); },
			harness::patience_ms()));
		EXPECT_EQ(notify.xselection.property, atom("TW_PAIRS"));
		for (const Expected &e : expected) {
			SCOPED_TRACE(std::string("MULTIPLE ") + e.target);
			Atom type = None;
			int format = 0;
			unsigned long count = 0, after = 0;
			unsigned char *data = nullptr;
			XGetWindowProperty(d, w, atom((std::string("TW_") + e.target).c_str()), 0, 1024, False,
			                   AnyPropertyType, &type, &format, &count, &after, &data);
			EXPECT_EQ(harness::atom_name(d, type), e.type);
			EXPECT_EQ(std::string(reinterpret_cast<char *>(data), count), e.bytes);
			if (data)
				XFree(data);
		}
		EXPECT_EQ(harness::quit(s), 0) << s.editor.err;
	}
	harness::end_session(s);
	std::filesystem::remove_all(dir);
}

// The copy keys are accelerators, installed where keys arrive: each keeps
// its own bindings, and Ctrl+C copies wherever the pointer is.
TEST(Clipboard, CtrlCCopiesTheValueOverEveryPartOfTheWindow)
{
	Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
	EXPECT_EQ(harness::selection_owner(s.d, "CLIPBOARD"), 0u);  // nothing copied yet
	struct Place {
		const char *widget;
		int cell;
	} places[] = {{"mixedColor", 0}, {"redScroll", 0},   {"lockedScroll", 0}, {"hueScroll", 0},
	              {"tripleValue", 0}, {"quit", 0},       {"title", 0},        {"redLocked", 0},
	              {"redIntensity", 0}, {"colorMemory", 0}, {"colorMemory", 35}};
	int red = 0x10;
	for (const Place &p : places) {
		SCOPED_TRACE(testing::Message() << p.widget << " " << p.cell);
		harness::click_in(s, "redScroll", 0, 7, 120, 1);  // a new value each time
		red++;
		char expected[8];
		snprintf(expected, sizeof expected, "#%02x2030", red);
		copy_in(s, p.widget, p.cell);
		EXPECT_EQ(ask(s, "CLIPBOARD"), expected);
	}
	// nothing else happened on the way: no cell picked, no quit
	EXPECT_EQ(harness::value_text(s), "#1b2030");

	// as under a window manager that gives the window the focus: the
	// keys go to the shell while the pointer is elsewhere
	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	XSetInputFocus(s.d, s.shell, RevertToPointerRoot, CurrentTime);
	XTestFakeMotionEvent(s.d, DefaultScreen(s.d), 1000, 750, CurrentTime);
	harness::control_key(s, XK_c);
	EXPECT_EQ(ask(s, "CLIPBOARD"), "#1c2030");
	XSetInputFocus(s.d, PointerRoot, RevertToPointerRoot, CurrentTime);

	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "#1c2030\n");
	harness::end_session(s);
}

// In mixedColor "<Key>c" would match Ctrl+C as well: Ctrl+C copies there
// and leaves the example text alone, plain c still colours the text.
TEST(Clipboard, CtrlCInTheSwatchCopiesAndPlainCStillColoursTheText)
{
	Session s = harness::start_session({{0x4000, 0x8000, 0xc000}});
	std::set<unsigned long> white_text = harness::swatch_pixels(s);
	ASSERT_EQ(white_text.size(), 2u);
	copy_in(s, "mixedColor");
	EXPECT_EQ(ask(s, "CLIPBOARD"), "#4080c0");
	EXPECT_EQ(harness::swatch_pixels(s), white_text);

	harness::tap_key(s.d, XK_c);
	harness::settle(s);
	EXPECT_EQ(harness::swatch_pixels(s), std::set<unsigned long>{harness::shown_pixel(s)});
	harness::end_session(s);
}

// What was copied stays the clipboard's, whatever is edited after it;
// PRIMARY_COLOR follows the colour as before.
TEST(Clipboard, KeepsTheValueCopiedThroughLaterEdits)
{
	Session s = harness::start_session({{0x1000, 0x2000, 0x3000}, {0xff00, 0xff00, 0xff00}});
	copy_in(s, "redScroll");
	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	harness::click_in(s, "colorMemory", 1, 5, 5, 1);
	harness::click_in(s, "greenScroll", 0, 7, 120, 3);
	EXPECT_EQ(harness::value_text(s), "#fffeff");
	for (const char *target : {"STRING", "UTF8_STRING", "TEXT"}) {
		SCOPED_TRACE(target);
		harness::SelectionReply r = harness::convert_selection(s.d, "CLIPBOARD", target);
		ASSERT_TRUE(r.answered);
		ASSERT_FALSE(r.refused);
		EXPECT_EQ(r.format, 8);
		EXPECT_EQ(harness::atom_name(s.d, r.type),
		          std::string(target) == "UTF8_STRING" ? "UTF8_STRING" : "STRING");
		EXPECT_EQ(r.bytes, "#102030");
	}
	harness::SelectionReply targets = harness::convert_selection(s.d, "CLIPBOARD", "TARGETS");
	std::vector<std::string> names = harness::atom_names(s.d, targets);
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
	          (std::set<std::string>{"TARGETS", "MULTIPLE", "TIMESTAMP", "STRING", "UTF8_STRING",
	                                 "TEXT"}));
	EXPECT_EQ(names.size(), 6u);
	EXPECT_EQ(harness::convert_selection(s.d, "CLIPBOARD", "TIMESTAMP").items.size(), 1u);
	EXPECT_EQ(ask(s, "CLIPBOARD", "PIXMAP"), "(refused)");

	// a copy again takes the value of the moment
	copy_in(s, "quit");
	EXPECT_EQ(ask(s, "CLIPBOARD"), "#fffeff");
	EXPECT_EQ(harness::quit(s), 0);
	EXPECT_EQ(s.editor.out, "#112030\n#fffeff\n");
	harness::end_session(s);
}

// MULTIPLE, which the toolkit serves from the same conversions: each
// pair answered or marked refused, in one request.
TEST(Clipboard, MultipleIsAnsweredPairByPair)
{
	Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
	copy_in(s, "mixedColor");
	Display *d = s.d;
	auto atom = [d](const char *name) { return XInternAtom(d, name, False); };
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	const long pairs[] = {long(atom("UTF8_STRING")), long(atom("TW_TEXT")),
	                      long(atom("TARGETS")),     long(atom("TW_LIST")),
	                      long(atom("PIXMAP")),      long(atom("TW_NONE"))};
	XChangeProperty(d, w, atom("TW_PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace,
	                reinterpret_cast<const unsigned char *>(pairs), 6);
	XConvertSelection(d, atom("CLIPBOARD"), atom("MULTIPLE"), atom("TW_PAIRS"), w, CurrentTime);
	XSync(d, False);
	XEvent e{};
	ASSERT_TRUE(harness::eventually([&] { return XCheckTypedWindowEvent(d, w, SelectionNotify, &e); },
	                                harness::patience_ms()));
	EXPECT_EQ(e.xselection.property, atom("TW_PAIRS"));

	auto read = [&](const char *property, std::string *bytes, unsigned long *count) {
		Atom type = None;
		int format = 0;
		unsigned long after = 0;
		unsigned char *data = nullptr;
		XGetWindowProperty(d, w, atom(property), 0, 1024, False, AnyPropertyType, &type, &format,
		                   count, &after, &data);
		if (bytes && format == 8)
			bytes->assign(reinterpret_cast<char *>(data), *count);
		if (data)
			XFree(data);
		return type;
	};
	std::string text;
	unsigned long count = 0;
	EXPECT_EQ(read("TW_TEXT", &text, &count), atom("UTF8_STRING"));
	EXPECT_EQ(text, "#102030");
	EXPECT_EQ(read("TW_LIST", nullptr, &count), XA_ATOM);
	EXPECT_EQ(count, 6u);
	EXPECT_EQ(read("TW_NONE", nullptr, &count), Atom(None));
	harness::end_session(s);
}

// Another client's copy takes CLIPBOARD; the toggle and PRIMARY_COLOR
// do not care.
TEST(Clipboard, AnotherClientsCopyTakesItAndNothingElse)
{
	Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
	harness::click_in(s, "tripleValue", 0, 20, 5, 1);
	copy_in(s, "mixedColor");
	Window editor_window = harness::selection_owner(s.d, "CLIPBOARD");
	ASSERT_NE(editor_window, 0u);
	ASSERT_NE(harness::own_selection(s.d, "CLIPBOARD"), 0u);
	harness::settle(s);
	EXPECT_EQ(ask(s, "PRIMARY"), "#102030");
	EXPECT_EQ(harness::selection_owner(s.d, "PRIMARY_COLOR"),
	          harness::selection_owner(s.d, "PRIMARY"));
	copy_in(s, "mixedColor");
	EXPECT_EQ(harness::selection_owner(s.d, "CLIPBOARD"), editor_window);
	harness::end_session(s);
}

// A keyboard's Copy key gives the keysym XF86Copy. Xvfb's keyboard has
// none, so one free key is given it, as a keyboard that has one maps it.
TEST(Clipboard, TheCopyKeyCopiesToo)
{
	Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
	int low = 0, high = 0, per = 0;
	XDisplayKeycodes(s.d, &low, &high);
	KeySym *map = XGetKeyboardMapping(s.d, KeyCode(low), high - low + 1, &per);
	int free_key = 0;
	for (int code = high; code >= low && !free_key; code--) {
		bool empty = true;
		for (int i = 0; i < per; i++)
			empty = empty && map[(code - low) * per + i] == NoSymbol;
		if (empty)
			free_key = code;
	}
	XFree(map);
	ASSERT_NE(free_key, 0);
	KeySym copy = XF86XK_Copy;
	XChangeKeyboardMapping(s.d, free_key, 1, &copy, 1);
	XSync(s.d, False);

	harness::click_in(s, "redScroll", 0, 7, 120, 1);
	harness::move_pointer(s.d, s.child("hueScroll"), 3, 3);
	XTestFakeKeyEvent(s.d, unsigned(free_key), True, CurrentTime);
	XTestFakeKeyEvent(s.d, unsigned(free_key), False, CurrentTime);
	XSync(s.d, False);
	harness::settle(s);
	EXPECT_EQ(ask(s, "CLIPBOARD"), "#112030");
	harness::end_session(s);
}

// ---- a clipboard manager of the test's own

using harness::Clock;
using harness::ms_since;

// Owns CLIPBOARD_MANAGER on a connection of its own. Asked to convert it
// to SAVE_TARGETS, it reads the requestor's list of targets, converts
// CLIPBOARD to each from its owner, keeps what it gets and then answers,
// unless it is one that never answers.
struct Manager {
	Display *d = nullptr;
	Window window = 0;
	bool answers = true;
	bool asked = false;
	std::vector<std::string> targets;  // as the requestor listed them
	std::vector<std::pair<std::string, std::string>> kept;  // target, bytes
	XSelectionRequestEvent request{};  // the SAVE_TARGETS request, once asked
};

Manager start_manager(const Session &s, bool answers = true)
{
	Manager m;
	m.answers = answers;
	m.d = XOpenDisplay(s.server.display.c_str());
	m.window = XCreateSimpleWindow(m.d, DefaultRootWindow(m.d), 0, 0, 1, 1, 0, 0, 0);
	XSetSelectionOwner(m.d, XInternAtom(m.d, "CLIPBOARD_MANAGER", False), m.window, CurrentTime);
	XSync(m.d, False);
	return m;
}

// The manager's answer to SAVE_TARGETS: it has what it wants.
void answer_save(Manager &m, const XSelectionRequestEvent &request)
{
	// a side-effect target answers with an empty property of type NULL
	XChangeProperty(m.d, request.requestor, request.property, XInternAtom(m.d, "NULL", False),
	                32, PropModeReplace, nullptr, 0);
	XEvent reply{};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.property = request.property;
	reply.xselection.time = request.time;
	XSendEvent(m.d, request.requestor, False, NoEventMask, &reply);
	XSync(m.d, False);
}

void save(Manager &m, const XSelectionRequestEvent &request)
{
	m.asked = true;
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char *data = nullptr;
	if (request.property != None)
		XGetWindowProperty(m.d, request.requestor, request.property, 0, 1024, False, XA_ATOM,
		                   &type, &format, &count, &after, &data);
	for (unsigned long i = 0; type == XA_ATOM && i < count; i++)
		m.targets.push_back(harness::atom_name(m.d, reinterpret_cast<Atom *>(data)[i]));
	if (data)
		XFree(data);
	m.request = request;
	if (!m.answers)
		return;
	for (const std::string &target : m.targets) {
		harness::SelectionReply r = harness::convert_selection(m.d, "CLIPBOARD", target);
		m.kept.emplace_back(target, r.answered && !r.refused ? r.bytes : "(none)");
	}
	answer_save(m, request);
}

// Serves until it has been asked, or for timeout_ms.
void serve(Manager &m, int timeout_ms)
{
	Atom save_targets = XInternAtom(m.d, "SAVE_TARGETS", False);
	auto start = Clock::now();
	while (!m.asked && Clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
		if (!XPending(m.d)) {
			pollfd p{ConnectionNumber(m.d), POLLIN, 0};
			poll(&p, 1, 10);
			continue;
		}
		XEvent e;
		XNextEvent(m.d, &e);
		if (e.type == SelectionRequest && e.xselectionrequest.target == save_targets)
			save(m, e.xselectionrequest);
	}
}

void stop_manager(Manager &m)
{
	XCloseDisplay(m.d);
	m.d = nullptr;
}

TEST(ClipboardManager, GetsTheCopyAtEveryEndingWithTheDisplay)
{
	struct Case {
		const char *name;
		int sig;  // 0: the Quit button
		int status;
	} cases[] = {{"Quit", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGHUP", SIGHUP, 128 + SIGHUP}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Session s = harness::start_session({{0x1000, 0x2000, 0x3000}}, {"-format", "rgb(%d, %d, %d)"});
		Manager m = start_manager(s);
		copy_in(s, "mixedColor");
		harness::click_in(s, "redScroll", 0, 7, 120, 1);  // edited after the copy
		if (c.sig)
			harness::signal_child(s.editor, c.sig);
		else
			harness::click(s.d, s.child("quit"), 10, 5, 1);
		serve(m, 10000);
		EXPECT_EQ(harness::wait_exit(s.editor), c.status);
		EXPECT_EQ(s.editor.out, "rgb(17, 32, 48)\n");
		EXPECT_EQ(s.editor.err, "");
		EXPECT_TRUE(m.asked);
		EXPECT_EQ(m.targets, (std::vector<std::string>{"UTF8_STRING", "STRING"}));
		using Kept = std::vector<std::pair<std::string, std::string>>;
		EXPECT_EQ(m.kept, (Kept{{"UTF8_STRING", "rgb(16, 32, 48)"}, {"STRING", "rgb(16, 32, 48)"}}));
		stop_manager(m);
		harness::end_session(s);
	}
}

// No copy made, or the copy since taken by another client: the manager
// is not troubled.
TEST(ClipboardManager, IsAskedOnlyWhileTheEditorHoldsTheClipboard)
{
	for (bool copied : {false, true}) {
		SCOPED_TRACE(copied ? "copied, then taken" : "never copied");
		Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
		Manager m = start_manager(s);
		if (copied) {
			copy_in(s, "mixedColor");
			harness::own_selection(s.d, "CLIPBOARD");
			harness::settle(s);
		}
		harness::click(s.d, s.child("quit"), 10, 5, 1);
		EXPECT_EQ(harness::wait_exit(s.editor), 0);
		EXPECT_EQ(s.editor.out, "#102030\n");
		serve(m, 100);  // a request would be waiting by now
		EXPECT_FALSE(m.asked);
		stop_manager(m);
		harness::end_session(s);
	}
}

// A manager that never answers holds the end up only for its two
// seconds. The first ending decides: a signal meanwhile ends the wait at
// once with the first ending's status, and another Quit (sent to the
// window, which is gone from the screen) changes nothing at all. The
// report is written once, before any wait.
TEST(ClipboardManager, DuringTheWaitTheFirstEndingDecides)
{
	enum class Second { Nothing, Quit, Signal };
	struct Case {
		const char *name;
		int first_signal;  // 0: the Quit button
		Second second;
		int second_signal;
		int status;
	} cases[] = {
	    {"Quit, waiting it out", 0, Second::Nothing, 0, 0},
	    {"Quit, then SIGINT", 0, Second::Signal, SIGINT, 0},
	    {"SIGTERM, then Quit", SIGTERM, Second::Quit, 0, 128 + SIGTERM},
	    {"SIGHUP, then SIGTERM", SIGHUP, Second::Signal, SIGTERM, 128 + SIGHUP},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
		Manager m = start_manager(s, false);
		copy_in(s, "mixedColor");
		Window quit_button = s.child("quit");
		auto first = Clock::now();
		if (c.first_signal)
			harness::signal_child(s.editor, c.first_signal);
		else
			harness::click(s.d, quit_button, 10, 5, 1);
		serve(m, 10000);
		ASSERT_TRUE(m.asked);
		auto second = Clock::now();
		if (c.second == Second::Signal)
			harness::signal_child(s.editor, c.second_signal);
		else if (c.second == Second::Quit)
			send_click(s.d, quit_button);
		EXPECT_EQ(harness::wait_exit(s.editor, 10000), c.status);
		if (c.second == Second::Signal)
			EXPECT_LT(ms_since(second), 1000);
		else  // the whole wait
			EXPECT_GE(ms_since(first), 1950);
		EXPECT_LT(ms_since(first), 2500);
		EXPECT_EQ(s.editor.out, "#102030\n");
		EXPECT_EQ(s.editor.err, "");
		stop_manager(m);
		harness::end_session(s);
	}
}

// ---- managers that keep the editor from ending, each on a thread of
// its own while the test watches the editor's window and its end

enum class Keeping { NeverAnswers, AnswersLate, ConvertsInALoop, AsksAHugeMultiple };

// What the manager does once asked, until stop is set.
void keep_waiting(Manager &m, Keeping how, const std::atomic<bool> &stop)
{
	serve(m, 10000);
	if (!m.asked)
		return;
	Display *d = m.d;
	auto atom = [d](const char *name) { return XInternAtom(d, name, False); };
	auto pause = [&stop](int ms) {
		for (int i = 0; i < ms / 10 && !stop; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	};
	switch (how) {
	case Keeping::NeverAnswers:
		pause(10000);
		break;
	case Keeping::AnswersLate:
		pause(3000);
		if (!stop)
			answer_save(m, m.request);
		break;
	case Keeping::ConvertsInALoop:
		while (!stop)
			harness::convert_selection(d, "CLIPBOARD", "UTF8_STRING", 200);
		break;
	case Keeping::AsksAHugeMultiple: {
		constexpr int PAIRS = 200000;
		std::vector<long> pairs;
		for (int i = 0; i < PAIRS; i++) {
			pairs.push_back(long(i % 2 ? XA_STRING : atom("UTF8_STRING")));
			pairs.push_back(long(atom(i % 2 ? "TW_KEPT_STRING" : "TW_KEPT_UTF8")));
		}
		XChangeProperty(d, m.window, atom("TW_PAIRS"), atom("ATOM_PAIR"), 32, PropModeReplace,
		                reinterpret_cast<const unsigned char *>(pairs.data()), int(pairs.size()));
		XConvertSelection(d, atom("CLIPBOARD"), atom("MULTIPLE"), atom("TW_PAIRS"), m.window,
		                  CurrentTime);
		XSync(d, False);
		XEvent e;
		while (!stop && !XCheckTypedWindowEvent(d, m.window, SelectionNotify, &e))
			pause(10);
		if (!stop)
			answer_save(m, m.request);
		break;
	}
	}
}

// Whatever the manager does, Quit takes the window off the screen at once,
// then writes the report and closes standard output before the wait (a
// pipeline goes on at once), and the editor ends within two seconds; a
// manager with no answer in that time gets the whole two seconds.
TEST(ClipboardManager, WhateverItDoesTheWindowGoesAtOnceAndTheEndWithinTwoSeconds)
{
	struct Case {
		const char *name;
		Keeping how;
		bool answers_in_time;
	} cases[] = {
	    {"never answers", Keeping::NeverAnswers, false},
	    {"answers after three seconds", Keeping::AnswersLate, false},
	    {"converts CLIPBOARD in a loop", Keeping::ConvertsInALoop, false},
	    {"asks for a MULTIPLE of 200,000 pairs", Keeping::AsksAHugeMultiple, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Session s = harness::start_session({{0x1000, 0x2000, 0x3000}});
		Manager m = start_manager(s, false);
		copy_in(s, "mixedColor");
		XSelectInput(s.d, s.shell, StructureNotifyMask);
		XSync(s.d, False);
		std::atomic<bool> stop{false};
		std::thread manager(keep_waiting, std::ref(m), c.how, std::cref(stop));

		harness::click(s.d, s.child("quit"), 10, 5, 1);
		auto quit = Clock::now();
		XEvent e;
		bool gone = false;
		while (!gone && Clock::now() - quit < std::chrono::milliseconds(1000)) {
			gone = XCheckTypedWindowEvent(s.d, s.shell, UnmapNotify, &e) ||
			       XCheckTypedWindowEvent(s.d, s.shell, DestroyNotify, &e);
			pollfd p{ConnectionNumber(s.d), POLLIN, 0};
			if (!gone)
				poll(&p, 1, 5);
		}
		long gone_after = ms_since(quit);
		EXPECT_TRUE(gone);
		EXPECT_LT(gone_after, 100);
		// then the report, and the end of standard output, before any wait:
		// a reader of the pipe is not held up by the manager
		EXPECT_TRUE(harness::output_ends(s.editor, 1000));
		EXPECT_EQ(s.editor.out, "#102030\n");
		if (!c.answers_in_time) {
			EXPECT_EQ(waitpid(s.editor.pid, nullptr, WNOHANG), 0) << "no longer waiting";
		}

		int status = harness::wait_exit(s.editor, 10000);
		long ended_after = ms_since(quit);
		stop = true;  // before the late answer, to a window gone
		manager.join();
		EXPECT_EQ(status, 0);
		if (!c.answers_in_time) {
			EXPECT_GE(ended_after, 1950);
		}
		EXPECT_LT(ended_after, 2300);
		EXPECT_EQ(s.editor.out, "#102030\n");
		EXPECT_EQ(s.editor.err, "");
		EXPECT_TRUE(m.asked);
		stop_manager(m);
		harness::end_session(s);
	}
}

}  // namespace
