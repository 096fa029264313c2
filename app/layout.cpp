// Where the memory grid hangs. Form constraints give a widget one fromVert
// neighbour, so the first row is put under the child that ends lowest, as
// the resources size them: the scrollbars at the fallback sizes, the
// column under mixedColor when that is made taller. Nothing then covers
// the grid or the mark around its cells.
#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>

#include "app/tintwell.h"

namespace tintwell {

namespace {

// The lower edge the Form will give a child: vertDistance below its
// fromVert neighbour (or below the form's top), then its height and both
// borders. A chain longer than the form's children is a loop that the
// Form itself refuses; it ends here.
int bottom_of(Widget w, Cardinal steps_left)
{
	Widget above = nullptr;
	int distance = 0;
	Dimension height = 0, border = 0;
	XtVaGetValues(w, XtNfromVert, &above, XtNvertDistance, &distance, XtNheight, &height,
		XtNborderWidth, &border, nullptr);
	int top = distance;
	if (above && steps_left > 0)
		top += bottom_of(above, steps_left - 1);
	return top + height + 2 * border;
}

}  // namespace

Widget lowest_child(Widget form)
{
	WidgetList children = nullptr;
	Cardinal count = 0;
	XtVaGetValues(form, XtNchildren, &children, XtNnumChildren, &count, nullptr);
	Widget lowest = nullptr;
	int lowest_bottom = 0;
	for (Cardinal i = 0; i < count; i++) {
		int bottom = bottom_of(children[i], count);
		if (!lowest || bottom > lowest_bottom) {
			lowest = children[i];
			lowest_bottom = bottom;
		}
	}
	return lowest;
}

}  // namespace tintwell
