// The report of the used memory cells, which every ending writes once
// (value/endings.cpp). It is made by the value text's own rule from the
// editor's own colours: it needs no X call, so a lost display can still
// have it. Nothing is written into the table.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "value/value.h"

namespace tintwell {

bool write_report()
{
	if (app_resources.silent)
		return true;
	int error = 0;
	for (int i = 0; i < MEMORY_CELLS; i++) {
		if (!cell_is_used(i))
			continue;
		char line[VALUE_TEXT_SIZE];
		format_value(cell_colour(i), line, sizeof line);
		if (fputs(line, stdout) == EOF || putchar('\n') == EOF) {
			error = errno;
			break;
		}
	}
	if (fflush(stdout) == EOF && !error)
		error = errno;
	if (!error && !ferror(stdout))
		return true;
	fprintf(stderr, "tintwell: cannot write the report: %s\n",
		strerror(error ? error : EIO));
	return false;
}

}  // namespace tintwell
