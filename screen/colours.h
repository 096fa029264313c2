// Where colour_table reaches the screen. On a display whose default
// visual has writable cells, every entry owns a colormap cell and a store
// rewrites that cell, so every window showing the pixel changes with it.
// On a static visual (TrueColor, StaticColor, StaticGray) there is nothing
// to rewrite: each entry is drawn with the visual's pixel for its colour,
// and a store hands the new pixel to the windows that show the entry.
#pragma once

#include <X11/Xlib.h>

namespace tintwell {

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

}  // namespace tintwell
