// Pixmaps from bitmap data, made through XCB. Xlib hands every one-bit
// image it puts, and every pixmap it creates at depth 1, to the cursor
// library's hook, whose first call on a display asks the server about
// RENDER: two round trips, and the first bitmaps come before the window
// is drawn (the labels' gray stipples, the icon of WM_HINTS). Made here,
// the same pixmaps wait for nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <X11/Xlib-xcb.h>
#include <X11/Xmu/Drawing.h>

#include "app/bitmaps.h"

namespace tintwell {

namespace {

// Widths and heights a PutImage can place: its destination is signed 16-bit.
constexpr int MOST_SIDE = 32767;
// Room for the rows of one request; the widest row (4096 bytes) fits.
constexpr int PACKED_ROOM = 8192;
unsigned char packed[PACKED_ROOM];
constexpr int PUT_IMAGE_HEADER = 24;  // bytes before the data

BitmapFormat server_format(xcb_connection_t *c)
{
	const xcb_setup_t *s = xcb_get_setup(c);
	return {s->bitmap_format_scanline_unit, s->bitmap_format_scanline_pad,
	        s->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST,
	        s->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST};
}

bool whole_bytes(int bits)
{
	return bits == 8 || bits == 16 || bits == 32;
}

}  // namespace

int bitmap_stride(const BitmapFormat &f, int width)
{
	int pad = std::max(f.pad, f.unit);  // a row ends on a whole unit
	return (width + pad - 1) / pad * pad / 8;
}

void pack_bitmap(const BitmapFormat &f, const unsigned char *bits, int width, int first, int rows,
                 unsigned char *out)
{
	size_t given = size_t(width + 7) / 8, stride = size_t(bitmap_stride(f, width));
	int unit_bytes = f.unit / 8;
	memset(out, 0, size_t(rows) * stride);
	for (int y = 0; y < rows; y++) {
		const unsigned char *in = bits + size_t(first + y) * given;
		unsigned char *row = out + size_t(y) * stride;
		for (int x = 0; x < width; x++) {
			if (!(in[x / 8] >> (x % 8) & 1))
				continue;
			int b = x % f.unit;
			int pos = f.lsb_bit_first ? b : f.unit - 1 - b;
			int byte = f.lsb_byte_first ? pos / 8 : unit_bytes - 1 - pos / 8;
			row[x / f.unit * unit_bytes + byte] |= (unsigned char) (1 << pos % 8);
		}
	}
}

// XY_BITMAP data is one plane, drawn in the GC's foreground where a bit
// is set and its background where not, on a pixmap of any depth; rows
// go in as many requests as the server's longest request needs.
Pixmap pixmap_from_bits(Display *d, Drawable drawable, const unsigned char *bits, int width,
                        int height, unsigned depth, unsigned long foreground,
                        unsigned long background)
{
	if (width < 1 || width > MOST_SIDE || height < 1 || height > MOST_SIDE)
		return None;
	xcb_connection_t *c = XGetXCBConnection(d);
	BitmapFormat f = server_format(c);
	if (!whole_bytes(f.unit) || !whole_bytes(f.pad))
		return None;  // no format the protocol allows
	int stride = bitmap_stride(f, width);
	// Xlib asked for the longest request when it opened the display: no wait
	uint64_t most = uint64_t(xcb_get_maximum_request_length(c)) * 4;
	uint64_t fit = most > PUT_IMAGE_HEADER ? (most - PUT_IMAGE_HEADER) / unsigned(stride) : 1;
	int band = int(std::max<uint64_t>(1, std::min<uint64_t>(fit, PACKED_ROOM / stride)));

	xcb_pixmap_t pixmap = xcb_generate_id(c);
	xcb_create_pixmap(c, uint8_t(depth), pixmap, xcb_drawable_t(drawable), uint16_t(width),
		uint16_t(height));
	xcb_gcontext_t gc = xcb_generate_id(c);
	const uint32_t values[] = {uint32_t(foreground), uint32_t(background)};
	xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
	for (int y = 0; y < height; y += band) {
		int rows = std::min(band, height - y);
		pack_bitmap(f, bits, width, y, rows, packed);
		xcb_put_image(c, XCB_IMAGE_FORMAT_XY_BITMAP, pixmap, gc, uint16_t(width), uint16_t(rows),
			0, int16_t(y), 0, 1, uint32_t(rows * stride), packed);
	}
	xcb_free_gc(c, gc);
	return pixmap;
}

namespace {

// ---- the stipples Athena's widgets share

// As Xmu keeps them: one pixmap for each screen, foreground, background
// and depth, shared by all that ask for it, freed when the last lets it go.
struct Stipple {
	Screen *screen;
	Pixel foreground, background;
	unsigned depth;
	Pixmap pixmap;
	int holders;  // 0: a free entry
};
Stipple stipples[MOST_STIPPLES];

// 2 by 2, the foreground at (1, 0) and (0, 1)
constexpr unsigned char STIPPLE_BITS[] = {0x02, 0x01};

Pixmap make_stipple(Screen *screen, Pixel foreground, Pixel background, unsigned depth)
{
	return pixmap_from_bits(DisplayOfScreen(screen), RootWindowOfScreen(screen), STIPPLE_BITS, 2,
		2, depth, foreground, background);
}

}  // namespace

}  // namespace tintwell

// Athena's widgets take their stipples from Xmu, whose functions put the
// bitmap through Xlib and so wake the cursor hook before the window is
// drawn. These, of the same names and contract, are the executable's, and
// come first when the toolkit's calls are looked up. A stipple beyond the
// table still comes, uncached: letting it go then frees nothing, and it
// stays to the end (the table holds more than the widgets can hold at once).
extern "C" Pixmap XmuCreateStippledPixmap(Screen *screen, Pixel fore, Pixel back,
                                          unsigned int depth)
{
	using namespace tintwell;
	Stipple *free_entry = nullptr;
	for (Stipple &s : stipples) {
		if (s.holders > 0 && s.screen == screen && s.foreground == fore &&
		    s.background == back && s.depth == depth) {
			s.holders++;
			return s.pixmap;
		}
		if (s.holders == 0 && !free_entry)
			free_entry = &s;
	}
	Pixmap pixmap = make_stipple(screen, fore, back, depth);
	if (free_entry && pixmap != None)
		*free_entry = Stipple{screen, fore, back, depth, pixmap, 1};
	return pixmap;
}

extern "C" void XmuReleaseStippledPixmap(Screen *screen, Pixmap pixmap)
{
	using namespace tintwell;
	for (Stipple &s : stipples)
		if (s.holders > 0 && s.screen == screen && s.pixmap == pixmap) {
			if (--s.holders == 0)
				XFreePixmap(DisplayOfScreen(screen), pixmap);
			return;
		}
}
