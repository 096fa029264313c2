// Loads the session bus's library on first use (memory/bus_library.h).
#include <dlfcn.h>

#include "memory/bus_library.h"

namespace tintwell {

namespace bus {
#define BUS_POINTER(name) decltype(&::name) name;
BUS_FUNCTIONS(BUS_POINTER)
#undef BUS_POINTER
}  // namespace bus

namespace {

// the library's soname, as the package that has it installs it
constexpr char BUS_LIBRARY[] = "libdbus-1.so.3";

void *library;

}  // namespace

bool load_bus_library()
{
	if (library)
		return true;
	void *l = dlopen(BUS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
	if (!l)
		return false;
	bool all = true;
#define BUS_RESOLVE(name) \
	bus::name = reinterpret_cast<decltype(&::name)>(dlsym(l, #name)); \
	all = all && bus::name;
	BUS_FUNCTIONS(BUS_RESOLVE)
#undef BUS_RESOLVE
	if (!all) {
		dlclose(l);
		return false;
	}
	library = l;
	return true;
}

}  // namespace tintwell
