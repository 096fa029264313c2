// Mixing: the RGB setter and its scrollbars, one-level scrolling, drags
// in the swatches, locking components together, the borders of pressed
// scrollbars and the HSV scrollbars. It reads the value text and the
// screen seam below it, and nothing of the memory above it.
#pragma once

#include <X11/Intrinsic.h>

#include "colour/colour.h"
#include "screen/colours.h"

namespace tintwell {

// scrollbar identifiers, the client data of every scrollbar callback;
// for the three components they are the component bits of the lock and
// drag masks as well
constexpr int SCROLL_RED = 1;
constexpr int SCROLL_GREEN = 2;
constexpr int SCROLL_BLUE = 4;
constexpr int SCROLL_LOCKED = 8;
constexpr int SCROLL_HUE = 16;
constexpr int SCROLL_SAT = 32;
constexpr int SCROLL_VAL = 64;
constexpr int ALL_COMPONENTS = SCROLL_RED | SCROLL_GREEN | SCROLL_BLUE;

// The RGB scrollbars and the locked one (mixing/setter.cpp).
extern Widget redScroll, greenScroll, blueScroll, lockedScroll;

// The three components as action parameters name them, compared exactly.
struct Component {
	const char *name;
	int bit;                         // also the scroll identifier
	unsigned short RGB::*field;
	int ink;                         // its border and lock indicator
	Widget *scroll;
};
inline constexpr Component components[3] = {
	{"red",   SCROLL_RED,   &RGB::red,   INK_RED,   &redScroll},
	{"green", SCROLL_GREEN, &RGB::green, INK_GREEN, &greenScroll},
	{"blue",  SCROLL_BLUE,  &RGB::blue,  INK_BLUE,  &blueScroll},
};
const Component *component_named(String *params, Cardinal *count);
const Component *component_of(int id);  // by scroll identifier; null for the others

// mixing/setter.cpp: set_component sets one component from a thumb top,
// and places its thumb there, showing nothing yet; place_components does
// so for the components of mask, and the locked thumb then stands at the
// least top of the locked ones. colour_changed is the one store and
// refresh after the user changed the colour: the first change of a memory
// cell makes it used, and draw_used_mark, the memory's, is called then to
// draw its mark solid (start_up sets it: the memory is above mixing,
// which never calls it by name). set_colour makes a colour from elsewhere
// (a pick) the current colour as if the user had set it; load_colour does
// so for a cell's own colour, which makes no cell used. Both go through
// the high bytes, as the scrollbars' levels do. refresh_triple brings the
// value text and the HSV thumbs up to the colour, as the update_triple
// action does.
void rgb_jump(Widget w, XtPointer client_data, XtPointer call_data);
void scroll_step(Widget w, XtPointer client_data, XtPointer call_data);
void set_component(const Component &c, float top);
void place_components(int mask, const float tops[3]);
void update_locked_thumb();
void colour_changed();
extern void (*draw_used_mark)();
void set_colour(RGB colour);
void load_colour(RGB colour);
void refresh_triple();
void update_triple(Widget w, XEvent *event, String *params, Cardinal *count);
unsigned short component_from_top(float top);
float top_from_component(unsigned component);
float top_from_level(int level);  // 1 - level/255, made in double precision

// mixing/drag.cpp: drag_levels moves the components of mask by from - to
// levels, as a drag from y = from to y = to would, and ends any drag;
// end_drags ends a drag under way as if its buttons were let go (a pick
// calls it as it takes the pointer), and so does motion with no button
// held, whose release went elsewhere
void drag_levels(int mask, int from, int to);
void end_drags();
void set_scroll(Widget w, XEvent *event, String *params, Cardinal *count);
void stop_scroll(Widget w, XEvent *event, String *params, Cardinal *count);
void move_scroll(Widget w, XEvent *event, String *params, Cardinal *count);

// mixing/lock.cpp: lock_mask holds the bits of the locked components
extern int lock_mask;
void lock_toggle(Widget w, XEvent *event, String *params, Cardinal *count);
void locked_move(int from, int to);

// mixing/border.cpp: set_border paints a component's scrollbar border
// with an ink
void set_border(const Component &c, int ink);
void border(Widget w, XEvent *event, String *params, Cardinal *count);

// mixing/hsv_scroll.cpp: the HSV scrollbars, whose thumbs follow the
// colour; current_hsv is the colour in HSV as place_hsv_thumbs last found
// it, which hsv_jump changes one component of
extern Widget hueScroll, satScroll, valScroll;
extern HSV current_hsv;
void place_hsv_thumbs();
void hsv_jump(Widget w, XtPointer client_data, XtPointer call_data);

}  // namespace tintwell
