// The colour table and where it reaches the screen. On a display whose
// default visual has writable cells, every entry owns a colormap cell and
// a store rewrites that cell, so every window showing the pixel changes
// with it. On a static visual (TrueColor, StaticColor, StaticGray) there
// is nothing to rewrite: each entry is drawn with the visual's pixel for
// its colour, and a store hands the new pixel to the windows that show
// the entry.
//
// This is the lowest of the editor's folders above the colour library:
// it reads nothing of the others. What it holds is set once by start_up
// unless said otherwise; everything lives for the whole run and is
// touched only from the toolkit's main loop, so nothing is locked.
#pragma once

#include <X11/Intrinsic.h>

#include "colour/colour.h"

namespace tintwell {

constexpr int MEMORY_CELLS = 36;
constexpr int CELLS_PER_ROW = 12;
constexpr int ALLOCATED_CELLS = 43;
constexpr int MEMORY_BASE = 8;
constexpr int COLOUR_ENTRIES = MEMORY_BASE + MEMORY_CELLS;

// colour_table indices
constexpr int CURRENT_COLOUR = 0;
constexpr int RED_INTENSITY = 1;
constexpr int GREEN_INTENSITY = 2;
constexpr int BLUE_INTENSITY = 3;
constexpr int INK_BLACK = 4;
constexpr int INK_RED = 5;
constexpr int INK_GREEN = 6;
constexpr int INK_BLUE = 7;

// The colour table, this seam's own: entry CURRENT_COLOUR is the colour
// being edited, which lives in the current memory cell's pixel, so the
// cell's own entry may lag behind it until the editing moves on; entries
// 1 to 3 are its components alone, 4 to 7 the inks, and MEMORY_BASE on
// the memory cells. A cell is used once it holds a colour worth
// reporting, and stays used.
//
// table_entry is an entry as the table holds it, its pixel the one that
// shows it; cell_colour is what memory cell k holds, the current colour
// for the current cell.
const XColor &table_entry(int i);
RGB current_colour();
RGB cell_colour(int k);
bool cell_is_used(int k);

// The start-up fills the table: fill_entry gives entry i its pixel and
// colour, every store writing all three components; use_cell marks a cell
// filled from the command line; start_editing makes the first cell the
// current one, its colour the current colour.
void fill_entry(int i, unsigned long pixel, RGB colour);
void use_cell(int k);
void start_editing();

// Editing: set_current_component sets component i (0 red, 1 green, 2
// blue) of the current colour and of its swatch, and shows nothing yet;
// store_current puts the current colour and the swatches on the screen in
// one request and, when used, marks the current cell used, returning true
// when that made it so.
void set_current_component(int i, unsigned short value);
bool store_current(bool used);

// Picking a cell: the cell left keeps the current colour, and the editing
// moves to cell k, whose pixel the current colour takes. A used k gives
// its colour for the caller to load (true); an unused k takes the current
// colour, as a copy of it. mixedColor is then to be given the current
// pixel as its background.
bool move_editing(int k, RGB *colour);

// Pasting several colours: cell k, one other than the current cell,
// takes the colour, is stored alone and becomes used.
void paste_into_cell(int k, RGB colour);

// The editor on the screen: the display, its default colormap, the shell
// and the form that holds every other widget.
extern Display *display;
extern Colormap colormap;
extern Widget toplevel;
extern Widget mixingForm;

// The scale the whole window is drawn at, a whole number from 1 (every
// size as the fallback lines give it). The start-up sets it once, with
// set_scale (app/scale.cpp), before anything is sized; after that it is
// only read.
extern const int &scale;
void set_scale(int n);

// The windows that show the entries: the current colour with its example
// text, the three component swatches and the memory cells in order.
extern Widget mixedColor, redIntensity, greenIntensity, blueIntensity;
extern Widget memory_widgets[MEMORY_CELLS];

// current_cell is the memory cell being edited, the first one at the
// start; text_takes_current gives the example text the current cell's
// pixel, which it keeps, following that cell's colour, wherever the
// editing moves.
extern int current_cell;
void text_takes_current();

// False for a visual with writable cells (PseudoColor, GrayScale,
// DirectColor), true for one whose pixels stand for fixed colours.
bool static_visual(const Visual *v);
bool static_default_visual(Display *d);

// drawn_colours is true when the entries are drawn, on a static default
// visual; choose_colours sets it once, at start-up, for the display d.
extern bool drawn_colours;
void choose_colours(Display *d);

// Writes entries first to first + count - 1 to the screen. With cells,
// one XStoreColor for a single entry, one XStoreColors otherwise; drawn,
// the entries' pixels and the windows showing them follow their colours.
void store_colours(int first, int count);

// The pixel the visual shows for this colour (drawn colours only), and
// the one a TrueColor visual v shows for it, found from its masks.
unsigned long drawn_pixel(unsigned short red, unsigned short green, unsigned short blue);
unsigned long true_colour_pixel(const Visual *v, unsigned short red, unsigned short green,
                                unsigned short blue);

// The colour the server shows for a pixel of a TrueColor visual, found
// from the visual's masks with no round trip: what XQueryColor gives.
void drawn_colour(const Visual *v, unsigned long pixel, XColor *c);

// screen/redraw.cpp: redraw_now draws widget w as an exposure of its
// whole window would, at once, after the toolkit or set_background has
// cleared it; the Exposes the server sends of that window from before
// are then dropped, once drop_drawn_exposures has started watching d's
// Exposes for that (at start-up).
void redraw_now(Widget w);
void drop_drawn_exposures(Display *d);

// screen/cursors.cpp: font_cursor makes a cursor of the cursor font
// (themed where the cursor library finds a theme) with its errors noted;
// cursor_error tells such an error (true: it is dropped, and the first
// says one line), and cursor_failed a cursor the server refused (None
// too). A server with no cursor font refuses them all.
Cursor font_cursor(Display *d, unsigned shape);
bool cursor_error(const XErrorEvent *e);
bool cursor_failed(Cursor c);

}  // namespace tintwell
