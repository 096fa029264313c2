// The mark around the current memory cell, drawn on the form's own window
// in the space around the cell: solid when the cell is used, dashed when
// not. It has no state: every draw recomputes it from the cell's geometry.
#include <X11/StringDefs.h>

#include "memory/memory.h"
#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

Pixel form_background;
GC box_solid_gc, box_dashed_gc, box_erase_gc;

// The rectangle is computed in the widths of Position and Dimension, as
// the geometry is held; with the fallback 22x22 cell and border 1 it
// leaves one pixel of background on every side, scale pixels at a scale.
void draw_mark(GC gc)
{
	Dimension bw, w, h;
	Position x, y;
	Arg args[5];
	XtSetArg(args[0], XtNborderWidth, &bw);
	XtSetArg(args[1], XtNx, &x);
	XtSetArg(args[2], XtNy, &y);
	XtSetArg(args[3], XtNwidth, &w);
	XtSetArg(args[4], XtNheight, &h);
	XtGetValues(memory_widgets[current_cell], args, 5);
	Position left = (Position) (x - bw - scale);
	Position top = (Position) (y - bw - scale);
	Dimension width = (Dimension) (w + 2 * bw + 4 * scale);
	Dimension height = (Dimension) (h + 2 * bw + 4 * scale);
	XDrawRectangle(XtDisplay(mixingForm), XtWindow(mixingForm), gc, left, top, width, height);
}

}  // namespace

// Made once the form exists: the mark's ink, its line, and the form's
// background, which erases it. At a scale the line and its dashes (the
// server's are 4 on, 4 off) are that many times longer.
void make_mark_gcs()
{
	XGCValues values;
	values.foreground = table_entry(INK_RED).pixel;
	values.line_width = 2 * scale;
	values.line_style = LineOnOffDash;
	values.dashes = char(4 * scale);
	box_solid_gc = XtGetGC(mixingForm, GCForeground | GCLineWidth, &values);
	box_dashed_gc = XtGetGC(mixingForm,
		GCForeground | GCLineWidth | GCLineStyle | (scale > 1 ? GCDashList : 0), &values);
	XtVaGetValues(mixingForm, XtNbackground, &form_background, nullptr);
	values.foreground = form_background;
	box_erase_gc = XtGetGC(mixingForm, GCForeground | GCLineWidth, &values);
}

void release_mark_gcs()
{
	XtReleaseGC(mixingForm, box_dashed_gc);
	XtReleaseGC(mixingForm, box_solid_gc);
	XtReleaseGC(mixingForm, box_erase_gc);
}

void mark_current()
{
	draw_mark(cell_is_used(current_cell) ? box_solid_gc : box_dashed_gc);
}

void draw_boxed(Widget, XEvent *, String *, Cardinal *)
{
	mark_current();
}

void erase_mark()
{
	draw_mark(box_erase_gc);
}

void erase_boxed(Widget, XEvent *, String *, Cardinal *)
{
	erase_mark();
}

}  // namespace tintwell
