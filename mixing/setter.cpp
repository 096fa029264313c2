// Setting a component from a thumb top, and one-level scrolling.
//
// A top runs from 0 (thumb at the upper end, full intensity) to 1 (zero).
// The scale is 65536 on the way in, so a level's top 1 - n/255 comes back
// as exactly n * 257 whether it was computed in single or double precision.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <X11/Xaw/Scrollbar.h>

#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

Widget redScroll, greenScroll, blueScroll, lockedScroll;
void (*draw_used_mark)();

namespace {

// Each component's thumb top as set_component left it (components'
// order), and the locked thumb's, the least of the locked ones; made in
// single precision, kept in double for the level counts of the locked
// thumb.
double component_tops[3];
double locked_top = 1.0;

// The scrollbar keeps its top within 0..1; a top from anywhere else is
// held to that range rather than turned into a wrapped component.
float clamp_top(float t)
{
	if (!(t > 0.0f))
		return 0.0f;
	return t < 1.0f ? t : 1.0f;
}

[[noreturn]] void bad_scroll_identifier()
{
	fputs("Oops Scroll calldata invalid\n", stderr);
	exit(1);
}

}  // namespace

unsigned short component_from_top(float top)
{
	double x = (1.0 - (double) top) * 256.0 * 256.0;
	int k = (int) x;
	return (unsigned short) (k >= 65535 ? 65535 : k);
}

float top_from_level(int level)
{
	return (float) (1.0 - level / 255.0);
}

float top_from_component(unsigned component)
{
	return (float) (1.0 - component * (1.0 / 65536.0));
}

const Component *component_of(int id)
{
	for (const Component &c : components)
		if (c.bit == id)
			return &c;
	return nullptr;
}

void set_component(const Component &c, float top)
{
	int i = int(&c - components);
	set_current_component(i, component_from_top(top));
	component_tops[i] = top;
	XawScrollbarSetThumb(*c.scroll, top, THUMB_LENGTH);
}

void place_components(int mask, const float tops[3])
{
	for (int i = 0; i < 3; i++)
		if (mask & components[i].bit)
			set_component(components[i], tops[i]);
	update_locked_thumb();
}

namespace {

// The user moved one component's thumb to top: the colour follows.
void move_component(const Component &c, float top)
{
	set_component(c, top);
	colour_changed();
	update_locked_thumb();
}

}  // namespace

void rgb_jump(Widget, XtPointer client_data, XtPointer call_data)
{
	int id = (int) (intptr_t) client_data;
	float t = clamp_top(*(float *) call_data);
	if (id == SCROLL_LOCKED) {
		locked_move((int) (locked_top * 255.0), (int) ((double) t * 255.0));
		return;
	}
	if (const Component *c = component_of(id))
		move_component(*c, t);
}

// The one store and refresh after the user changed the current colour:
// entries 0 to 3 in one request, the current cell marked used, the value.
void colour_changed()
{
	if (store_current(true))
		draw_used_mark();
	refresh_triple();
}

void refresh_triple()
{
	refresh_value_text();
	place_hsv_thumbs();
}

void update_triple(Widget, XEvent *, String *, Cardinal *)
{
	refresh_triple();
}

namespace {

void place_levels(RGB colour)
{
	const float tops[3] = {top_from_level(colour.red >> 8), top_from_level(colour.green >> 8),
		top_from_level(colour.blue >> 8)};
	place_components(ALL_COMPONENTS, tops);
}

}  // namespace

void set_colour(RGB colour)
{
	place_levels(colour);
	colour_changed();
}

// Loading a colour is no change by the user, so no cell becomes used.
void load_colour(RGB colour)
{
	place_levels(colour);
	store_current(false);
	refresh_triple();
}

void update_locked_thumb()
{
	locked_top = 1.0;
	for (int i = 0; i < 3; i++)
		if ((lock_mask & components[i].bit) && component_tops[i] < locked_top)
			locked_top = component_tops[i];
	XawScrollbarSetThumb(lockedScroll, (float) locked_top, THUMB_LENGTH);
}

// Only the sign of the position counts: forward (zero included) raises
// the level by one, backward lowers it.
void scroll_step(Widget, XtPointer client_data, XtPointer call_data)
{
	int id = (int) (intptr_t) client_data;
	int position = (int) (intptr_t) call_data;
	int v;
	const Component *c = component_of(id);
	if (c)
		v = current_colour().*c->field >> 8;
	else if (id == SCROLL_LOCKED)
		v = 255 - (int) (locked_top * 255.0 + 0.5);
	else if (id == SCROLL_HUE || id == SCROLL_SAT || id == SCROLL_VAL)
		return;
	else
		bad_scroll_identifier();
	int n = position < 0 ? (v > 0 ? v - 1 : 0) : (v < 255 ? v + 1 : 255);
	float top = (float) (n / -255.0 + 1.0);
	if (id == SCROLL_LOCKED) {
		// The locked thumb may stand at a top made in single precision,
		// whose truncation can land a level off; step from the rounded
		// level so a click always moves the locked components by one.
		locked_move(255 - v, 255 - n);
		return;
	}
	move_component(*c, top);
}

}  // namespace tintwell
