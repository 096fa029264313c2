// tintwell: a live colour editor for X.
//
// Start reading start_up() in app/startup.cpp: it checks the command
// line (app/command_line.cpp), sends what the start-up will ask in one
// batch (app/startup_batch.cpp), allocates the colour cells, fills the
// colour table (screen/colours.h) and builds the window from the table of
// app/widgets.h and the fallback resources in app/fallback.cpp, merged at
// the scale of the screen (app/scale.cpp); every resource it reads from
// the database itself is looked up by app/resources.cpp. After it,
// everything runs in the actions of app/tables.cpp and the scrollbar
// callbacks. Each folder has one header, which declares, file by file,
// what the others read of it; each folder reads only those below it:
//
//   app/      the start-up, the tables and the fallback resources, the
//             X errors that reach the editor from outside, and the
//             bitmaps and Athena's stipples, made through XCB
//    |
//   memory/   the colour memory, its mark, picking a cell, and the
//    |        eyedropper with its loupe, which read the screen alike
//   mixing/   sets the colour: RGB and HSV scrollbars, drags, locks,
//    |        borders; every change goes through the setter
//   value/    the value text, the selections (their answers and text
//    |        encodings) and the clipboard, the format check, every
//    |        ending and the report
//   screen/   the colour table, its one owner, and where it reaches the
//    |        screen: writable cells, or the pixels of a static visual
//    |        drawn where the entries show; a widget drawn again at once
//   colour/   converts to and from HSV, and depends on nothing else
//
// The colour travels as a value (RGB): screen/colours.h gives the current
// colour and each cell's, and takes a change of one component; the setter
// (mixing/setter.cpp) turns a thumb top, a drag, an HSV move or a picked
// colour into those changes, stores once and has the value text and the
// thumbs follow.
//
// Twice a lower folder has something done by a higher one, through a
// procedure the start-up hands it: the setter has the memory draw the
// mark of a cell it made used (draw_used_mark), and an ending has the
// memory release its GCs (release_at_end).
#include "app/tintwell.h"

int main(int argc, char **argv)
{
	tintwell::start_up(&argc, argv);
	XtAppMainLoop(XtWidgetToApplicationContext(tintwell::toplevel));
	return 0;
}
