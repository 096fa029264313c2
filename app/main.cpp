// tintwell: a live colour editor for X.
//
// Start reading start_up() in app/startup.cpp: it checks the command
// line (app/command_line.cpp), sends what the start-up will ask in one
// batch (app/startup_batch.cpp), allocates the colour cells, fills
// colour_table (app/tintwell.h) and builds the window from the table of
// app/widgets.h and the fallback resources in app/fallback.cpp. After
// it, everything runs in the actions of app/tables.cpp and the scrollbar
// callbacks:
//   screen/   puts colour_table on the screen: writable cells, or the
//             pixels of a static visual drawn where the entries show
//   mixing/   sets components: RGB and HSV scrollbars, drags, locks, borders
//   colour/   converts to and from HSV, and depends on nothing else
//   memory/   the colour memory, its mark, picking a cell, and the
//             eyedropper with its loupe
//   value/    the value text, the selections and the clipboard, the
//             format check, every ending and the report
// app/errors.cpp catches the X errors that reach the editor from outside.
#include "app/tintwell.h"

int main(int argc, char **argv)
{
	tintwell::start_up(&argc, argv);
	XtAppMainLoop(XtWidgetToApplicationContext(tintwell::toplevel));
	return 0;
}
