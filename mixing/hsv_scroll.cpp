// The hue, saturation and value scrollbars. Their top stands for 1, their
// bottom for 0; a move sets one HSV component and the colour follows
// through the RGB setter, with one store and one refresh, after which
// the thumbs follow the colour as it came out.
#include <cstdint>

#include <X11/Xaw/Scrollbar.h>

#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

Widget hueScroll, satScroll, valScroll;
HSV current_hsv;

void place_hsv_thumbs()
{
	current_hsv = rgb_to_hsv(current_colour());
	XawScrollbarSetThumb(hueScroll, 1.0f - current_hsv.hue, THUMB_LENGTH);
	XawScrollbarSetThumb(satScroll, 1.0f - current_hsv.saturation, THUMB_LENGTH);
	XawScrollbarSetThumb(valScroll, 1.0f - current_hsv.value, THUMB_LENGTH);
}

void hsv_jump(Widget w, XtPointer client_data, XtPointer call_data)
{
	float t = *(float *) call_data;
	HSV hsv = current_hsv;
	switch ((int) (intptr_t) client_data) {
	case SCROLL_HUE:
		hsv.hue = 1.0f - t;
		break;
	case SCROLL_SAT:
		hsv.saturation = 1.0f - t;
		break;
	case SCROLL_VAL:
		hsv.value = 1.0f - t;
		break;
	}
	RGB rgb = hsv_to_rgb(hsv);
	XawScrollbarSetThumb(w, t, THUMB_LENGTH);

	const float tops[3] = {top_from_component(rgb.red), top_from_component(rgb.green),
		top_from_component(rgb.blue)};
	place_components(ALL_COMPONENTS, tops);
	colour_changed();
}

}  // namespace tintwell
