// The hue, saturation and value scrollbars. Their top stands for 1, their
// bottom for 0; a move sets one HSV component and the colour follows
// through the RGB setter, with one store and one refresh.
#include <cstdint>

#include <X11/Xaw/Scrollbar.h>

#include "app/tintwell.h"

namespace tintwell {

void hsv_jump(Widget w, XtPointer client_data, XtPointer call_data)
{
	float t = *(float *) call_data;
	switch ((int) (intptr_t) client_data) {
	case SCROLL_HUE:
		current_hsv.hue = 1.0f - t;
		break;
	case SCROLL_SAT:
		current_hsv.saturation = 1.0f - t;
		break;
	case SCROLL_VAL:
		current_hsv.value = 1.0f - t;
		break;
	}
	current_rgb = hsv_to_rgb(current_hsv);
	XawScrollbarSetThumb(w, t, THUMB_LENGTH);

	// red and green are set quietly; blue, the last, stores and refreshes
	suppress_store = true;
	jump_arg = top_from_component(current_rgb.red);
	rgb_jump(redScroll, (XtPointer) (intptr_t) SCROLL_RED, &jump_arg);
	jump_arg = top_from_component(current_rgb.green);
	rgb_jump(greenScroll, (XtPointer) (intptr_t) SCROLL_GREEN, &jump_arg);
	suppress_store = false;
	jump_arg = top_from_component(current_rgb.blue);
	rgb_jump(blueScroll, (XtPointer) (intptr_t) SCROLL_BLUE, &jump_arg);
}

}  // namespace tintwell
