// A private Xvfb for each test: started on a display it picks itself,
// reachable only through its local socket, and gone with the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harness {

struct XServer {
	pid_t pid = -1;
	std::string display;  // ":N"
};

// Starts Xvfb with one 1024x768 screen of the given depth (8 gives a
// PseudoColor default visual, 24 TrueColor) and returns once it accepts
// connections. Also unsets DISPLAY in this process, so nothing in the test
// can reach another server by accident. Throws std::runtime_error.
XServer start_xserver(int depth = 8, const std::vector<std::string> &extra_args = {});

// A display where no server is: the number -displayfd gave a server that
// was then stopped. The number stays this process's until it ends: a
// socket bound to the server's abstract name for it, where no one listens,
// makes every later server pass the number by, as it passes one in use,
// and a client finds no server behind it. Made once per process; throws
// std::runtime_error.
const std::string &missing_display();

// A headless Wayland compositor with its Xwayland, the X server of
// Wayland desktops (TrueColor only; its window manager reparents client
// windows into frames). It gets a private XDG_RUNTIME_DIR, removed again
// by stop_xserver's caller through runtime_dir. Returns a server whose pid
// is the compositor's; display empty if it did not come up.
XServer start_xwayland(std::string *runtime_dir);

// SIGTERM, then SIGKILL if it has not gone within a few seconds; reaps it.
void stop_xserver(pid_t pid);

// The environment of this process without DISPLAY, DBUS_SESSION_BUS_ADDRESS
// and XDG_RUNTIME_DIR, for children.
// An entry "NAME=value" in overrides sets NAME, a bare "NAME" removes it.
std::vector<std::string> child_environment(const std::vector<std::string> &overrides = {});

// Forks and execs argv[0] (searched in PATH) with env. The child's stdout
// and stderr become out_fd and err_fd when they are >= 0, keep_fd survives
// the exec when >= 0, and the child gets SIGTERM when this process dies,
// however it dies, so a crashed test leaves nothing running.
// Returns the pid; exec failure shows as exit status 127.
pid_t fork_exec(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                int out_fd = -1, int err_fd = -1, int keep_fd = -1);

// Waits up to timeout_ms for the child pid to end; returns its wait status,
// or -1 if it is still running (or is no child of this process).
int wait_for_pid(pid_t pid, int timeout_ms);

}  // namespace harness
