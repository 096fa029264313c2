/*
 * Acts as a second X client: it starts programs on pipes, finds their windows by walking the
 * server's tree, feeds input through XTest and reads back pixels, colours, properties and
 * selections. Child carries a process's pid, read ends and collected output from spawn through
 * collect_output to wait_exit or stop. Requests that may fail are bracketed by trap_errors and
 * untrap_errors, which share one process-wide counter. The input calls only bring events as far as
 * the server, so a test calls wait_idle before it reads what the editor made of them.
 * own_selection records its windows in silent_owners, which wait_idle consults.
 */
#include "harness/client.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <stdexcept>
#include <thread>

#include "harness/xserver.h"

#ifndef TINTWELL_BINARY
#error "TINTWELL_BINARY must name the editor binary"
#endif

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, on a steady clock, so a change of the system time cannot
// stretch or cut a timeout.
int elapsed_ms(Clock::time_point since)
{
	return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void sleep_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Errors of requests made between trap_errors and untrap_errors are counted
// instead of ending the process. The handler is process-wide, so the trap is
// kept as short as a few requests.
int trapped_errors;
// There is one slot, so traps must not nest: an inner trap_errors would save count_error here and
// the outer handler would be lost.
XErrorHandler previous_handler;

int count_error(Display *, XErrorEvent *)
{
	++trapped_errors;
	return 0;
}

void trap_errors(Display *display)
{
	// Errors of earlier requests must arrive while the earlier handler is still in place, or they
	// would be counted here.
	XSync(display, False);
	trapped_errors = 0;
	previous_handler = XSetErrorHandler(count_error);
}

int untrap_errors(Display *display)
{
	// X errors arrive asynchronously. The round trip brings in those of the bracketed requests
	// before the handler is put back.
	XSync(display, False);
	XSetErrorHandler(previous_handler);
	return trapped_errors;
}

// Windows made by own_selection: they never answer, so wait_idle must not ask them.
std::vector<Window> silent_owners;

Atom intern(Display *display, std::string_view name)
{
	// A string_view need not end in a zero byte, hence the copy. False creates the atom if the
	// server does not know it yet.
	return XInternAtom(display, std::string(name).c_str(), False);
}

// Reads until the pipe is empty (it is non-blocking) or at its end.
void read_some(int &fd, std::string &into)
{
	char buffer[4096];
	for (;;) {
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n > 0) {
			into.append(buffer, size_t(n));
			continue;
		}
		// A signal interrupted the read before any data came, so it is tried again.
		if (n < 0 && errno == EINTR)
			continue;
		// EAGAIN means empty for now and keeps fd open. End of file or any other error closes it
		// and sets the caller's fd to -1, which the polling loops take as finished.
		if (n == 0 || errno != EAGAIN) {
			close(fd);
			fd = -1;
		}
		return;
	}
}

bool has_class(Display *display, Window window, std::string_view res_name,
               std::string_view res_class)
{
	XClassHint hint{};
	XWindowAttributes attributes{};
	trap_errors(display);
	Status got = XGetClassHint(display, window, &hint);
	Status mapped = XGetWindowAttributes(display, window, &attributes);
	// The window may vanish between the two requests. One error from either counts as no match.
	bool gone = untrap_errors(display) != 0;
	bool match = !gone && got && mapped && attributes.map_state == IsViewable &&
	             res_name == hint.res_name && res_class == hint.res_class;
	// Once XGetClassHint has succeeded the strings are ours to free, even if the window went right
	// after.
	if (got) {
		XFree(hint.res_name);
		XFree(hint.res_class);
	}
	return match;
}

std::vector<Window> query_children(Display *display, Window parent)
{
	Window root, up, *children = nullptr;
	unsigned count = 0;
	std::vector<Window> result;
	// a window of another client's may go while the tree is walked
	trap_errors(display);
	// Children come in stacking order, bottom first. A failed query and a window without children
	// both give an empty list.
	if (XQueryTree(display, parent, &root, &up, &children, &count) && children) {
		result.assign(children, children + count);
		XFree(children);
	}
	untrap_errors(display);
	return result;
}

void fake_key(Display *display, KeySym keysym, Bool down)
{
	KeyCode code = XKeysymToKeycode(display, keysym);
	if (code == 0)
		throw std::runtime_error("no key for keysym " + std::to_string(keysym));
	KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
	// Shift is needed only if the plain level gives another keysym and the shifted level gives
	// this one. On a US layout XK_A finds the key whose level 0 is a and level 1 is A, so it is
	// shifted; XK_a is not.
	bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym &&
	               XkbKeycodeToKeysym(display, code, 0, 1) == keysym;
	// Shift goes down before the key and, below, comes up after it, so both key events carry the
	// modifier.
	if (shifted && down)
		XTestFakeKeyEvent(display, shift, True, CurrentTime);
	XTestFakeKeyEvent(display, code, down, CurrentTime);
	if (shifted && !down)
		XTestFakeKeyEvent(display, shift, False, CurrentTime);
	XSync(display, False);
}

}  // namespace

Display *start_and_connect(XServer &server, int depth, const std::vector<std::string> &extra_args)
{
	// The server is stored before the connection is tried, so after a null return
	// disconnect_and_stop can still stop it.
	server = start_xserver(depth, extra_args);
	return XOpenDisplay(server.display.c_str());
}

void disconnect_and_stop(XServer &server, Display *&display)
{
	// The connection goes first: Xlib ends the process when it finds a connection broken, as it
	// would be with the server already gone.
	if (display)
		XCloseDisplay(display);
	display = nullptr;
	stop_xserver(server.pid);
	server.pid = -1;
}

Child spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env_overrides)
{
	int out[2], err[2];
	// Close-on-exec keeps these ends out of programs started later. A write end held open there
	// would keep end of file from coming.
	if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	Child child;
	child.pid = fork_exec(argv, child_environment(env_overrides), out[1], err[1]);
	// The parent gives up its write ends, or its own copies would keep the pipes from ever
	// reaching end of file.
	close(out[1]);
	close(err[1]);
	child.out_fd = out[0];
	child.err_fd = err[0];
	// read_some reads until EAGAIN, so a blocking pipe would hang it.
	fcntl(child.out_fd, F_SETFL, O_NONBLOCK);
	fcntl(child.err_fd, F_SETFL, O_NONBLOCK);
	return child;
}

Child spawn_tintwell(const std::string &display, const std::vector<std::string> &args,
                     const std::vector<std::string> &env_overrides)
{
	std::vector<std::string> argv = {TINTWELL_BINARY, "-display", display};
	argv.insert(argv.end(), args.begin(), args.end());
	return spawn(argv, env_overrides);
}

void collect_output(Child &child, int timeout_ms)
{
	auto start = Clock::now();
	for (;;) {
		// poll skips negative descriptors and leaves their revents 0, so a stream already closed
		// needs no special case.
		pollfd p[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
		if (child.out_fd < 0 && child.err_fd < 0)
			return;
		// Clamped because a negative timeout would make poll wait without limit. At 0 it still
		// takes what is ready now.
		int left = std::max(0, timeout_ms - elapsed_ms(start));
		int ready = poll(p, 2, left);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return;
		// Tests for any event, not just POLLIN: a hangup without data must also lead to the read
		// that sees end of file.
		if (p[0].revents)
			read_some(child.out_fd, child.out);
		if (p[1].revents)
			read_some(child.err_fd, child.err);
	}
}

bool output_ends(Child &child, int timeout_ms)
{
	auto start = Clock::now();
	// Only standard output is read here; standard error stays in its pipe for a later
	// collect_output. If the output has already ended, this returns true at once.
	while (child.out_fd >= 0) {
		pollfd p = {child.out_fd, POLLIN, 0};
		int left = timeout_ms - elapsed_ms(start);
		if (left <= 0)
			return false;
		int ready = poll(&p, 1, left);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready > 0)
			read_some(child.out_fd, child.out);
	}
	return true;
}

int wait_exit(Child &child, int timeout_ms)
{
	if (child.pid <= 0)
		return -1;
	auto start = Clock::now();
	int status = -1;
	for (;;) {
		// The pipes are drained while waiting, since a child blocked on a full pipe would never
		// exit. While one is open this also paces the loop, by up to 5 ms a turn.
		collect_output(child, 5);
		pid_t r = waitpid(child.pid, &status, WNOHANG);
		if (r == child.pid)
			break;
		// Checked after waitpid, so a child that has already exited is reported even with a
		// timeout of 0.
		if (elapsed_ms(start) >= timeout_ms)
			return -1;
	}
	child.pid = -1;
	// A grandchild could hold the pipes open; do not wait for it forever.
	collect_output(child, 2000);
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	// A child ended by SIGKILL (9) gives 137, one ended by SIGSEGV (11) gives 139.
	return 128 + WTERMSIG(status);
}

void signal_child(const Child &child, int sig)
{
	if (child.pid > 0)
		kill(child.pid, sig);
}

void stop(Child &child)
{
	if (child.pid > 0) {
		kill(child.pid, SIGTERM);
		// SIGKILL follows only if the child outlasts these 3 seconds. It cannot be caught or
		// ignored, so the waitpid after it may block.
		if (wait_for_pid(child.pid, 3000) == -1) {
			kill(child.pid, SIGKILL);
			waitpid(child.pid, nullptr, 0);
		}
		child.pid = -1;
	}
	// Takes what is still in the pipes before they are closed, so out and err stay readable after
	// stop. On a child already stopped, this and the loop below do nothing.
	collect_output(child, 0);
	for (int *fd : {&child.out_fd, &child.err_fd})
		if (*fd >= 0) {
			close(*fd);
			*fd = -1;
		}
}

Window client_popup(Display *display, Window of, int screen)
{
	// a client's resources differ only in the bits of the server's mask
	Window mask = xcb_get_setup(XGetXCBConnection(display))->resource_id_mask;
	Window root, parent, *children = nullptr, found = 0;
	unsigned n = 0;
	if (!XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &n))
		return 0;
	trap_errors(display);  // a window may go meanwhile
	// Goes from the bottom of the stack up and stops at the first match.
	for (unsigned i = 0; i < n && !found; i++) {
		XWindowAttributes a;
		// XOR leaves the bits in which two ids differ. With mask 0x1fffff, 0x400012 and 0x400050
		// differ by 0x42, inside the mask, so one client made both; 0x600050 differs by 0x200042,
		// which reaches outside it. The id test comes first because it costs no round trip.
		if (children[i] != of && ((children[i] ^ of) & ~mask) == 0 &&
		    XGetWindowAttributes(display, children[i], &a) && a.override_redirect &&
		    a.c_class == InputOutput && a.map_state == IsViewable)
			found = children[i];
	}
	untrap_errors(display);
	if (children)
		XFree(children);
	return found;
}

Window find_window(Display *display, std::string_view res_name, std::string_view res_class,
                   int timeout_ms)
{
	auto start = Clock::now();
	// The body runs before the time is checked, so a timeout of 0 still searches once.
	do {
		// The tree is read afresh each round, as the window may appear at any time. Direct
		// children of the root are all tried before the search goes one level down, and no
		// further.
		std::vector<Window> top = query_children(display, DefaultRootWindow(display));
		for (Window w : top)
			if (has_class(display, w, res_name, res_class))
				return w;
		// in the frame a window manager put it in (Xwayland under weston)
		for (Window frame : top)
			for (Window w : query_children(display, frame))
				if (has_class(display, w, res_name, res_class))
					return w;
		sleep_ms(10);
	} while (elapsed_ms(start) < timeout_ms);
	return None;
}

std::vector<Window> children_in_creation_order(Display *display, Window parent)
{
	std::vector<Window> children = query_children(display, parent);
	std::reverse(children.begin(), children.end());
	return children;
}

std::vector<Window> form_children(Display *display, Window shell)
{
	std::vector<Window> form = query_children(display, shell);
	// The shell must hold exactly one child, the form. Anything else gives an empty list, on which
	// form_child throws.
	if (form.size() != 1)
		return {};
	return children_in_creation_order(display, form[0]);
}

int form_index(std::string_view name, int cell)
{
	// Only here does cell count: colorMemory with cell 3 gives COLOR_MEMORY + 3, while -1 or
	// MEMORY_CELL_COUNT gives -1. For other names cell is ignored.
	if (name == "colorMemory")
		return cell >= 0 && cell < MEMORY_CELL_COUNT ? COLOR_MEMORY + cell : -1;
	for (int i = 0; i < COLOR_MEMORY; ++i)
		if (name == FORM_CHILDREN[i])
			return i;
	return -1;
}

Window form_child(Display *display, Window shell, std::string_view name, int cell)
{
	int index = form_index(name, cell);
	std::vector<Window> children = form_children(display, shell);
	// The negative index is ruled out first, since as a size_t it would become a huge number.
	if (index < 0 || size_t(index) >= children.size())
		throw std::runtime_error("no form child " + std::string(name));
	return children[size_t(index)];
}

Box window_box(Display *display, Window window)
{
	XWindowAttributes a{};
	trap_errors(display);
	XGetWindowAttributes(display, window, &a);
	if (untrap_errors(display))
		throw std::runtime_error("window_box: no such window");
	return {a.x, a.y, a.width, a.height, a.border_width};
}

void move_pointer(Display *display, Window window, int x, int y)
{
	int root_x = 0, root_y = 0;
	Window child;
	// XTest moves the pointer in root coordinates, so the window's own are translated first.
	XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
	                      &child);
	XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
	XSync(display, False);
	// Under Xwayland the pointer follows the compositor, a moment later: a
	// button pressed before would land where the pointer was.
	for (int waited = 0; waited < 1000; waited++) {
		// Polls about once a millisecond and stops when the pointer has arrived or is on another
		// screen. After 1000 tries it goes on without an error, so a point off the screen costs
		// about a second.
		Window root, under;
		int px, py, wx, wy;
		unsigned mask;
		if (!XQueryPointer(display, DefaultRootWindow(display), &root, &under, &px, &py, &wx, &wy,
		                   &mask) ||
		    (px == root_x && py == root_y))
			break;
		sleep_ms(1);
	}
}

void press_button(Display *display, unsigned button)
{
	XTestFakeButtonEvent(display, button, True, CurrentTime);
	XSync(display, False);
}

void release_button(Display *display, unsigned button)
{
	XTestFakeButtonEvent(display, button, False, CurrentTime);
	XSync(display, False);
}

void click(Display *display, Window window, int x, int y, unsigned button)
{
	// The move returns only after its wait for the pointer, so the press lands on this window.
	move_pointer(display, window, x, y);
	press_button(display, button);
	release_button(display, button);
}

void press_key(Display *display, KeySym keysym)
{
	fake_key(display, keysym, True);
}

void release_key(Display *display, KeySym keysym)
{
	fake_key(display, keysym, False);
}

void tap_key(Display *display, KeySym keysym)
{
	press_key(display, keysym);
	release_key(display, keysym);
}

std::vector<unsigned long> read_pixels(Display *display, Window window, int x, int y, int width,
                                       int height)
{
	trap_errors(display);
	XImage *image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes,
	                          ZPixmap);
	// untrap_errors stands first so that it runs even when image is null; otherwise the handler
	// would stay replaced.
	if (untrap_errors(display) || !image) {
		if (image)
			XDestroyImage(image);
		throw std::runtime_error("XGetImage failed (outside the window or not viewable?)");
	}
	// The pixel at (column, row) ends up at index row * width + column, which ink_of relies on.
	std::vector<unsigned long> pixels;
	for (int row = 0; row < height; ++row)
		for (int column = 0; column < width; ++column)
			pixels.push_back(XGetPixel(image, column, row));
	XDestroyImage(image);
	return pixels;
}

unsigned long read_pixel(Display *display, Window window, int x, int y)
{
	return read_pixels(display, window, x, y, 1, 1)[0];
}

XColor query_colour(Display *display, unsigned long pixel)
{
	XColor colour{};
	colour.pixel = pixel;
	trap_errors(display);
	XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
	if (untrap_errors(display))
		throw std::runtime_error("XQueryColor failed for pixel " + std::to_string(pixel));
	return colour;
}

bool writable_visual(Display *display)
{
	switch (DefaultVisual(display, DefaultScreen(display))->c_class) {
	case PseudoColor:
	case GrayScale:
	case DirectColor:
		return true;
	default:
		return false;
	}
}

std::string colour_argument(Display *display, unsigned short red, unsigned short green,
                            unsigned short blue)
{
	// Each call on a writable visual takes one more cell, which stays allocated as long as the
	// connection does. The editor gets its pixel in decimal.
	if (writable_visual(display))
		return std::to_string(lend_cell(display, red, green, blue));
	// The text takes 13 characters and the final zero: 0xffff, 0x8000, 0 becomes #ffff80000000.
	char spec[16];
	snprintf(spec, sizeof spec, "#%04x%04x%04x", red, green, blue);
	return spec;
}

bool shows_levels(Display *display, unsigned long pixel, int red, int green, int blue)
{
	if (writable_visual(display)) {
		XColor shown = query_colour(display, pixel);
		// Only the high byte counts: 0x80ff and 0x8000 both show level 128.
		return shown.red >> 8 == red && shown.green >> 8 == green && shown.blue >> 8 == blue;
	}
	XColor want{};
	// Multiplying by 257 repeats the byte, so 255 becomes 65535 and 128 becomes 0x8080, spanning
	// the full 16-bit range.
	want.red = (unsigned short) (red * 257);
	want.green = (unsigned short) (green * 257);
	want.blue = (unsigned short) (blue * 257);
	want.flags = DoRed | DoGreen | DoBlue;
	return XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &want) &&
	       want.pixel == pixel;
}

unsigned long lend_cell(Display *display, unsigned short red, unsigned short green,
                        unsigned short blue)
{
	Colormap map = DefaultColormap(display, DefaultScreen(display));
	unsigned long pixel = 0;
	// Asks for one cell and no extra planes. The cell is private to this client, so it may be
	// stored into.
	if (!XAllocColorCells(display, map, False, nullptr, 0, &pixel, 1))
		throw std::runtime_error("no writable cell to lend");
	XColor cell{pixel, red, green, blue, DoRed | DoGreen | DoBlue, 0};
	XStoreColor(display, map, &cell);
	// The colour must be in the server before another client is told of the pixel.
	XSync(display, False);
	return pixel;
}

SelectionReply convert_selection(Display *display, std::string_view selection,
                                 std::string_view target, int timeout_ms,
                                 const std::function<void()> &while_waiting, Time time)
{
	// A fresh window for each call keeps a late answer to an earlier conversion from being taken
	// for this one.
	Window requestor =
	    XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	Atom property = intern(display, "HARNESS_SELECTION");
	XConvertSelection(display, intern(display, selection), intern(display, target), property,
	                  requestor, time);
	XFlush(display);

	SelectionReply reply;
	XEvent event{};
	auto start = Clock::now();
	while (!reply.answered && elapsed_ms(start) < timeout_ms) {
		// Takes only this window's SelectionNotify and leaves other events in the queue.
		if (XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) {
			reply.answered = true;
			break;
		}
		// An owner in this process can answer only if its events are handled here, so the poll
		// below is also kept to 1 ms then.
		if (while_waiting)
			while_waiting();
		pollfd p{ConnectionNumber(display), POLLIN, 0};
		poll(&p, 1, while_waiting ? 1 : 10);
	}
	if (reply.answered && event.xselection.property == None)
		reply.refused = true;
	if (reply.answered && !reply.refused) {
		unsigned long count = 0, after = 0;
		unsigned char *data = nullptr;
		// The length is in 32-bit units and large enough to fetch the whole value at once. True
		// deletes the property once it is read.
		XGetWindowProperty(display, requestor, property, 0, LONG_MAX / 4, True, AnyPropertyType,
		                   &reply.type, &reply.format, &count, &after, &data);
		// Xlib hands out formats 16 and 32 as arrays of short and long.
		if (reply.format == 8)
			reply.bytes.assign(reinterpret_cast<char *>(data), count);
		for (unsigned long i = 0; reply.format == 16 && i < count; ++i)
			reply.items.push_back(reinterpret_cast<short *>(data)[i]);
		for (unsigned long i = 0; reply.format == 32 && i < count; ++i)
			reply.items.push_back(reinterpret_cast<long *>(data)[i]);
		if (data)
			XFree(data);
	}
	// Also done after a timeout; an answer that comes later finds no window.
	XDestroyWindow(display, requestor);
	XSync(display, False);
	return reply;
}

Window selection_owner(Display *display, std::string_view selection)
{
	return XGetSelectionOwner(display, intern(display, selection));
}

Window own_selection(Display *display, std::string_view selection, Time time)
{
	Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	XSetSelectionOwner(display, intern(display, selection), owner, time);
	// The server silently ignores a request with a time older than the last change or later than
	// its own, so only asking back shows whether it took effect.
	if (XGetSelectionOwner(display, intern(display, selection)) != owner) {
		XDestroyWindow(display, owner);
		XSync(display, False);
		return None;
	}
	// The window is left alive, because destroying it would give up the selection.
	silent_owners.push_back(owner);
	return owner;
}

std::string atom_name(Display *display, Atom atom)
{
	char *name = XGetAtomName(display, atom);
	std::string result = name ? name : "";
	if (name)
		XFree(name);
	return result;
}

std::vector<std::string> atom_names(Display *display, const SelectionReply &reply)
{
	std::vector<std::string> names;
	// A reply of another type, or none at all, gives an empty list.
	if (reply.type == XA_ATOM)
		for (long item : reply.items)
			names.push_back(atom_name(display, Atom(item)));
	return names;
}

bool wait_idle(Display *display, std::string_view selection, int timeout_ms)
{
	Window owner = selection_owner(display, selection);
	// Asking one of these would only use up the whole timeout.
	bool silent = std::find(silent_owners.begin(), silent_owners.end(), owner) !=
	              silent_owners.end();
	// A refusal counts as well, since the owner had to reach the request to refuse it.
	if (owner != None && !silent &&
	    convert_selection(display, selection, "STRING", timeout_ms).answered)
		return true;
	// Also reached when the owner did not answer in time, so false means that idleness was not
	// confirmed.
	XSync(display, False);
	sleep_ms(50);
	return false;
}

std::string name_of(Display *d, Window w)
{
	char *name = nullptr;
	std::string out;
	if (XFetchName(d, w, &name) && name)
		out = name;
	if (name)
		XFree(name);
	return out;
}

std::pair<std::string, std::string> text_property(Display *d, Window w, const char *name)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char *data = nullptr;
	std::pair<std::string, std::string> out;
	// Reads at most 4096 32-bit units, 16384 bytes, and leaves the property in place. A missing
	// property succeeds with type None.
	if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, AnyPropertyType,
	                       &type, &format, &count, &after, &data) == Success && type != None) {
		out.first = atom_name(d, type);
		// A property of format 16 or 32 gives its type's name with empty bytes.
		if (format == 8)
			out.second.assign(reinterpret_cast<char *>(data), count);
	}
	if (data)
		XFree(data);
	return out;
}

Ink ink_of(Display *display, Window window, unsigned long background)
{
	Box b = window_box(display, window);
	std::vector<unsigned long> p = read_pixels(display, window, 0, 0, b.width, b.height);
	// The bounds start inside out, so the first ink pixel sets all four. Ink in columns 3 to 7
	// gives left 3 and width 5; x1 still at -1 means there was none.
	int x0 = b.width, x1 = -1, y0 = b.height, y1 = -1;
	for (int y = 0; y < b.height; y++)
		for (int x = 0; x < b.width; x++)
			if (p[size_t(y * b.width + x)] != background) {
				x0 = std::min(x0, x);
				x1 = std::max(x1, x);
				y0 = std::min(y0, y);
				y1 = std::max(y1, y);
			}
	if (x1 < 0)
		return {};
	return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void set_desktop_dpi(Display *display, const char *dpi)
{
	// Replaces the whole property, so other resources in it are lost. Xlib copies it when a
	// display is opened, so it has to be set before the client that should read it connects.
	std::string line = std::string("Xft.dpi:\t") + dpi + "\n";
	XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
	                PropModeReplace, (const unsigned char *) line.data(), int(line.size()));
	XSync(display, False);
}

}  // namespace harness
