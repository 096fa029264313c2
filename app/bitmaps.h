// Pixmaps made from bitmap data through XCB, and the stipples Athena's
// widgets share, made the same way (app/bitmaps.cpp).
#pragma once

#include <X11/Intrinsic.h>

#include "app/widgets.h"

namespace tintwell {

// How the server lays out a bitmap's rows: bits in units of unit bits
// (8, 16 or 32), each row padded to pad bits, the first pixel the lowest
// bit of its unit or the highest, the unit's bytes lowest first or highest.
struct BitmapFormat {
	int unit, pad;
	bool lsb_bit_first, lsb_byte_first;
};

// The bytes of one row of width pixels in format f.
int bitmap_stride(const BitmapFormat &f, int width);

// Rows first to first + rows - 1 of bits (rows of width pixels, the first
// pixel the lowest bit, (width + 7) / 8 bytes each, as XCreateBitmapFromData
// takes them) into out, laid out in format f: rows * bitmap_stride bytes.
void pack_bitmap(const BitmapFormat &f, const unsigned char *bits, int width, int first, int rows,
                 unsigned char *out);

// A pixmap of depth for the screen of drawable, bits set in foreground and
// clear in background, as XCreatePixmapFromBitmapData makes it (at depth 1:
// XCreateBitmapFromData, with foreground 1 and background 0); None when
// width or height is not 1 to 32767.
Pixmap pixmap_from_bits(Display *d, Drawable drawable, const unsigned char *bits, int width,
                        int height, unsigned depth, unsigned long foreground,
                        unsigned long background);

// The stipples held at once: each child of the form holds at most two (a
// Label's gray one or a scrollbar's thumb, and its insensitive border),
// and a Label lets its old one go before it takes a new one; four to spare.
constexpr int MOST_STIPPLES = 2 * (NAMED_CHILDREN + MEMORY_CELLS) + 4;

}  // namespace tintwell
