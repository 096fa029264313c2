// What the figures need on a display whose colours are fixed: telling
// such a display apart, and gcolor3, the GTK colour picker a user there
// would pick instead, started as the editor is and measured the same way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench.h"
#include "harness/client.h"

namespace bench {

bool static_visual(Display *d)
{
	return !harness::writable_visual(d);
}

namespace {

// A home of its own for each run, and no session bus, accessibility bus
// or settings daemon: GTK then starts as it would for a new user on a
// bare X display, and asks nothing of the caller's desktop.
std::vector<std::string> picker_environment(const std::string &display_name,
                                            const std::string &home)
{
	return {"DISPLAY=" + display_name,
	        "HOME=" + home,
	        "XDG_CONFIG_HOME=" + home + "/config",
	        "XDG_DATA_HOME=" + home + "/data",
	        "XDG_CACHE_HOME=" + home + "/cache",
	        "XDG_RUNTIME_DIR=" + home + "/run",
	        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/run/no-bus",
	        "GSETTINGS_BACKEND=memory",
	        "NO_AT_BRIDGE=1",
	        "GTK_A11Y=none"};
}

}  // namespace

PickerFigures gcolor3_startup(Display *d, const std::string &display_name, int runs)
{
	char dir[] = "/tmp/bench-gcolor3.XXXXXX";
	if (!mkdtemp(dir))
		return {};
	std::vector<double> figures[3];
	for (int i = -1; i < runs; i++) {  // run -1 warms the caches and makes the home
		std::string home = std::string(dir) + "/" + std::to_string(i + 1);
		for (const char *sub : {"", "/config", "/data", "/cache", "/run"})
			mkdir((home + sub).c_str(), 0700);
		drain(d);
		auto start = Clock::now();
		harness::Child c = harness::spawn({"gcolor3"}, picker_environment(display_name, home));
		Window w = wait_map(d);
		double mapped_ms = ms_since(start);
		bool ok = w && drawn(d, w);
		double ms = ms_since(start);
		Memory m = memory_of(c.pid);
		harness::stop(c);
		if (getenv("BENCH_VERBOSE"))
			fprintf(stderr, "run %d: gcolor3 %.1f ms (mapped %.1f), %ld kB%s\n", i, ms,
			        mapped_ms, m.hwm_kb, ok ? "" : ", not drawn");
		if (!ok)
			break;
		if (i < 0)
			continue;
		figures[0].push_back(ms);
		figures[1].push_back(mapped_ms);
		figures[2].push_back(double(m.hwm_kb));
	}
	std::filesystem::remove_all(dir);
	if (figures[0].size() != size_t(runs))
		return {};
	return {median(figures[0]), median(figures[1]), median(figures[2]), runs};
}

}  // namespace bench
