// However the editor ends, the report comes out once, whole, by the
// format, with the exit status that ending calls for: the Quit button,
// the window manager's close, SIGTERM, SIGINT and SIGHUP, and the X server
// going away under it, at any moment from the connection on, in the
// start-up and in the middle of a long selection answer too. A report
// that cannot be written is a failure. Everything is read from the real
// program's standard output, standard error and exit status.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "harness/link.h"
#include "harness/session.h"

using harness::Components;
using harness::Session;

namespace {

using harness::Clock;
using harness::ms_since;

// Two cells of the test's own; the editor lowers the red of the first by
// one level before each ending, so the report shows the current colour
// saved into its cell.
const std::vector<Components> CELLS = {{0xffff, 0x0000, 0x8000}, {0x1000, 0x2000, 0x3000}};
constexpr char REPORT[] = "#fe0080\n#102030\n";

Session edited_session(const std::vector<std::string> &args = {})
{
	Session s = harness::start_session(CELLS, args);
	harness::click_in(s, "redScroll", 0, 7, 120, 3);
	return s;
}

enum class Ending { QuitButton, WindowManager, Signal };

struct EndingCase {
	const char *name;
	Ending how;
	int sig;  // for Signal
	int status;
};

const EndingCase endings[] = {
    {"the Quit button", Ending::QuitButton, 0, 0},
    {"the window manager's close", Ending::WindowManager, 0, 0},
    {"SIGTERM", Ending::Signal, SIGTERM, 128 + SIGTERM},
    {"SIGINT", Ending::Signal, SIGINT, 128 + SIGINT},
    {"SIGHUP", Ending::Signal, SIGHUP, 128 + SIGHUP},
};

// Starts the ending without waiting for the exit.
void begin(Session &s, const EndingCase &c)
{
	switch (c.how) {
	case Ending::QuitButton:
		harness::click(s.d, s.child("quit"), 10, 5, 1);
		break;
	case Ending::WindowManager:
		send_protocol(s, "WM_DELETE_WINDOW");
		break;
	case Ending::Signal:
		harness::signal_child(s.editor, c.sig);
		break;
	}
}

TEST(Endings, EachWritesTheReportOnceWithItsStatus)
{
	struct Args {
		std::vector<std::string> args;
		const char *report;
	} argument_cases[] = {
	    {{}, REPORT},
	    {{"-format", "rgb(%d, %d, %d)"}, "rgb(254, 0, 128)\nrgb(16, 32, 48)\n"},
	    {{"-silent"}, ""},
	};
	for (const Args &a : argument_cases)
		for (const EndingCase &c : endings) {
			SCOPED_TRACE(testing::Message() << c.name << ", args "
			                                << testing::PrintToString(a.args));
			Session s = edited_session(a.args);
			begin(s, c);
			EXPECT_EQ(harness::wait_exit(s.editor), c.status);
			EXPECT_EQ(s.editor.out, a.report);
			EXPECT_EQ(s.editor.err, "");
			harness::end_session(s);
		}
}

// The signal arrives while the editor sits idle in its main loop, with
// no X event to follow: it must end at once all the same, well before the
// grace that cuts the connection of an editor stuck in an event.
TEST(Endings, AnIdleEditorEndsOnASignalAlone)
{
	Session s = edited_session();
	XSync(s.d, False);
	usleep(200 * 1000);  // well into its wait for the next event
	auto sent = Clock::now();
	harness::signal_child(s.editor, SIGTERM);
	EXPECT_EQ(harness::wait_exit(s.editor, 5000), 128 + SIGTERM);
	if (harness::editor_wrapper().empty()) {
		EXPECT_LT(ms_since(sent), 200);
	}
	EXPECT_EQ(s.editor.out, REPORT);
	EXPECT_EQ(s.editor.err, "");
	harness::end_session(s);
}

// The editor with a poll() that raises signals just before the
// toolkit's wait, once the flag file appears (harness/signal_in_wait.cpp):
// SIGTERM, or the signals listed, in order. The flag's path is kept in
// s for raise_in_wait.
struct SignalsInWait {
	std::string dir, flag;

	SignalsInWait()
	{
		char tmpl[] = "/tmp/tintwell-signal-XXXXXX";
		if (mkdtemp(tmpl))
			dir = tmpl;
		flag = dir + "/now";
	}
	~SignalsInWait()
	{
		unlink(flag.c_str());
		rmdir(dir.c_str());
	}
	bool launch(Session &s, const std::string &signals = "")
	{
		std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
		std::vector<std::string> env = {
		    "LD_PRELOAD=" SIGNAL_IN_WAIT, "TINTWELL_TEST_SIGNAL_FLAG=" + flag,
		    // the sanitizers' runtime is then no longer the first library
		    "ASAN_OPTIONS=" + asan + ":verify_asan_link_order=0"};
		if (!signals.empty())
			env.push_back("TINTWELL_TEST_SIGNALS=" + signals);
		if (!harness::open_session(s, 8))
			return false;
		s.cells = {harness::lend_cell(s.d, 0xffff, 0, 0x8000)};
		return harness::launch(s, {std::to_string(s.cells[0])}, env);
	}
	// Makes the flag, then wakes the editor with an event it ignores;
	// returns when it woke it.
	Clock::time_point raise_in_wait(const Session &s)
	{
		XSync(s.d, False);
		usleep(100 * 1000);  // into its wait
		close(open(flag.c_str(), O_CREAT | O_WRONLY, 0600));
		auto woken = Clock::now();
		send_protocol(s, "WM_TAKE_FOCUS");
		return woken;
	}
	bool raised() const { return access(flag.c_str(), F_OK) == -1; }
};

// The toolkit runs a signal it was told of when it looks, before each
// wait, and when the signal breaks its wait. One that comes between the
// look and the wait must still end the editor at once, with the clipboard
// handed over and not through the connection cut at the end of the grace.
// The editor runs with a poll() that raises SIGTERM just there, once the
// test has made its flag; the event that wakes the editor is one it
// ignores, and nothing follows it.
TEST(Endings, ASignalJustBeforeTheWaitEndsAnIdleEditorAtOnce)
{
	if (!harness::editor_wrapper().empty())
		GTEST_SKIP() << "the editor runs under a wrapper";
	SignalsInWait preload;
	Session s;
	ASSERT_TRUE(preload.launch(s)) << s.editor.err;
	EXPECT_EQ(harness::value_text(s), "#ff0080");
	auto woken = preload.raise_in_wait(s);
	EXPECT_EQ(harness::wait_exit(s.editor, 5000), 128 + SIGTERM);
	EXPECT_LT(ms_since(woken), 200);
	EXPECT_TRUE(preload.raised()) << "no signal was raised";
	EXPECT_EQ(s.editor.out, "#ff0080\n");
	EXPECT_EQ(s.editor.err, "");
	harness::end_session(s);
}

// Two signals back to back, both caught before the toolkit runs either:
// the first decides the status, whatever order the toolkit then runs
// them in, and the report comes once.
TEST(Endings, OfTwoSignalsInARowTheFirstDecides)
{
	if (!harness::editor_wrapper().empty())
		GTEST_SKIP() << "the editor runs under a wrapper";
	struct Case {
		const char *signals;
		int status;
	} cases[] = {
	    {"15,2", 128 + SIGTERM}, {"2,15", 128 + SIGINT}, {"1,15", 128 + SIGHUP},
	    {"15,1", 128 + SIGTERM}, {"2,1", 128 + SIGINT},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.signals);
		SignalsInWait preload;
		Session s;
		ASSERT_TRUE(preload.launch(s, c.signals)) << s.editor.err;
		preload.raise_in_wait(s);
		EXPECT_EQ(harness::wait_exit(s.editor, 5000), c.status);
		EXPECT_TRUE(preload.raised()) << "no signal was raised";
		EXPECT_EQ(s.editor.out, "#ff0080\n");
		EXPECT_EQ(s.editor.err, "");
		harness::end_session(s);
	}
}

TEST(Endings, TheShellTakesPartInWmDeleteWindowAndNoOtherProtocolEndsIt)
{
	Session s = edited_session();
	Atom *protocols = nullptr;
	int n = 0;
	ASSERT_TRUE(XGetWMProtocols(s.d, s.shell, &protocols, &n));
	std::vector<std::string> names;
	for (int i = 0; i < n; i++)
		names.push_back(harness::atom_name(s.d, protocols[i]));
	XFree(protocols);
	EXPECT_EQ(names, std::vector<std::string>{"WM_DELETE_WINDOW"});

	send_protocol(s, "WM_TAKE_FOCUS");
	send_protocol(s, "_NET_WM_PING");
	EXPECT_EQ(harness::value_text(s), "#fe0080");  // still there and answering
	EXPECT_EQ(harness::wait_exit(s.editor, 200), -1);

	send_protocol(s, "WM_DELETE_WINDOW");
	EXPECT_EQ(harness::wait_exit(s.editor), 0);
	EXPECT_EQ(s.editor.out, REPORT);
	harness::end_session(s);
}

// The X server ends under the editor: the report still comes, from the
// editor's own table, with one line on standard error and status 1.
TEST(Endings, ALostDisplayStillGivesTheReport)
{
	for (const char *format : {"#%02x%02x%02x", "rgb(%d, %d, %d)"}) {
		SCOPED_TRACE(format);
		Session s = edited_session({"-format", format});
		std::string display = s.server.display;
		// the test's own connection dies with the server: never touch it again
		s.d = nullptr;
		harness::disconnect_and_stop(s.server, s.d);
		EXPECT_EQ(harness::wait_exit(s.editor), 1);
		EXPECT_EQ(s.editor.out, std::string(format[0] == '#' ? REPORT
		                                                     : "rgb(254, 0, 128)\nrgb(16, 32, 48)\n"));
		EXPECT_EQ(s.editor.err, "tintwell: lost the connection to display " + display + "\n");
		harness::stop(s.editor);
	}
}

// Standard output that takes nothing: a full device, and a pipe whose
// reader has gone (without SIGPIPE ignored, that would kill the editor
// before a word is said).
TEST(Endings, AReportThatCannotBeWrittenIsAFailure)
{
	struct Case {
		const char *output;
		const EndingCase &ending;
		std::vector<std::string> args;
		int status;
		const char *err;
	} cases[] = {
	    {"/dev/full", endings[0], {}, 1, "tintwell: cannot write the report: No space left on device\n"},
	    {"/dev/full", endings[1], {}, 1, "tintwell: cannot write the report: No space left on device\n"},
	    {"/dev/full", endings[2], {}, 1, "tintwell: cannot write the report: No space left on device\n"},
	    {"/dev/full", endings[0], {"-silent"}, 0, ""},
	    {"closed pipe", endings[0], {}, 1, "tintwell: cannot write the report: Broken pipe\n"},
	    {"closed pipe", endings[3], {}, 1, "tintwell: cannot write the report: Broken pipe\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.output << ", " << c.ending.name << ", args "
		                                << testing::PrintToString(c.args));
		Session s;
		ASSERT_NE(harness::open_session(s, 8), nullptr);
		s.cells = {harness::lend_cell(s.d, 0xffff, 0, 0x8000)};
		std::vector<std::string> args = c.args;
		args.push_back(std::to_string(s.cells[0]));
		std::vector<std::string> prefix;
		if (std::string(c.output) == "/dev/full")
			prefix = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
		ASSERT_TRUE(harness::launch(s, args, {}, prefix)) << s.editor.err;
		if (std::string(c.output) == "closed pipe") {
			close(s.editor.out_fd);
			s.editor.out_fd = -1;
		}
		begin(s, c.ending);
		EXPECT_EQ(harness::wait_exit(s.editor), c.status);
		EXPECT_EQ(s.editor.err, c.err);
		harness::end_session(s);
	}
}

// Fills the editor's standard output, a pipe nobody reads now, to the
// brim (through the editor's own descriptor, opened again here without
// blocking); returns what went in.
std::string fill_stdout(const Session &s)
{
	std::string path = "/proc/" + std::to_string(s.editor.pid) + "/fd/1";
	int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return "";
	std::string filled;
	const std::string chunk(4096, 'x');
	for (;;) {
		ssize_t n = write(fd, chunk.data(), chunk.size());
		if (n <= 0)
			break;
		filled.append(chunk, 0, size_t(n));
	}
	close(fd);
	return filled;
}

bool withdrawn(const Session &s)
{
	XWindowAttributes a;
	return XGetWindowAttributes(s.d, s.shell, &a) && a.map_state != IsViewable;
}

// Whether the editor has ended, without reading its output.
bool ended(Session &s, int timeout_ms, int *status)
{
	return harness::eventually([&] {
		int raw = 0;
		if (waitpid(s.editor.pid, &raw, WNOHANG) != s.editor.pid)
			return false;
		*status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
		s.editor.pid = -1;
		return true;
	}, timeout_ms);
}

constexpr char UNWRITTEN[] =
    "tintwell: cannot write the report: standard output took nothing before the end\n";

// Standard output a full pipe that nobody reads: the ending takes the
// window away at once all the same (well within 2 s here; at once means
// before the report is written), and the write that blocks then is ended
// by a signal within a second: status 1 and the line that says the report
// did not get out. An ending that is a signal bounds the write itself. A
// reader that comes late gets the whole report.
TEST(Endings, AFullPipeNeitherHoldsTheWindowNorOutlastsASignal)
{
	enum class Then { Signal, Read, Nothing };
	struct Case {
		const EndingCase &ending;
		Then then;
		int sig;
		int status;
	} cases[] = {
	    {endings[0], Then::Signal, SIGTERM, 1},
	    {endings[1], Then::Signal, SIGINT, 1},
	    {endings[0], Then::Signal, SIGHUP, 1},
	    {endings[0], Then::Read, 0, 0},
	    {endings[2], Then::Nothing, 0, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.ending.name << ", then "
		                                << (c.then == Then::Signal ? strsignal(c.sig)
		                                    : c.then == Then::Read ? "read" : "nothing"));
		Session s = edited_session();
		XSync(s.d, False);
		std::string filled = fill_stdout(s);
		ASSERT_FALSE(filled.empty());
		begin(s, c.ending);
		EXPECT_TRUE(harness::eventually([&] { return withdrawn(s); }, 2000))
		    << "the window waits for the report";
		int status = -1;
		if (c.then != Then::Nothing) {
			EXPECT_FALSE(ended(s, 200, &status)) << "the write did not block";
		}
		auto after = Clock::now();
		if (c.then == Then::Signal)
			harness::signal_child(s.editor, c.sig);
		if (c.then == Then::Read) {
			harness::collect_output(s.editor, 200);
			status = harness::wait_exit(s.editor, 5000);
		} else {
			EXPECT_TRUE(ended(s, 2000, &status)) << "still blocked " << ms_since(after) << " ms on";
		}
		harness::collect_output(s.editor);
		EXPECT_EQ(status, c.status);
		if (c.status == 0) {
			EXPECT_EQ(s.editor.out, filled + REPORT);
			EXPECT_EQ(s.editor.err, "");
		} else {
			EXPECT_EQ(s.editor.out, filled);
			EXPECT_EQ(s.editor.err, UNWRITTEN);
		}
		harness::end_session(s);
	}
}

// A parent that closed a standard descriptor: the display connection
// must not take its number. Started with fd 0, 1 or 2 closed, the editor
// works as ever; a report to the closed standard output cannot be
// written, which is said, with status 1, unless there is none to write.
TEST(Endings, AClosedStandardDescriptorIsNeverTheConnection)
{
	struct Case {
		const char *redirect;
		std::vector<std::string> args;
		int status;
		const char *out, *err;
	} cases[] = {
	    {"<&-", {}, 0, REPORT, ""},
	    {">&-", {}, 1, "", "tintwell: cannot write the report: Bad file descriptor\n"},
	    {">&-", {"-silent"}, 0, "", ""},
	    {"2>&-", {}, 0, REPORT, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.redirect << " " << testing::PrintToString(c.args));
		Session s;
		ASSERT_NE(harness::open_session(s, harness::suite_depth()), nullptr);
		std::vector<std::string> args = c.args;
		for (const Components &cell : CELLS)
			args.push_back(harness::colour_argument(s.d, (unsigned short) cell[0],
			                                        (unsigned short) cell[1],
			                                        (unsigned short) cell[2]));
		ASSERT_TRUE(harness::launch(s, args, {},
		                            {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirect}))
		    << s.editor.err;
		harness::click_in(s, "redScroll", 0, 7, 120, 3);
		EXPECT_EQ(harness::value_text(s), "#fe0080");
		EXPECT_EQ(harness::quit(s), c.status);
		EXPECT_EQ(s.editor.out, c.out);
		EXPECT_EQ(s.editor.err, c.err);
		harness::end_session(s);
	}
}

// Blocks signals in the test, and so in the editor it starts, for as
// long as it lives.
struct BlockedInParent {
	sigset_t before;
	explicit BlockedInParent(std::initializer_list<int> signals)
	{
		sigset_t set;
		sigemptyset(&set);
		for (int sig : signals)
			sigaddset(&set, sig);
		sigprocmask(SIG_BLOCK, &set, &before);
	}
	~BlockedInParent() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

// What a parent leaves to the editor: signals blocked, as supervisors and
// language runtimes do, are unblocked, for every ending and bound needs
// them; SIGHUP that nohup ignored and SIGINT that a shell ignored for a
// job in the background stay ignored.
TEST(Endings, AParentsSignalStateKeepsTheEndingsAndItsConventions)
{
	{
		SCOPED_TRACE("SIGALRM and SIGTERM blocked");
		Session s;
		ASSERT_NE(harness::open_session(s, harness::suite_depth()), nullptr);
		{
			BlockedInParent blocked({SIGALRM, SIGTERM});
			harness::start_editor_on(s, CELLS);
		}
		harness::click_in(s, "redScroll", 0, 7, 120, 3);
		harness::signal_child(s.editor, SIGTERM);
		EXPECT_EQ(harness::wait_exit(s.editor, 5000), 128 + SIGTERM);
		EXPECT_EQ(s.editor.out, REPORT);
		EXPECT_EQ(s.editor.err, "");
		harness::end_session(s);
	}
	{
		SCOPED_TRACE("SIGHUP and SIGINT ignored");
		Session s;
		ASSERT_NE(harness::open_session(s, harness::suite_depth()), nullptr);
		std::vector<std::string> args;
		for (const Components &cell : CELLS)
			args.push_back(harness::colour_argument(s.d, (unsigned short) cell[0],
			                                        (unsigned short) cell[1],
			                                        (unsigned short) cell[2]));
		ASSERT_TRUE(harness::launch(s, args, {},
		                            {"sh", "-c", "trap '' HUP INT; exec \"$0\" \"$@\""}))
		    << s.editor.err;
		harness::click_in(s, "redScroll", 0, 7, 120, 3);
		harness::signal_child(s.editor, SIGHUP);
		harness::signal_child(s.editor, SIGINT);
		EXPECT_EQ(harness::wait_exit(s.editor, 300), -1) << "an ignored signal ended it";
		EXPECT_EQ(harness::value_text(s), "#fe0080");
		harness::signal_child(s.editor, SIGTERM);
		EXPECT_EQ(harness::wait_exit(s.editor, 5000), 128 + SIGTERM);
		EXPECT_EQ(s.editor.out, REPORT);
		EXPECT_EQ(s.editor.err, "");
		harness::end_session(s);
	}
}

// The next event of this type on window, waiting up to timeout_ms; false
// if none came. accept picks among them.
bool next_event(Display *d, Window window, int type, XEvent *e, int timeout_ms,
                const std::function<bool(const XEvent &)> &accept = {})
{
	auto start = Clock::now();
	for (;;) {
		while (XCheckTypedWindowEvent(d, window, type, e))
			if (!accept || accept(*e))
				return true;
		int left = timeout_ms - int(ms_since(start));
		if (left <= 0)
			return false;
		pollfd p{ConnectionNumber(d), POLLIN, 0};
		poll(&p, 1, left);
		XEventsQueued(d, QueuedAfterReading);
	}
}

// The start-up over a slow link takes seconds; ended while it runs, the
// editor ends at once all the same, with the report of the cells its
// colour arguments have filled by then, once, and the status and the
// line of that ending: while the toolkit still opens the display (its
// third wait), when no cell is filled yet, and as the first top-level
// window is made. The connection is cut by the link itself.
TEST(Endings, EachEndingInTheStartUpGivesTheReportOfTheCellsFilled)
{
	enum class Moment { OpeningTheDisplay, FirstWindow };
	struct Case {
		const char *name;
		Moment moment;
		int sig;  // 0: the link cut
		int status;
		const char *report;
	} cases[] = {
	    {"SIGTERM opening the display", Moment::OpeningTheDisplay, SIGTERM, 128 + SIGTERM, ""},
	    {"cut opening the display", Moment::OpeningTheDisplay, 0, 1, ""},
	    {"SIGTERM at the first window", Moment::FirstWindow, SIGTERM, 128 + SIGTERM,
	     "#123456\n#abcdef\n"},
	    {"SIGHUP at the first window", Moment::FirstWindow, SIGHUP, 128 + SIGHUP,
	     "#123456\n#abcdef\n"},
	    {"cut at the first window", Moment::FirstWindow, 0, 1, "#123456\n#abcdef\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		harness::XServer server;
		Display *d = harness::start_and_connect(server, harness::suite_depth());
		ASSERT_NE(d, nullptr);
		Window root = DefaultRootWindow(d);
		XSelectInput(d, root, SubstructureNotifyMask);
		XSync(d, False);
		harness::Link *link = harness::start_link(server.display, 100);
		std::string display = harness::link_display(link);
		harness::Child editor = harness::spawn_tintwell(display, {"#123456", "#abcdef"});
		if (c.moment == Moment::OpeningTheDisplay) {
			EXPECT_TRUE(harness::eventually([&] {
				std::vector<harness::LinkClient> clients = harness::link_clients(link);
				return !clients.empty() && clients[0].waited.size() >= 3;
			}, 20000)) << editor.err;
		} else {
			XEvent e;
			EXPECT_TRUE(next_event(d, root, CreateNotify, &e, 20000, [&](const XEvent &ev) {
				return ev.xcreatewindow.parent == root;
			})) << editor.err;
		}
		auto ended = Clock::now();
		if (c.sig) {
			harness::signal_child(editor, c.sig);
		} else {
			harness::stop_link(link);
			link = nullptr;
		}
		EXPECT_EQ(harness::wait_exit(editor), c.status);
		// at once: not a round trip of the link later, when the start-up is over
		EXPECT_LT(ms_since(ended), 50);
		EXPECT_EQ(editor.out, c.report);
		EXPECT_EQ(editor.err,
		          c.sig ? "" : "tintwell: lost the connection to display " + display + "\n");
		harness::stop(editor);
		harness::stop_link(link);
		harness::disconnect_and_stop(server, d);
	}
}

// A MULTIPLE of 100,000 pairs: a signal that comes once the answer has
// begun ends the editor within a second.
TEST(Endings, ASignalDuringALongSelectionAnswerEndsWithinASecond)
{
	Session s = edited_session();
	Display *d = s.d;
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	XSelectInput(d, w, PropertyChangeMask);
	constexpr int PAIRS = 100000;
	Atom pairs_property = XInternAtom(d, "TW_PAIRS", False);
	Atom properties[8];
	for (int i = 0; i < 8; i++)
		properties[i] = XInternAtom(d, ("TW_ANSWER_" + std::to_string(i)).c_str(), False);
	std::vector<long> pairs;
	for (int i = 0; i < PAIRS; i++) {
		pairs.push_back(long(XA_STRING));
		pairs.push_back(long(properties[i % 8]));
	}
	XChangeProperty(d, w, pairs_property, XInternAtom(d, "ATOM_PAIR", False), 32,
	                PropModeReplace, reinterpret_cast<const unsigned char *>(pairs.data()),
	                int(pairs.size()));
	XConvertSelection(d, XInternAtom(d, "PRIMARY_COLOR", False), XInternAtom(d, "MULTIPLE", False),
	                  pairs_property, w, CurrentTime);
	XSync(d, False);
	// the answer's first write: the editor is inside it
	XEvent e;
	ASSERT_TRUE(next_event(d, w, PropertyNotify, &e, harness::patience_ms(), [&](const XEvent &ev) {
		return ev.xproperty.atom != pairs_property;
	}));
	auto signalled = Clock::now();
	harness::signal_child(s.editor, SIGTERM);
	int status = harness::wait_exit(s.editor, 3000);
	long took = ms_since(signalled);
	EXPECT_EQ(status, 128 + SIGTERM);
	EXPECT_LT(took, 1000);
	EXPECT_EQ(s.editor.out, REPORT);
	EXPECT_EQ(s.editor.err, "");
	harness::end_session(s);
}

// An answer that cannot end: the server stops while the editor waits for
// its reply in the middle of a selection answer. A signal then still ends
// the editor within a second, with the report, by the alarm that cuts the
// connection: also when the editor's parent blocked SIGALRM and SIGTERM.
TEST(Endings, ASignalEndsTheEditorWithinASecondInAnAnswerThatHangs)
{
	for (bool blocked : {false, true}) {
		SCOPED_TRACE(blocked ? "SIGALRM and SIGTERM blocked by the parent" : "a plain parent");
		harness::XServer server;
		Display *d = harness::start_and_connect(server, harness::suite_depth());
		ASSERT_NE(d, nullptr);
		harness::Link *link = harness::start_link(server.display, 50);
		harness::Child editor;
		{
			BlockedInParent parent(blocked ? std::initializer_list<int>{SIGALRM, SIGTERM}
			                               : std::initializer_list<int>{});
			editor = harness::spawn_tintwell(harness::link_display(link), {"#123456"});
		}
		ASSERT_TRUE(harness::eventually(
			[&] { return harness::selection_owner(d, "PRIMARY_COLOR") != None; }, 20000))
			<< editor.err;
		ASSERT_TRUE(harness::link_quiet(link, 300, 10000));

		Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		const long pair[] = {long(XA_STRING), long(XInternAtom(d, "TW_ANSWER", False))};
		Atom pairs = XInternAtom(d, "TW_PAIRS", False);
		XChangeProperty(d, w, pairs, XInternAtom(d, "ATOM_PAIR", False), 32, PropModeReplace,
		                reinterpret_cast<const unsigned char *>(pair), 2);
		XConvertSelection(d, XInternAtom(d, "PRIMARY_COLOR", False),
		                  XInternAtom(d, "MULTIPLE", False), pairs, w, CurrentTime);
		XSync(d, False);
		// the request is in the link, 50 ms from the editor; the editor's
		// first request of the answer will find the server stopped
		kill(server.pid, SIGSTOP);
		usleep(200 * 1000);
		auto signalled = Clock::now();
		harness::signal_child(editor, SIGTERM);
		int status = harness::wait_exit(editor, 3000);
		long took = ms_since(signalled);
		kill(server.pid, SIGCONT);
		EXPECT_EQ(status, 128 + SIGTERM);
		EXPECT_LT(took, 1000);
		EXPECT_EQ(editor.out, "#123456\n");
		EXPECT_EQ(editor.err, "");
		harness::stop(editor);
		harness::stop_link(link);
		harness::disconnect_and_stop(server, d);
	}
}

}  // namespace
