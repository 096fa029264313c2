// The end of the editor: the report of every used memory cell, then the
// exit. Quit, the window manager's close, a signal and a lost display all
// come here. The first ending writes the report and decides the exit
// status; an ending that comes while it runs writes nothing and changes
// no status.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/tintwell.h"

namespace tintwell {

namespace {

bool ending;      // the report has been written, or is being written
int exit_status;  // the first ending's, 1 if its report did not get out

// The report is printed by the format in full, from the editor's own
// table: it needs no X call, so a lost display can still have it.
// Returns false, having said why, if it did not reach standard output.
// In the start-up each cell still holds its own colour; after it, the
// cell being edited is reported with the current colour. Nothing is
// written into the table.
bool write_report()
{
	if (app_resources.silent)
		return true;
	int error = 0;
	for (int i = 0; i < MEMORY_CELLS; i++) {
		if (!cell_used[i])
			continue;
		// the cell being edited holds the current colour, which the
		// table keeps in CURRENT_COLOUR until the cell is left
		bool current = editor_running() && i == current_cell;
		const XColor &c = colour_table[current ? CURRENT_COLOUR : MEMORY_BASE + i];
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

// Starts the one ending: the report, written before anything else is
// done or waited for. False if an ending is already under way.
bool begin_ending(int status)
{
	if (ending)
		return false;
	ending = true;
	ending_under_way();
	exit_status = write_report() ? status : 1;
	report_written(exit_status);
	return true;
}

// The window goes as soon as the report is out, ahead of any wait for a
// clipboard manager: the ending is the user's, the wait is not.
void withdraw_window()
{
	if (!toplevel || !XtIsRealized(toplevel))
		return;
	Display *d = XtDisplay(toplevel);
	XWithdrawWindow(d, XtWindow(toplevel), XScreenNumberOfScreen(XtScreen(toplevel)));
	XFlush(d);
}

}  // namespace

// With the display still there: the report, the window withdrawn, the
// clipboard handed to a clipboard manager, the GCs released.
void end_editor(int status)
{
	if (!begin_ending(status))
		return;
	withdraw_window();
	hand_over_clipboard();
	release_mark_gcs();
	exit(exit_status);
}

// No X call may follow: only the report, from the table, and, when the
// display was lost with no ending under way, one line that says so.
void end_at_once(int status, const char *lost_display)
{
	if (begin_ending(status) && lost_display)
		fprintf(stderr, "tintwell: lost the connection to display %s\n", lost_display);
	exit(exit_status);
}

void quit_pressed(Widget, XtPointer, XtPointer)
{
	end_editor(0);
}

}  // namespace tintwell
