// Preloaded into the editor, this poll() delivers SIGTERM at the worst
// moment for it: inside the toolkit's wait for the next event, after the
// toolkit has last looked at the signals it was told of and before the
// wait begins, as a signal does that comes just then. It does so once,
// on the toolkit's first wait after the file TINTWELL_TEST_SIGNAL_FLAG
// names has appeared (and removes the file); every other call is the
// real poll(). TINTWELL_TEST_SIGNALS, if set, lists the signals raised
// instead, by number, in order ("15,2": SIGTERM, then SIGINT); each one's
// handler has run before the next is raised, and all before the wait.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

using Poll = int (*)(pollfd *, nfds_t, int);

bool from_the_toolkit(void *caller)
{
	Dl_info info;
	return dladdr(caller, &info) && info.dli_fname && strstr(info.dli_fname, "libXt.so");
}

}  // namespace

extern "C" int poll(pollfd *fds, nfds_t count, int timeout)
{
	static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
	const char *flag = getenv("TINTWELL_TEST_SIGNAL_FLAG");
	if (flag && timeout != 0 && from_the_toolkit(__builtin_return_address(0)) &&
	    unlink(flag) == 0) {
		const char *list = getenv("TINTWELL_TEST_SIGNALS");
		if (!list)
			raise(SIGTERM);
		for (char *end; list && *list; list = *end ? end + 1 : end) {
			long sig = strtol(list, &end, 10);
			if (end == list)
				break;
			raise(int(sig));
		}
	}
	return real(fds, count, timeout);
}
