#include "harness/xserver.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since)
{
	return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Reads the display number that Xvfb writes to -displayfd once it listens.
// Returns -1 if Xvfb closes the pipe (it died) or the time runs out.
int read_display_number(int fd, int timeout_ms)
{
	std::string text;
	auto start = Clock::now();
	for (;;) {
		int left = timeout_ms - elapsed_ms(start);
		if (left <= 0)
			return -1;
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, left) < 0) {
			if (errno == EINTR)
				continue;
			return -1;
		}
		char buffer[32];
		ssize_t n = read(fd, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return -1;
		text.append(buffer, size_t(n));
		if (text.find('\n') != std::string::npos)
			return std::atoi(text.c_str());
	}
}

bool accepts_connections(const std::string &display, int timeout_ms)
{
	auto start = Clock::now();
	do {
		if (Display *d = XOpenDisplay(display.c_str())) {
			XCloseDisplay(d);
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	} while (elapsed_ms(start) < timeout_ms);
	return false;
}

// Binds the abstract name under which a server of this display would
// listen; the socket is left open, so that the name stays taken. False if
// another process has it.
bool hold_display_number(const std::string &display)
{
	std::string path = "/tmp/.X11-unix/X" + display.substr(1);
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	memcpy(address.sun_path + 1, path.data(), path.size());  // abstract: a NUL first
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
	if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
		close(fd);
		return false;
	}
	return true;
}

}  // namespace

const std::string &missing_display()
{
	static const std::string name = [] {
		for (int tries = 0; tries < 5; tries++) {
			XServer server = start_xserver();
			stop_xserver(server.pid);
			// another test's server may have taken the number meanwhile
			if (!hold_display_number(server.display))
				continue;
			Display *d = XOpenDisplay(server.display.c_str());
			if (!d)
				return server.display;
			XCloseDisplay(d);
		}
		throw std::runtime_error("no display number could be kept free of servers");
	}();
	return name;
}

std::vector<std::string> child_environment(const std::vector<std::string> &overrides)
{
	std::vector<std::string> env;
	auto named = [](const std::string &entry, const std::string &name) {
		return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
		       entry[name.size()] == '=';
	};
	// nor the caller's session bus, where an editor under Xwayland would
	// ask the desktop's own colour picker
	for (char **e = environ; *e; ++e)
		if (!named(*e, "DISPLAY") && !named(*e, "DBUS_SESSION_BUS_ADDRESS") &&
		    !named(*e, "XDG_RUNTIME_DIR"))
			env.emplace_back(*e);
	for (const std::string &o : overrides) {
		std::string name = o.substr(0, o.find('='));
		env.erase(std::remove_if(env.begin(), env.end(),
		                         [&](const std::string &entry) { return named(entry, name); }),
		          env.end());
		if (o.find('=') != std::string::npos)
			env.push_back(o);
	}
	return env;
}

pid_t fork_exec(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                int out_fd, int err_fd, int keep_fd)
{
	// Everything the child touches is built before the fork: after it only
	// async-signal-safe calls are made.
	std::vector<char *> args, vars;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	for (const std::string &v : env)
		vars.push_back(const_cast<char *>(v.c_str()));
	vars.push_back(nullptr);

	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (pid > 0)
		return pid;

	// The death signal follows the forking thread; a parent that died
	// before prctl took effect is caught by the getppid check.
	prctl(PR_SET_PDEATHSIG, SIGTERM);
	if (getppid() != parent)
		_exit(127);
	if (out_fd >= 0)
		dup2(out_fd, 1);
	if (err_fd >= 0)
		dup2(err_fd, 2);
	if (keep_fd >= 0)
		fcntl(keep_fd, F_SETFD, 0);
	execvpe(args[0], args.data(), vars.data());
	_exit(127);
}

int wait_for_pid(pid_t pid, int timeout_ms)
{
	auto start = Clock::now();
	for (;;) {
		int status = 0;
		pid_t r = waitpid(pid, &status, WNOHANG);
		if (r == pid)
			return status;
		if (r < 0 && errno != EINTR)
			return -1;
		if (elapsed_ms(start) >= timeout_ms)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

XServer start_xserver(int depth, const std::vector<std::string> &extra_args)
{
	unsetenv("DISPLAY");

	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);

	// -noreset: the server would otherwise reset when its last client
	// leaves, as the probe connection below does, and a test connecting
	// during the reset would race it.
	std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten",
	                                 "tcp", "-noreset", "-screen", "0",
	                                 "1024x768x" + std::to_string(depth)};
	argv.insert(argv.end(), extra_args.begin(), extra_args.end());

	pid_t pid = fork_exec(argv, child_environment(), devnull, -1, fds[1]);
	close(fds[1]);
	close(devnull);
	int number = read_display_number(fds[0], 20000);
	close(fds[0]);

	XServer server{pid, ":" + std::to_string(number)};
	if (number < 0 || !accepts_connections(server.display, 10000)) {
		stop_xserver(pid);
		throw std::runtime_error("Xvfb did not start (depth " + std::to_string(depth) + ")");
	}
	return server;
}

XServer start_xwayland(std::string *runtime_dir)
{
	char dir[] = "/tmp/tintwell-wayland-XXXXXX";
	if (!mkdtemp(dir))
		throw std::runtime_error("no runtime directory");
	*runtime_dir = dir;
	int log[2];
	if (pipe(log) != 0)
		throw std::runtime_error("pipe failed");
	XServer server;
	server.pid = fork_exec({"weston", "--backend=headless-backend.so", "--xwayland",
	                        "--socket=tintwell", "--idle-time=0"},
	                       child_environment({std::string("XDG_RUNTIME_DIR=") + dir,
	                                          "WAYLAND_DISPLAY"}),
	                       log[1], log[1]);
	close(log[1]);
	// It says where its X server listens, and starts Xwayland at the
	// first connection there.
	std::string text;
	auto start = Clock::now();
	while (elapsed_ms(start) < 10000) {
		pollfd p{log[0], POLLIN, 0};
		if (poll(&p, 1, 200) <= 0)
			continue;
		char buffer[512];
		ssize_t n = read(log[0], buffer, sizeof buffer);
		if (n <= 0)
			break;
		text.append(buffer, size_t(n));
		size_t at = text.find("listening on display :");
		if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
			server.display = ":" + std::to_string(std::atoi(text.c_str() + at + 22));
			break;
		}
	}
	// The rest of the log is not read; a full pipe must not stall it.
	fcntl(log[0], F_SETFL, O_NONBLOCK);
	std::thread([fd = log[0]] {
		char buffer[512];
		for (;;) {
			pollfd p{fd, POLLIN, 0};
			poll(&p, 1, -1);
			if (read(fd, buffer, sizeof buffer) == 0)
				break;
		}
		close(fd);
	}).detach();
	if (server.display.empty() || !accepts_connections(server.display, 10000))
		server.display.clear();
	return server;
}

void stop_xserver(pid_t pid)
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	if (wait_for_pid(pid, 5000) == -1) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
}

}  // namespace harness
