/*
 * Runs the editor inside the test process on a private X server and turns its event loop by hand.
 * start_editor fills the globals below in order, and the other functions work on what it left
 * there.
 */
#include "harness/inprocess.h"

#include <X11/Intrinsic.h>

#include <stdexcept>

#include "app/tintwell.h"

namespace harness {

namespace {

XServer server;
bool started;
Display *observer_display;
std::vector<std::string> arguments;
std::vector<char *> argv_pointers;
int argc_value;

}  // namespace

const XServer &start_editor(const std::vector<std::string> &args, int depth)
{
	if (started)
		throw std::logic_error("start_editor runs once per process");
	// Set before anything that can throw, so a failed start cannot be repeated in the same process
	// either.
	started = true;
	server = start_xserver(depth);
	observer_display = XOpenDisplay(server.display.c_str());
	if (!observer_display)
		throw std::runtime_error("observer cannot connect to " + server.display);

	arguments = {"tintwell", "-display", server.display};
	arguments.insert(arguments.end(), args.begin(), args.end());
	// Pointers are taken only once the vector has its final size, since growing it could move the
	// strings.
	for (std::string &a : arguments)
		argv_pointers.push_back(a.data());
	argv_pointers.push_back(nullptr);
	argc_value = int(arguments.size());

	tintwell::start_up(&argc_value, argv_pointers.data());
	pump();
	return server;
}

void pump()
{
	XtAppContext app = XtWidgetToApplicationContext(tintwell::toplevel);
	Display *display = XtDisplay(tintwell::toplevel);
	// Requests from either connection can raise events for the editor, and handling those can send
	// more requests. The loop therefore syncs both again after each batch and ends when a pass
	// finds nothing pending.
	for (;;) {
		if (observer_display)
			XSync(observer_display, False);
		XSync(display, False);
		if (!XtAppPending(app))
			return;
		// Only what is pending: a mask with nothing ready would block.
		while (XtInputMask pending = XtAppPending(app))
			XtAppProcessEvent(app, pending);
	}
}

Display *observer()
{
	return observer_display;
}

int editor_argc()
{
	return argc_value;
}

char **editor_argv()
{
	return argv_pointers.data();
}

void stop_editor()
{
	if (observer_display)
		XCloseDisplay(observer_display);
	observer_display = nullptr;
	stop_xserver(server.pid);
	server.pid = -1;
}

}  // namespace harness
