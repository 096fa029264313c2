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

// The colour table and the memory's used cells: the start-up fills both;
// then the setter, the picks and this seam change colour_table, and the
// setter and the picks cell_used, so neither has one owner.
inline XColor colour_table[COLOUR_ENTRIES];
inline bool cell_used[MEMORY_CELLS];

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
// start, whose pixel the current colour shares; make_current moves the
// editing to cell k, the pixel with it. text_cell is the cell whose
// colour the example text shows, -1 while it is white; text_takes_current
// gives it the current cell.
extern int current_cell;
void make_current(int k);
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

// The pixel the visual shows for this colour (drawn colours only).
unsigned long drawn_pixel(unsigned short red, unsigned short green, unsigned short blue);

// The colour the server shows for a pixel of a TrueColor visual, found
// from the visual's masks with no round trip: what XQueryColor gives.
void drawn_colour(const Visual *v, unsigned long pixel, XColor *c);

}  // namespace tintwell
