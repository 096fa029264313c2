// The end of the editor: the report of every used memory cell, then the
// exit. Quit, the window manager's close, a signal and a lost display all
// come here, and whichever comes first writes the report; it is never
// written twice.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/tintwell.h"

namespace tintwell {

namespace {

bool ending;          // the report has been written, or is being written
bool report_failed;

// The report is printed by the format in full, from the editor's own
// table: it needs no X call, so a lost display can still have it.
// Returns false, having said why, if it did not reach standard output.
bool write_report()
{
	XColor &cell = colour_table[MEMORY_BASE + current_cell];
	const XColor &current = colour_table[CURRENT_COLOUR];
	cell.red = current.red;
	cell.green = current.green;
	cell.blue = current.blue;
	if (app_resources.silent)
		return true;
	int error = 0;
	for (int i = 0; i < MEMORY_CELLS; i++) {
		if (!cell_used[i])
			continue;
		const XColor &c = colour_table[MEMORY_BASE + i];
		if (printf(app_resources.format, c.red >> 8, c.green >> 8, c.blue >> 8) < 0 ||
		    putchar('\n') == EOF) {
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

// Starts the one ending; false if one is already under way. An ending
// that comes while another still runs (a signal while the clipboard is
// handed over) writes no second report and exits at once.
bool begin_ending()
{
	if (ending)
		return false;
	ending = true;
	report_failed = !write_report();
	return true;
}

// Whatever the ending, a report that did not reach its reader fails it.
[[noreturn]] void finish(int status)
{
	exit(report_failed ? 1 : status);
}

}  // namespace

// With the display still there: the report, the clipboard handed to a
// clipboard manager, the GCs released.
void end_editor(int status)
{
	if (!begin_ending())
		finish(status);
	hand_over_clipboard();
	XtReleaseGC(mixingForm, box_dashed_gc);
	XtReleaseGC(mixingForm, box_solid_gc);
	XtReleaseGC(mixingForm, box_erase_gc);
	finish(status);
}

// The connection is gone: no X call may follow, so only the report, from
// the table, and one line that says what happened.
void end_without_display(const char *display_name)
{
	begin_ending();
	fprintf(stderr, "tintwell: lost the connection to display %s\n", display_name);
	finish(1);
}

void quit_pressed(Widget, XtPointer, XtPointer)
{
	end_editor(0);
}

}  // namespace tintwell
