// Drag mixing: while buttons are held in a swatch, each pixel of vertical
// motion moves the held components by one level, all by the same amount.
#include <cstdint>
#include <cstring>

#include <X11/StringDefs.h>

#include "mixing/mixing.h"
#include "value/value.h"

namespace tintwell {

namespace {

// The components being dragged, and the pointer's y at the last step.
int drag_mask;
int drag_last_y;

// The pointer's y in the window that got the event; every event a
// translation can bind here carries it in the same place, but an event
// without a pointer position counts as 0.
int event_y(XEvent *event)
{
	if (!event)
		return 0;
	switch (event->type) {
	case ButtonPress:
	case ButtonRelease:
		return event->xbutton.y;
	case MotionNotify:
		return event->xmotion.y;
	case KeyPress:
	case KeyRelease:
		return event->xkey.y;
	case EnterNotify:
	case LeaveNotify:
		return event->xcrossing.y;
	default:
		return 0;
	}
}

// One motion step to y on the levels of the colour: the movement is cut
// so that no dragged component leaves 0..255; what is cut off is lost,
// since drag_last_y keeps the pointer's real y.
void step_levels(int levels[3], int y)
{
	int delta = drag_last_y - y;
	drag_last_y = y;
	for (int i = 0; i < 3; i++) {
		if (!(drag_mask & components[i].bit))
			continue;
		int v = levels[i];
		if (delta >= 0 && v + delta >= 256)
			delta = 255 - v;
		else if (delta < 0 && v + delta < 0)
			delta = -v;
	}
	for (int i = 0; i < 3; i++)
		if (drag_mask & components[i].bit)
			levels[i] += delta;
}

// The held components written as their levels, with one store and one
// refresh however many steps led there.
void place_levels(const int levels[3])
{
	float tops[3];
	for (int i = 0; i < 3; i++)
		tops[i] = (float) levels[i] / -255.0f + 1.0f;
	place_components(drag_mask, tops);
	colour_changed();
}

void current_levels(int levels[3])
{
	RGB current = current_colour();
	for (int i = 0; i < 3; i++)
		levels[i] = current.*components[i].field >> 8;
}

void drag_step(int y)
{
	int levels[3];
	current_levels(levels);
	step_levels(levels, y);
	place_levels(levels);
}

// Whether the event tells of a pointer button held. A drag whose
// buttons are all up lost their release to a grab that took the pointer
// (a pick's, or the server's ending the press's own as the window went).
bool button_held(const XEvent *event)
{
	constexpr unsigned BUTTONS = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
	if (!event)
		return true;
	switch (event->type) {
	case MotionNotify:
		return event->xmotion.state & BUTTONS;
	case KeyPress:
	case KeyRelease:
		return event->xkey.state & BUTTONS;
	default:
		return true;
	}
}

// Whether the next queued event is one more motion of this drag: of the
// same window, a button still held. Anything else (a press, a release, a
// key, motion with every button up) is left to come in its turn.
bool next_is_motion(const XEvent *event, XEvent *next)
{
	Display *d = event->xany.display;
	if (!d || XEventsQueued(d, QueuedAfterReading) == 0)
		return false;
	XPeekEvent(d, next);
	return next->type == MotionNotify && next->xmotion.window == event->xmotion.window &&
	       button_held(next);
}

}  // namespace

// A parameter list that names no component, or is empty, names none.
const Component *component_named(String *params, Cardinal *count)
{
	if (!params || !count || *count < 1 || !params[0])
		return nullptr;
	for (const Component &c : components)
		if (strcmp(params[0], c.name) == 0)
			return &c;
	return nullptr;
}

// Moves the components of mask by from - to levels, as a drag from y =
// from to y = to would; no drag is under way afterwards.
void drag_levels(int mask, int from, int to)
{
	drag_mask = mask;
	drag_last_y = from;
	if (drag_mask)
		drag_step(to);
	drag_mask = 0;
}

void set_scroll(Widget, XEvent *event, String *params, Cardinal *count)
{
	drag_last_y = event_y(event);
	const Component *c = component_named(params, count);
	if (!c)
		return;
	drag_mask |= c->bit;
	set_border(*c, INK_BLACK);
}

void stop_scroll(Widget, XEvent *, String *params, Cardinal *count)
{
	if (const Component *c = component_named(params, count)) {
		drag_mask &= ~c->bit;
		set_border(*c, c->ink);
	}
	if (!drag_mask)
		refresh_triple();
}

// As if every held button were let go where the pointer is: the colour
// stays where the drag left it.
void end_drags()
{
	if (!drag_mask)
		return;
	for (const Component &c : components)
		if (drag_mask & c.bit)
			set_border(c, c.ink);
	drag_mask = 0;
	refresh_triple();
}

// Motions already queued behind this one are taken here, each a step of
// its own as it would be alone, cut at the limits included, with one
// store and one refresh for them all: the drag keeps up with a pointer
// however fast it reports.
void move_scroll(Widget, XEvent *event, String *, Cardinal *)
{
	if (!drag_mask)
		return;
	if (!button_held(event)) {
		end_drags();
		return;
	}
	int levels[3];
	current_levels(levels);
	step_levels(levels, event_y(event));
	XEvent next;
	while (event && event->type == MotionNotify && next_is_motion(event, &next)) {
		XNextEvent(event->xany.display, &next);
		step_levels(levels, next.xmotion.y);
	}
	place_levels(levels);
}

}  // namespace tintwell
