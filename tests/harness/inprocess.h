// In-process tests: the editor's start-up runs inside the test against a
// private Xvfb, and the test drives the toolkit's event loop itself.
// The editor's state lives for the whole process, so each test must run in
// a process of its own (gtest_discover_tests does that).
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "harness/xserver.h"

namespace harness {

// Starts Xvfb, then tintwell::start_up with
// {"tintwell", "-display", ":N", args...}, and opens the observer.
// Once per process; the argument strings stay alive to the end, as Xt
// keeps pointers into them. Returns the server.
const XServer &start_editor(const std::vector<std::string> &args = {}, int depth = 8);

// XSyncs the observer and the editor's display and dispatches the editor's
// events until nothing is pending, again after each XSync.
void pump();

// A second connection to the same server, to look at the colormap and the
// windows as another client does. Also the connection to send XTest input
// and selection requests on (pass pump as their while_waiting).
Display *observer();

// Argument count and vector as start_up left them: the toolkit takes its
// own options out.
int editor_argc();
char **editor_argv();

// Closes the observer and stops the server. The editor's own connection
// is left alone: nothing may use it afterwards.
void stop_editor();

}  // namespace harness
