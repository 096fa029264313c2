// Checks of the test harness itself, against nothing but X: Xvfb, xlogo as a
// stand-in client, and small Xt programs that own selections and build a
// form the way the editor does.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

struct Server : ServerTest<> {
	// A reference rather than a copy, because starting a server changes client. A pointer copied
	// at construction would predate SetUp and would miss the restart at depth 24.
	Display *&display = client;

	void start(int depth) { start_server(depth); }
	void SetUp() override { start(8); }
};

// Opens a connection and closes it again, so the answer holds only for that moment. Tests waiting
// for a server to go away have to ask repeatedly.
bool accepts(const std::string &name)
{
	Display *d = XOpenDisplay(name.c_str());
	if (d)
		XCloseDisplay(d);
	return d != nullptr;
}

// A small Xt program in this process, as the editor builds its window:
// a shell holding mixingForm holding its 56 children in the editor's order.
struct Probe {
	XtAppContext app;
	Widget shell;
	std::vector<Widget> children;
};

// Builds and realizes the widgets on an Xt connection of its own, separate from the one the tests
// look through. Ownership of the selection is left to probe_own, and the caller has to run the
// event loop, through pump_probe or XtAppMainLoop.
Probe start_probe(const std::string &display_name)
{
	static std::string name = display_name;
	static char *argv[] = {const_cast<char *>("probe"), nullptr};
	static int argc = 1;
	Probe p;
	XtToolkitInitialize();
	p.app = XtCreateApplicationContext();
	Display *d = XtOpenDisplay(p.app, name.c_str(), "probe", "Probe", nullptr, 0, &argc, argv);
	p.shell = XtVaAppCreateShell("probe", "Probe", applicationShellWidgetClass, d, nullptr);
	Widget form = XtCreateManagedWidget("mixingForm", formWidgetClass, p.shell, nullptr, 0);
	// Creation order is what the tests compare with, so children[i] has to stay the i-th child of
	// the form: the named ones first, then the memory cells.
	for (const char *child : FORM_CHILDREN)
		p.children.push_back(XtCreateManagedWidget(child, labelWidgetClass, form, nullptr, 0));
	for (int k = 0; k < MEMORY_CELL_COUNT; ++k)
		p.children.push_back(XtVaCreateManagedWidget("colorMemory", widgetClass, form, XtNwidth,
		                                             22, XtNheight, 22, nullptr));
	// Widgets have no windows until they are realized. The XSync after it makes sure the server
	// has handled the requests before another connection searches for those windows.
	XtRealizeWidget(p.shell);
	XSync(d, False);
	return p;
}

// Handles whatever is pending and returns. XtAppProcessEvent blocks when there is nothing to do,
// hence the XtAppPending check before each call.
void pump_probe(XtAppContext app)
{
	while (XtInputMask pending = XtAppPending(app))
		XtAppProcessEvent(app, pending);
}

const char probe_text[] = "#123456";

// Xt calls this for each request on the owned selection. The value has to come from Xt's
// allocator: probe_own registers no done procedure, so Xt itself frees the value after the
// transfer.
Boolean probe_convert(Widget w, Atom *, Atom *target, Atom *type, XtPointer *value,
                      unsigned long *length, int *format)
{
	Display *d = XtDisplay(w);
	if (*target == XA_STRING) {
		*type = XA_STRING;
		*value = XtPointer(XtNewString(probe_text));
		*length = std::strlen(probe_text);
		*format = 8;
		return True;
	}
	if (*target == XInternAtom(d, "TARGETS", False)) {
		// Format 32 data is handed to Xlib as an array of longs, whatever their size in memory,
		// which is why an Atom array fits. The length counts items, here 2, not bytes.
		Atom *targets = reinterpret_cast<Atom *>(XtMalloc(2 * sizeof(Atom)));
		targets[0] = XInternAtom(d, "TARGETS", False);
		targets[1] = XA_STRING;
		*type = XA_ATOM;
		*value = XtPointer(targets);
		*length = 2;
		*format = 32;
		return True;
	}
	// False makes Xt refuse the request, which the requester sees as an answer without data. The
	// UTF8_STRING check relies on this.
	return False;
}

// Ends the process with a status of its own, 7, by which the parent test knows that the owner was
// told of its loss. _exit skips the exit handlers and stdio buffers that a forked child inherits
// from the test.
void probe_lose(Widget, Atom *)
{
	_exit(7);
}

void probe_own(Widget shell)
{
	Atom atom = XInternAtom(XtDisplay(shell), "PRIMARY_COLOR", False);
	XtOwnSelection(shell, atom, XtLastTimestampProcessed(XtDisplay(shell)), probe_convert,
	               probe_lose, nullptr);
}

}  // namespace

TEST_F(Server, DepthEightIsPseudoColourWithFreeCells)
{
	EXPECT_EQ(DefaultVisual(display, DefaultScreen(display))->c_class, PseudoColor);
	// 43 writable cells is what the editor takes for itself, so a server that cannot give them is
	// of no use to its tests.
	unsigned long pixels[43];
	EXPECT_NE(XAllocColorCells(display, DefaultColormap(display, DefaultScreen(display)), False,
	                           nullptr, 0, pixels, 43),
	          0);
}

TEST_F(Server, DepthTwentyFourIsTrueColourWithoutWritableCells)
{
	start(24);  // in place of the one SetUp started
	EXPECT_EQ(DefaultVisual(display, DefaultScreen(display))->c_class, TrueColor);
	// A single cell is asked for, so a refusal means that none is writable, not that too few are
	// left.
	unsigned long pixel;
	EXPECT_EQ(XAllocColorCells(display, DefaultColormap(display, DefaultScreen(display)), False,
	                           nullptr, 0, &pixel, 1),
	          0);
}

TEST(XServer, TwoAtOnceGetDifferentDisplays)
{
	XServer a = start_xserver(8), b = start_xserver(8);
	EXPECT_NE(a.display, b.display);
	EXPECT_TRUE(accepts(a.display));
	EXPECT_TRUE(accepts(b.display));
	stop_xserver(a.pid);
	// a's display number is free again, and a test running beside this
	// one may take it at once: what must be gone is a's process
	EXPECT_EQ(kill(a.pid, 0), -1);
	EXPECT_TRUE(accepts(b.display));
	stop_xserver(b.pid);
}

// No server answers on the missing display, and none started later is
// given its number, as one would be that is merely free.
TEST(XServer, AMissingDisplayStaysWithoutAServer)
{
	const std::string &missing = missing_display();
	EXPECT_EQ(missing_display(), missing);
	EXPECT_FALSE(accepts(missing));
	// All three run at the same time, so each needs a number of its own and none can simply reuse
	// the one before.
	XServer later[3];
	for (XServer &s : later) {
		s = start_xserver(8);
		EXPECT_NE(s.display, missing);
	}
	EXPECT_FALSE(accepts(missing));
	for (XServer &s : later)
		stop_xserver(s.pid);
}

TEST(XServer, StopRemovesTheProcess)
{
	XServer s = start_xserver(8);
	stop_xserver(s.pid);
	// Signal 0 delivers nothing and only asks whether the process exists. A zombie still counts as
	// existing, so ESRCH shows that the server was reaped as well as ended.
	EXPECT_EQ(kill(s.pid, 0), -1);
	EXPECT_EQ(errno, ESRCH);
}

TEST(XServer, DiesWithACrashedTest)
{
	// The pipe brings the display name out of the child, which is killed right after writing it.
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t test = fork();
	ASSERT_GE(test, 0);
	if (test == 0) {
		XServer s = start_xserver(8);
		(void)!write(fds[1], s.display.c_str(), s.display.size());
		// SIGKILL cannot be caught, so no destructor or exit handler in the child gets to stop the
		// server.
		raise(SIGKILL);
	}
	// If this write end stayed open, read() would wait for ever on a child that died before
	// writing.
	close(fds[1]);
	char name[16] = {};
	(void)!read(fds[0], name, sizeof name - 1);
	close(fds[0]);
	waitpid(test, nullptr, 0);
	ASSERT_EQ(name[0], ':');
	bool gone = false;
	// The server goes down some time after the child does, so this polls for at least 5 seconds,
	// 500 rounds of 10 ms, before calling it a survivor.
	for (int i = 0; i < 500 && !gone; ++i) {
		gone = !accepts(name);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_TRUE(gone) << name << " outlived the test that started it";
}

TEST(Spawn, CapturesOutputAndStatusWithoutDisplay)
{
	// DISPLAY is set here to show that the child does not inherit it. The shell's ${DISPLAY-unset}
	// gives "unset" only for a missing variable; an empty one would print an empty line.
	setenv("DISPLAY", ":99", 1);
	Child c = spawn({"sh", "-c", "echo \"${DISPLAY-unset}\"; echo err >&2; exit 3"});
	EXPECT_EQ(wait_exit(c), 3);
	EXPECT_EQ(c.out, "unset\n");
	EXPECT_EQ(c.err, "err\n");
	stop(c);
	unsetenv("DISPLAY");
}

TEST(Spawn, TimesOutAndStops)
{
	Child c = spawn({"sleep", "30"});
	// -1 stands for a timeout, which no exit status can be mistaken for. The child is still
	// running then, and stop has to end it.
	EXPECT_EQ(wait_exit(c, 100), -1);
	stop(c);
	EXPECT_EQ(c.pid, -1);
	EXPECT_EQ(c.out_fd, -1);
}

TEST_F(Server, XlogoWindowPixelAndColour)
{
	Child logo = spawn({"xlogo", "-display", server.display, "-bg", "red", "-fg", "blue",
	                    "-geometry", "100x100+10+20"});
	Window w = find_window(display, "xlogo", "XLogo");
	ASSERT_NE(w, None);
	Box box = window_box(display, w);
	EXPECT_EQ(box.width, 100);
	EXPECT_EQ(box.x, 10);
	wait_idle(display, "NO_SUCH_SELECTION");  // nothing owns it: the fallback
	// The logo's thick stroke runs from the top left corner down; the
	// middle of the top edge is background.
	XColor edge = query_colour(display, read_pixel(display, w, 50, 1));
	EXPECT_EQ(edge.red, 65535);
	EXPECT_EQ(edge.blue, 0);
	// xlogo may not have drawn yet: only the background is there at once.
	XColor stroke{};
	for (int i = 0; i < 500 && stroke.blue != 65535; ++i) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		stroke = query_colour(display, read_pixel(display, w, 20, 12));
	}
	EXPECT_EQ(stroke.red, 0);
	EXPECT_EQ(stroke.blue, 65535);
	// 4 columns by 3 rows make 12 pixels. The read below it lies outside the 100x100 window and
	// has to throw.
	EXPECT_EQ(read_pixels(display, w, 0, 0, 4, 3).size(), 12u);
	EXPECT_THROW(read_pixel(display, w, 200, 200), std::runtime_error);
	stop(logo);
	EXPECT_EQ(find_window(display, "xlogo", "XLogo", 100), None);
}

TEST_F(Server, InputReachesTheServer)
{
	Child logo = spawn({"xlogo", "-display", server.display, "-geometry", "100x100+30+40"});
	Window w = find_window(display, "xlogo", "XLogo");
	ASSERT_NE(w, None);
	move_pointer(display, w, 7, 9);
	press_button(display, 1);
	Window root, child;
	int rx, ry, x, y;
	unsigned mask;
	// The x and y returned are relative to w, so they match move_pointer's 7 and 9 wherever the
	// window sits on the screen.
	XQueryPointer(display, w, &root, &child, &rx, &ry, &x, &y, &mask);
	EXPECT_EQ(x, 7);
	EXPECT_EQ(y, 9);
	EXPECT_TRUE(mask & Button1Mask);
	release_button(display, 1);

	// XQueryKeymap fills 32 bytes with one bit per keycode: keycode 54, for example, is bit 6 of
	// byte 6. Being server state, it shows the key as held without any window having to receive
	// the event.
	auto key_down = [&](KeySym k) {
		char keys[32];
		XQueryKeymap(display, keys);
		KeyCode code = XKeysymToKeycode(display, k);
		return (keys[code / 8] >> (code % 8)) & 1;
	};
	press_key(display, XK_C);  // on the shifted level of the c key
	EXPECT_TRUE(key_down(XK_c));
	EXPECT_TRUE(key_down(XK_Shift_L));
	release_key(display, XK_C);
	EXPECT_FALSE(key_down(XK_c));
	EXPECT_FALSE(key_down(XK_Shift_L));
	stop(logo);
}

TEST_F(Server, FormChildrenComeInCreationOrder)
{
	Probe p = start_probe(server.display);
	Window shell = find_window(display, "probe", "Probe");
	ASSERT_EQ(shell, XtWindow(p.shell));
	std::vector<Window> children = form_children(display, shell);
	ASSERT_EQ(children.size(), size_t(FORM_CHILD_COUNT));
	for (size_t i = 0; i < children.size(); ++i)
		EXPECT_EQ(children[i], XtWindow(p.children[i])) << i;
	// The 36 memory cells follow 20 named children, so cell 35 is child 20 + 35 = 55, the last
	// one. Cell 36 would be past the end, hence the -1 below.
	EXPECT_EQ(form_child(display, shell, "quit"), XtWindow(p.children[13]));
	EXPECT_EQ(form_child(display, shell, "colorMemory", 35), XtWindow(p.children[55]));
	EXPECT_EQ(form_index("redLocked"), 0);
	EXPECT_EQ(form_index("colorMemory", 36), -1);
	EXPECT_EQ(form_index("nothing"), -1);
}

TEST_F(Server, SelectionAnsweredByAnOwnerInThisProcess)
{
	Probe p = start_probe(server.display);
	probe_own(p.shell);
	// Owner and requester share this thread, so the owner can answer only if convert_selection
	// runs its event loop while waiting.
	auto pump = [&] { pump_probe(p.app); };
	SelectionReply s = convert_selection(display, "PRIMARY_COLOR", "STRING", 5000, pump);
	EXPECT_TRUE(s.answered);
	EXPECT_FALSE(s.refused);
	EXPECT_EQ(s.type, XA_STRING);
	EXPECT_EQ(s.format, 8);
	EXPECT_EQ(s.bytes, probe_text);

	SelectionReply t = convert_selection(display, "PRIMARY_COLOR", "TARGETS", 5000, pump);
	EXPECT_EQ(t.format, 32);
	EXPECT_EQ(atom_names(display, t), (std::vector<std::string>{"TARGETS", "STRING"}));

	// A refusal is still an answer, unlike the silence of the unpumped owner below, which ends in
	// a timeout.
	SelectionReply u = convert_selection(display, "PRIMARY_COLOR", "UTF8_STRING", 5000, pump);
	EXPECT_TRUE(u.answered);
	EXPECT_TRUE(u.refused);

	SelectionReply none = convert_selection(display, "PRIMARY_COLOR", "STRING", 200);
	EXPECT_FALSE(none.answered) << "nobody pumped the owner, yet it answered";
}

// The owner runs in another process, as the editor does in end-to-end tests.
TEST_F(Server, SelectionRoundTripBarrierAndLoss)
{
	pid_t parent = getpid();
	pid_t owner = fork();
	ASSERT_GE(owner, 0);
	if (owner == 0) {
		// The death signal covers only a parent that dies after this call. The getppid check
		// catches one that was already gone, which would leave the owner running for ever.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		if (getppid() != parent)
			_exit(1);
		Probe p = start_probe(server.display);
		probe_own(p.shell);
		XtAppMainLoop(p.app);
		_exit(1);
	}
	Window shell = find_window(display, "probe", "Probe");
	ASSERT_NE(shell, None);
	// The window appears before the selection is claimed, so finding the shell does not yet mean
	// that it is the owner.
	for (int i = 0; i < 500 && selection_owner(display, "PRIMARY_COLOR") != shell; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(selection_owner(display, "PRIMARY_COLOR"), shell);
	EXPECT_EQ(convert_selection(display, "PRIMARY_COLOR", "STRING").bytes, probe_text);
	EXPECT_TRUE(wait_idle(display));
	EXPECT_FALSE(wait_idle(display, "PRIMARY"));

	// Taking the selection over makes the server notify the old owner, whose Xt loop then runs
	// probe_lose and exits with 7.
	Window mine = own_selection(display, "PRIMARY_COLOR");
	ASSERT_NE(mine, None);
	EXPECT_EQ(selection_owner(display, "PRIMARY_COLOR"), mine);
	int status = wait_for_pid(owner, 5000);
	ASSERT_NE(status, -1) << "the owner was not told of its loss";
	kill(owner, SIGKILL);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
	// The time limit tells giving up early on an owner that cannot answer from sitting out a long
	// timeout.
	auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(wait_idle(display));  // our own window answers nothing
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}
