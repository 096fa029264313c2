// The report of the used memory cells, which every ending writes once
// (value/endings.cpp). It is made by the value text's own rule from the
// editor's own table: it needs no X call, so a lost display can still
// have it. Nothing is written into the table.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "value/value.h"

namespace tintwell {

bool write_report(bool started_up)
{
	if (app_resources.silent)
		return true;
	int error = 0;
	for (int i = 0; i < MEMORY_CELLS; i++) {
		if (!cell_used[i])
			continue;
		// the cell being edited holds the current colour, which the
		// table keeps in CURRENT_COLOUR until the cell is left
		bool current = started_up && i == current_cell;
		const XColor &c = colour_table[current ? CURRENT_COLOUR : MEMORY_BASE + i];
		char line[VALUE_TEXT_SIZE];
		format_value(c, line, sizeof line);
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
