// tintwell: a live colour editor for X.
//
// Start reading start_up() in app/startup.cpp: it allocates the colour
// cells, fills colour_table (app/tintwell.h) and builds the window from
// the fallback resources in app/fallback.cpp. After it, everything runs
// in the actions of app/tables.cpp and the scrollbar callbacks: mixing/
// sets components (RGB and HSV scrollbars, drags, locks, borders),
// colour/ converts to and from HSV, memory/ keeps the colour memory and
// its mark, value/ the value text, the selections and the report.
#include "app/tintwell.h"

int main(int argc, char **argv)
{
	tintwell::start_up(&argc, argv);
	XtAppMainLoop(XtWidgetToApplicationContext(tintwell::toplevel));
	return 0;
}
