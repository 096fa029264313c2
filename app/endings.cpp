// The ways the editor can end besides Quit, each led to the same report
// (value/quit.cpp): the window manager's close, SIGTERM, SIGINT and SIGHUP
// (a logout, Ctrl+C in the terminal, a pipeline interrupted), and the
// connection to the display lost.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "app/tintwell.h"

namespace tintwell {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
XtSignalId signal_ids[std::size(ENDING_SIGNALS)];

// The handler may only tell the toolkit. XtNoticeSignal alone is seen at
// the next X event, which may never come while the editor sits idle; the
// byte in the pipe wakes the main loop at once.
int wake_pipe[2] = {-1, -1};

Atom wm_delete_window;

void notice_signal(int sig)
{
	int saved = errno;
	for (size_t i = 0; i < std::size(ENDING_SIGNALS); i++)
		if (ENDING_SIGNALS[i] == sig)
			XtNoticeSignal(signal_ids[i]);
	char byte = 0;
	if (write(wake_pipe[1], &byte, 1) < 0) {
		// full: a wake-up is already waiting
	}
	errno = saved;
}

void drain_wake_pipe(XtPointer, int *fd, XtInputId *)
{
	char bytes[64];
	while (read(*fd, bytes, sizeof bytes) > 0) {
	}
}

void signal_ending(XtPointer client_data, XtSignalId *)
{
	end_editor(128 + (int) (intptr_t) client_data);
}

int display_lost(Display *d)
{
	end_without_display(DisplayString(d));
}

void catch_signals(XtAppContext app)
{
	if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
		XtAppAddInput(app, wake_pipe[0], (XtPointer) XtInputReadMask, drain_wake_pipe, nullptr);
	struct sigaction action = {};
	action.sa_handler = notice_signal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	for (size_t i = 0; i < std::size(ENDING_SIGNALS); i++) {
		int sig = ENDING_SIGNALS[i];
		signal_ids[i] = XtAppAddSignal(app, signal_ending, (XtPointer) (intptr_t) sig);
		sigaction(sig, &action, nullptr);
	}
}

}  // namespace

// Right after the connection opens, before the start-up's first wait:
// from then on every ending gives the report. A report that cannot be
// written to a closed pipe must fail the write, not kill the editor.
void catch_endings(Display *d)
{
	signal(SIGPIPE, SIG_IGN);
	XSetIOErrorHandler(display_lost);
	catch_signals(XtDisplayToApplicationContext(d));
}

// Once the window exists: the shell's translation turns the window
// manager's WM_PROTOCOLS message into quit_editor.
void install_endings()
{
	Display *d = XtDisplay(toplevel);
	char *names[] = {const_cast<char *>("WM_PROTOCOLS"), const_cast<char *>("WM_DELETE_WINDOW")};
	Atom atoms[std::size(names)];
	// from Xlib's cache: the start-up batch asked for both
	XInternAtoms(d, names, std::size(names), False, atoms);
	wm_delete_window = atoms[1];
	XChangeProperty(d, XtWindow(toplevel), atoms[0], XA_ATOM, 32, PropModeReplace,
		(unsigned char *) &wm_delete_window, 1);
}

// Ends the editor as Quit does. Bound to the window manager's
// WM_PROTOCOLS message, it acts on WM_DELETE_WINDOW only.
void quit_editor(Widget, XEvent *event, String *, Cardinal *)
{
	if (event && event->type == ClientMessage &&
	    (Atom) event->xclient.data.l[0] != wm_delete_window)
		return;
	end_editor(0);
}

}  // namespace tintwell
