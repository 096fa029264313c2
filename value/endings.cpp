// Every way the editor ends, and the one report they all give: Quit, the
// window manager's close, SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in
// the terminal, a pipeline interrupted), and the connection to the
// display lost.
//
// A signal handler may not write the report: printf and the toolkit are
// not safe in it. What the handlers do instead depends on where the
// editor is, and each way has a bound:
// - While the toolkit opens the display (its own waits included), no
//   cell is filled and the report is empty: the handler exits at once.
// - In the rest of the start-up, which has no main loop to hand the
//   signal to, the handler shuts the connection's socket down. The wait
//   the start-up is in (or its next request) fails at once, and Xlib
//   calls display_lost in plain code, which writes the report of the
//   cells filled so far and exits as the signal says.
// - In the main loop, the handler tells the toolkit, which runs
//   signal_ending after the event it is handling: the ordinary ending,
//   with the clipboard handed over. Should that event take longer than
//   SIGNAL_GRACE_MS (a selection answer that will not end), the handler's
//   alarm shuts the socket down as in the start-up: the answer's next
//   request fails and the report comes from display_lost.
// - An ending first takes the window away, then writes the report. A
//   signal while the window goes cuts the connection (the report follows
//   without it); a signal while the report is written gives the write
//   SIGNAL_GRACE_MS more, for standard output may be a pipe nobody reads.
// - Once the report is written and standard output closed, there is
//   nothing left that needs plain code: a signal exits at once with the
//   ending's status, and so does the alarm at the end of the time the
//   ending may still take (end_within, for the clipboard manager).
//
// The first ending decides the status: a signal is noted in its handler,
// before the toolkit runs anything, however it then orders its callbacks.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "value/value.h"

namespace tintwell {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
XtSignalId signal_ids[std::size(ENDING_SIGNALS)];

// How long a signal may wait for the event being handled to end.
constexpr long SIGNAL_GRACE_MS = 400;
// How long the window's withdrawal may take before the hand-over sets
// its own bound: only a server that no longer reads takes any.
constexpr unsigned long WITHDRAW_MS = 2000;

// XtNoticeSignal alone is seen at the next X event, which may never come
// while the editor sits idle; the byte in the pipe wakes the main loop at
// once.
int wake_pipe[2] = {-1, -1};

Atom wm_delete_window;

// What the handlers read and write: they run on the one thread, between
// any two instructions of the rest, so each is a single sig_atomic_t.
enum Phase : sig_atomic_t { STARTING, RUNNING, WITHDRAWING, WRITING, ENDING };
volatile sig_atomic_t phase = STARTING;
volatile sig_atomic_t first_signal;     // the signal of the first ending, or 0
volatile sig_atomic_t ending_begun;     // an ending has been taken in hand
volatile sig_atomic_t handler_status;   // the ending's; final once report_out
volatile sig_atomic_t report_out;       // the report has been written, or has failed
volatile sig_atomic_t signal_in_ending; // a signal came while the report was written
volatile sig_atomic_t connection_cut;   // the socket shut down by a handler
volatile sig_atomic_t grace_running;    // the alarm counts a signal's grace
volatile sig_atomic_t connection = -1;  // known once the display is open
timer_t alarm_timer;
bool have_alarm;

void set_alarm(long ms)
{
	if (!have_alarm)
		return;
	itimerspec when = {};
	when.it_value.tv_sec = ms / 1000;
	when.it_value.tv_nsec = ms % 1000 * 1000000;
	timer_settime(alarm_timer, 0, &when, nullptr);  // 0 ms: disarmed
}

// Every wait Xlib is in, or will be, ends with the connection lost.
void cut_connection()
{
	connection_cut = 1;
	shutdown(connection, SHUT_RDWR);
}

// The grace of a report that standard output does not take.
void give_write_grace()
{
	if (!grace_running) {
		grace_running = 1;
		set_alarm(SIGNAL_GRACE_MS);
	}
}

// From a handler: the report did not get out whole. The line goes only
// where it cannot block (a pipe with room for it, a file, a terminal).
[[noreturn]] void exit_unwritten()
{
	if (!report_out) {
		constexpr char LINE[] = "tintwell: cannot write the report: standard output took "
		                        "nothing before the end\n";
		pollfd p = {STDERR_FILENO, POLLOUT, 0};
		if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && write(STDERR_FILENO, LINE, sizeof LINE - 1) < 0) {
			// nowhere to say it: the status says it
		}
		_exit(1);
	}
	_exit(handler_status);
}

void on_signal(int sig)
{
	int saved = errno;
	if (!ending_begun && !first_signal)
		first_signal = sig;
	switch (phase) {
	case STARTING:
		if (connection < 0)
			_exit(128 + sig);
		cut_connection();
		break;
	case RUNNING:
		for (size_t i = 0; i < std::size(ENDING_SIGNALS); i++)
			if (ENDING_SIGNALS[i] == sig)
				XtNoticeSignal(signal_ids[i]);
		if (write(wake_pipe[1], "", 1) < 0) {
			// full: a wake-up is already waiting
		}
		if (!ending_begun && !grace_running) {
			grace_running = 1;
			set_alarm(SIGNAL_GRACE_MS);
		}
		break;
	case WITHDRAWING:
		cut_connection();
		break;
	case WRITING:
		signal_in_ending = 1;
		give_write_grace();
		break;
	case ENDING:
		_exit(handler_status);
	}
	errno = saved;
}

void on_alarm(int)
{
	int saved = errno;
	switch (phase) {
	case STARTING:
		break;
	case RUNNING:
		if (!ending_begun)
			cut_connection();
		break;
	case WITHDRAWING:
		cut_connection();
		break;
	case WRITING:
		exit_unwritten();
	case ENDING:
		_exit(handler_status);
	}
	errno = saved;
}

void drain_wake_pipe(XtPointer, int *fd, XtInputId *)
{
	char bytes[64];
	while (read(*fd, bytes, sizeof bytes) > 0) {
	}
}

// A signal that came while an ending was already under way (told to the
// toolkit before that ending began) only hurries it.
void signal_ending(XtPointer client_data, XtSignalId *)
{
	if (ending_begun)
		end_at_once(0, nullptr);
	end_editor(128 + (int) (intptr_t) client_data);  // the first signal's, if earlier
}

// Called by Xlib in plain code, never from a handler. A connection the
// editor cut itself is a signal's ending.
int display_lost(Display *d)
{
	if (connection_cut || first_signal)
		end_at_once(128 + first_signal, nullptr);
	end_at_once(1, DisplayString(d));
}

}  // namespace

// Before the display is opened, so that the toolkit's own waits while it
// opens it are covered too: from then on every ending gives the report.
// A report that cannot be written to a closed pipe must fail the write,
// not kill the editor.
void catch_endings()
{
	signal(SIGPIPE, SIG_IGN);
	XSetIOErrorHandler(display_lost);

	sigevent event = {};
	event.sigev_notify = SIGEV_SIGNAL;
	event.sigev_signo = SIGALRM;
	have_alarm = timer_create(CLOCK_MONOTONIC, &event, &alarm_timer) == 0;
	// no handler runs inside another: each sees the others' writes whole
	struct sigaction action = {};
	sigemptyset(&action.sa_mask);
	for (int sig : ENDING_SIGNALS)
		sigaddset(&action.sa_mask, sig);
	sigaddset(&action.sa_mask, SIGALRM);
	action.sa_flags = SA_RESTART;
	action.sa_handler = on_alarm;
	sigaction(SIGALRM, &action, nullptr);
	action.sa_handler = on_signal;
	for (int sig : ENDING_SIGNALS) {
		// nohup's SIGHUP, and the SIGINT a shell ignores for a job in
		// the background, stay ignored
		struct sigaction inherited = {};
		if ((sig == SIGHUP || sig == SIGINT) && sigaction(sig, nullptr, &inherited) == 0 &&
		    inherited.sa_handler == SIG_IGN)
			continue;
		sigaction(sig, &action, nullptr);
	}
	// A parent may have blocked them (a supervisor, a language runtime):
	// the bounds and the endings need every one. Unblocked last, so that
	// one already pending finds its handler.
	sigset_t relied;
	sigemptyset(&relied);
	for (int sig : ENDING_SIGNALS)
		sigaddset(&relied, sig);
	sigaddset(&relied, SIGALRM);
	sigaddset(&relied, SIGPIPE);
	sigprocmask(SIG_UNBLOCK, &relied, nullptr);
}

// Right after the display is open, before the start-up's next wait: the
// connection a signal cuts, and the toolkit's part for the main loop.
void watch_connection(Display *d)
{
	XtAppContext app = XtDisplayToApplicationContext(d);
	if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0)
		XtAppAddInput(app, wake_pipe[0], (XtPointer) XtInputReadMask, drain_wake_pipe, nullptr);
	for (size_t i = 0; i < std::size(ENDING_SIGNALS); i++)
		signal_ids[i] = XtAppAddSignal(app, signal_ending,
			(XtPointer) (intptr_t) ENDING_SIGNALS[i]);
	connection = ConnectionNumber(d);
}

// Once the window exists: the shell's translation turns the window
// manager's WM_PROTOCOLS message into quit_editor. From here on the main
// loop takes the signals.
void install_endings()
{
	Display *d = XtDisplay(toplevel);
	char *names[] = {const_cast<char *>(start_up_atom_names[WM_PROTOCOLS_ATOM]),
	                 const_cast<char *>(start_up_atom_names[WM_DELETE_WINDOW_ATOM])};
	Atom atoms[std::size(names)];
	// from Xlib's cache: the start-up batch asked for both
	XInternAtoms(d, names, std::size(names), False, atoms);
	wm_delete_window = atoms[1];
	XChangeProperty(d, XtWindow(toplevel), atoms[0], XA_ATOM, 32, PropModeReplace,
		(unsigned char *) &wm_delete_window, 1);
	if (phase == STARTING)
		phase = RUNNING;
}

void end_within(unsigned long ms)
{
	set_alarm((long) ms);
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

// ---- the end
//
// The end of the editor: the window taken away, the report of every used
// memory cell (value/report.cpp), then the exit. Quit, the window
// manager's close, a signal and a lost display all come here. The first ending writes the report and decides the exit
// status; an ending that comes while it runs writes nothing and changes
// no status.

namespace tintwell {

void (*release_at_end)();

namespace {

// Starts the one ending. False if an ending is already under way. A
// signal caught before it, and not yet run by the toolkit, was the first
// ending, and its status is the one.
bool begin_ending(int status)
{
	if (ending_begun)
		return false;
	ending_begun = 1;  // the signals now only hurry it
	handler_status = first_signal ? 128 + first_signal : status;
	return true;
}

// The window goes before the report is written, which may block, and
// ahead of any wait for a clipboard manager: the ending is the user's,
// the waits are not. A server that no longer reads gets WITHDRAW_MS.
void withdraw_window()
{
	phase = WITHDRAWING;
	if (!toplevel || !XtIsRealized(toplevel))
		return;
	end_within(WITHDRAW_MS);
	Display *d = XtDisplay(toplevel);
	XWithdrawWindow(d, XtWindow(toplevel), XScreenNumberOfScreen(XtScreen(toplevel)));
	XFlush(d);
	set_alarm(0);
}

// The report, then standard output closed (made /dev/null, so that no
// descriptor opened later takes its number): a pipe's reader sees its
// end before any wait. A signal already seen bounds the write.
void write_and_close()
{
	grace_running = 0;
	phase = WRITING;
	if (first_signal || signal_in_ending)
		give_write_grace();
	// both, whatever became of the other
	bool written = write_report() & write_palette();
	if (!written)
		handler_status = 1;
	report_out = 1;
	int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null >= 0 && null != STDOUT_FILENO) {
		dup2(null, STDOUT_FILENO);
		close(null);
	}
}

// With the report out: a signal that came while it was written ends the
// editor now, and from here on every signal does.
void after_report()
{
	phase = ENDING;
	set_alarm(0);
	if (signal_in_ending)
		_exit(handler_status);
}

}  // namespace

// With the display still there: the window withdrawn, the report, the
// clipboard handed to a clipboard manager, the GCs released.
void end_editor(int status)
{
	if (!begin_ending(status))
		return;
	withdraw_window();
	write_and_close();
	after_report();
	hand_over_clipboard();
	if (release_at_end)
		release_at_end();
	exit(handler_status);
}

// No X call may follow: only the report, from the table, and, when the
// display was lost with no ending under way, one line that says so. An
// ending whose window was going when the display went on goes on here.
void end_at_once(int status, const char *lost_display)
{
	bool first = begin_ending(status);
	if (first || phase == WITHDRAWING) {
		write_and_close();
		if (first && lost_display)
			fprintf(stderr, "tintwell: lost the connection to display %s\n", lost_display);
		after_report();
	}
	exit(handler_status);
}

void quit_pressed(Widget, XtPointer, XtPointer)
{
	end_editor(0);
}

}  // namespace tintwell
