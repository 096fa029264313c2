// The memory and picking: the mark of the current cell, picking a cell,
// the example text's colour, colours pasted in, and the eyedropper with
// its loupe. Picks and pastes set their colour through the setter, so
// this folder is above mixing. By file:
//
//   marks.cpp        the mark around the current cell
//   pick.cpp         picking a memory cell, the example text's colour
//   paste.cpp        colours pasted in, from CLIPBOARD or PRIMARY
//   eyedropper.cpp   a pick off the screen: the grab, its keys and buttons
//   loupe.cpp        the loupe beside the pointer while it lasts
//   screen_read.cpp  reading the screen for both: the root or the window
//                    under the pointer, and the colormap it shows through
//   portal.cpp       a Wayland desktop's own picker, through its portal
//   screens.cpp      the screens' sizes and monitors as they are at a pick
#pragma once

#include <X11/Intrinsic.h>

#include "colour/colour.h"

namespace tintwell {

// memory/marks.cpp: the mark's GCs are made once the form exists and
// released at the end
void make_mark_gcs();
void release_mark_gcs();
void draw_boxed(Widget w, XEvent *event, String *params, Cardinal *count);
void erase_boxed(Widget w, XEvent *event, String *params, Cardinal *count);
void mark_current();
void erase_mark();

// memory/pick.cpp. cell_of is the memory cell a widget is, or -1;
// move_to_cell makes cell k the current one, its mark moved with it, and
// gives move_editing's answer (its colour when used); event_time is the
// time of a key or button event, else the last the toolkit saw.
void pick_memory(Widget w, XEvent *event, String *params, Cardinal *count);
void change_text_colour(Widget w, XEvent *event, String *params, Cardinal *count);
int cell_of(Widget w);
bool move_to_cell(int k, RGB *colour);
Time event_time(const XEvent *event);

// memory/paste.cpp: Ctrl+V pastes CLIPBOARD's colours from the current
// cell on, the middle button on a memory cell PRIMARY's from that cell on
void paste_clipboard(Widget w, XEvent *event, String *params, Cardinal *count);
void paste_primary(Widget w, XEvent *event, String *params, Cardinal *count);

// memory/screens.cpp: ask_screens asks, without waiting, each root's
// size and RandR monitors as they are now (each pick does, before its
// grab); screen_box gives a screen's whole box, monitor_at the monitor
// of that screen at (x, y) (the nearest where none holds it; the whole
// screen where RandR has no monitors), both taking the answers.
// screen_of_root is the number of the screen of a root.
struct ScreenBox {
	int x, y, width, height;
};
void ask_screens(Display *d);
ScreenBox screen_box(Display *d, int screen);
ScreenBox monitor_at(Display *d, int screen, int x, int y);
int screen_of_root(Display *d, Window root);

// memory/screen_read.cpp: read_screen reads the square of 2 half + 1
// pixels around (x, y) of the screen's root, cut to what can be read there, and
// the colour of the pixel at (x, y) as a pick takes it; false, with
// nothing to free, if nothing could be read. The image (origin x, y on
// the root, in the visual's pixels, showing through map) is the caller's
// to destroy.
struct ScreenArea {
	XImage *image;
	int x, y;
	Visual *visual;
	Colormap map;
};
bool read_screen(Display *d, int screen, int x, int y, int half, ScreenArea *area,
                 XColor *centre);
// The colour a pick takes over the square of 2 half + 1 pixels around
// (x, y) (half at most MOST_MEAN / 2): each component's mean over those
// of its pixels the read holds, which are on the screen, on the 8-bit
// levels, to the nearest, halves up; its pixel one that shows it, or the
// nearest the square has where a pixel stands for a cell. False where
// the square's colours cannot be asked.
constexpr int MOST_MEAN = 9;
constexpr int MOST_MEAN_PIXELS = MOST_MEAN * MOST_MEAN;
bool mean_colour(Display *d, const ScreenArea &area, int x, int y, int half, XColor *mean);
// The same read of the root in two halves, for the loupe: start_read
// sends its requests and returns (false, with nothing sent, where the
// root gives no image or (x, y) is off the screen: read_screen then);
// finish_read takes the replies, as read_screen gives them, waiting for
// any not in yet (where the root turns out to give no image, it reads the
// window under (x, y) then, as read_screen does); drop_read lets them go
// unread.
struct RootRead {
	int screen, x, y, half, x0, y0, width, height;
	bool fixed, prefetch, sent;
	unsigned installed, colours, image;  // the requests' sequence numbers
};
bool start_read(Display *d, int screen, int x, int y, int half, RootRead *r);
bool finish_read(Display *d, RootRead &r, ScreenArea *area, XColor *centre);
void drop_read(Display *d, RootRead &r);

// memory/eyedropper.cpp: Ctrl+G, then button 1 anywhere takes the colour there.
void pick_screen_colour(Widget w, XEvent *event, String *params, Cardinal *count);

// memory/portal.cpp: whether the desktop portal takes Ctrl+G's pick, as
// pickWith says (auto: under Xwayland). True while the portal picks, and
// for a second Ctrl+G meanwhile; false when the pick is X's. Where the
// portal fails it starts the X pick itself, and X picks from then on.
bool portal_pick();

// memory/loupe.cpp: the loupe of a pick, beside the pointer at (x, y) of
// the root of that screen, on the monitor there. start_loupe shows it at
// the pick's zoom, with the square of area pixels across outlined and its
// mean shown; show_loupe follows the pointer (nothing is drawn when it
// has not moved); zoom_loupe steps the zoom in (+1) or out (-1);
// area_loupe sets the square; hide_loupe unmaps it.
void start_loupe(Display *d, int screen, int x, int y, int area);
void show_loupe(Display *d, int screen, int x, int y);
void zoom_loupe(int step);
void area_loupe(int side);
void hide_loupe();

}  // namespace tintwell
