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
	unsigned short XColor::*field;
	int intensity;                   // its swatch entry
	int ink;                         // its border and lock indicator
	Widget *scroll;
};
inline constexpr Component components[3] = {
	{"red",   SCROLL_RED,   &XColor::red,   RED_INTENSITY,   INK_RED,   &redScroll},
	{"green", SCROLL_GREEN, &XColor::green, GREEN_INTENSITY, INK_GREEN, &greenScroll},
	{"blue",  SCROLL_BLUE,  &XColor::blue,  BLUE_INTENSITY,  INK_BLUE,  &blueScroll},
};
const Component *component_named(String *params, Cardinal *count);
const Component *component_of(int id);  // by scroll identifier; null for the others

// mixing/setter.cpp: place_components sets the components of mask to
// their thumb tops as rgb_jump does, with no store and no refresh; the
// locked thumb stands at the least top of the locked components.
// colour_changed is the one store and refresh after the user changed the
// colour; the first change of a memory cell makes it used, and
// draw_used_mark, the memory's, is called then to draw its mark solid
// (start_up sets it: the memory is above mixing, which never calls it by name).
void rgb_jump(Widget w, XtPointer client_data, XtPointer call_data);
void scroll_step(Widget w, XtPointer client_data, XtPointer call_data);
void update_locked_thumb();
void colour_changed();
extern void (*draw_used_mark)();
void place_components(int mask, const float tops[3]);
void load_colour(const XColor &colour);
unsigned short component_from_top(float top);
float top_from_component(unsigned component);
float top_from_level(int level);  // 1 - level/255, made in double precision

// mixing/drag.cpp: drag_levels moves the components of mask by from - to
// levels, as a drag from y = from to y = to would, and ends any drag
void drag_levels(int mask, int from, int to);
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

// mixing/hsv_scroll.cpp
void hsv_jump(Widget w, XtPointer client_data, XtPointer call_data);

}  // namespace tintwell
