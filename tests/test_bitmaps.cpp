// Bitmaps made through XCB: their rows packed in each of the server
// formats the protocol allows, with no server; then, in process, the
// pixmaps as another client reads them back, and the stipples Athena's
// widgets share, cached and counted as Xmu keeps them.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xmu/Drawing.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/bitmaps.h"
#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/inprocess.h"

using tintwell::BitmapFormat;

namespace {

// 11 by 3, as XCreateBitmapFromData takes it: the first row's pixels 0
// and 10, the second's 1 to 8, the third's 7.
const unsigned char ELEVEN_BY_THREE[] = {0x01, 0x04, 0xfe, 0x01, 0x80, 0x00};

struct Packing {
	BitmapFormat format;
	std::vector<unsigned char> rows;  // all three, as the server takes them
};

constexpr bool LSB = true, MSB = false;
const Packing packings[] = {
	// unit pad bit order byte order
	{{8, 8, MSB, MSB}, {0x80, 0x20, 0x7f, 0x80, 0x01, 0x00}},
	{{8, 8, LSB, LSB}, {0x01, 0x04, 0xfe, 0x01, 0x80, 0x00}},
	// a unit of one byte has no byte order
	{{8, 32, LSB, MSB}, {0x01, 0x04, 0, 0, 0xfe, 0x01, 0, 0, 0x80, 0x00, 0, 0}},
	{{8, 32, MSB, LSB}, {0x80, 0x20, 0, 0, 0x7f, 0x80, 0, 0, 0x01, 0x00, 0, 0}},
	{{16, 16, LSB, LSB}, {0x01, 0x04, 0xfe, 0x01, 0x80, 0x00}},
	{{16, 16, LSB, MSB}, {0x04, 0x01, 0x01, 0xfe, 0x00, 0x80}},
	{{16, 16, MSB, MSB}, {0x80, 0x20, 0x7f, 0x80, 0x01, 0x00}},
	{{16, 16, MSB, LSB}, {0x20, 0x80, 0x80, 0x7f, 0x00, 0x01}},
	{{16, 32, LSB, MSB}, {0x04, 0x01, 0, 0, 0x01, 0xfe, 0, 0, 0x00, 0x80, 0, 0}},
	{{32, 32, LSB, LSB}, {0x01, 0x04, 0, 0, 0xfe, 0x01, 0, 0, 0x80, 0x00, 0, 0}},
	{{32, 32, LSB, MSB}, {0, 0, 0x04, 0x01, 0, 0, 0x01, 0xfe, 0, 0, 0x00, 0x80}},
	{{32, 32, MSB, MSB}, {0x80, 0x20, 0, 0, 0x7f, 0x80, 0, 0, 0x01, 0x00, 0, 0}},
	{{32, 32, MSB, LSB}, {0, 0, 0x20, 0x80, 0, 0, 0x80, 0x7f, 0, 0, 0x00, 0x01}},
	// a pad below the unit: each row still ends on a whole unit
	{{32, 8, MSB, LSB}, {0, 0, 0x20, 0x80, 0, 0, 0x80, 0x7f, 0, 0, 0x00, 0x01}},
};

std::string named(const BitmapFormat &f)
{
	return "unit " + std::to_string(f.unit) + ", pad " + std::to_string(f.pad) + ", bits " +
	       (f.lsb_bit_first ? "LSB" : "MSB") + " first, bytes " +
	       (f.lsb_byte_first ? "LSB" : "MSB") + " first";
}

// Packed into a buffer with guard bytes behind it.
std::vector<unsigned char> packed(const BitmapFormat &f, int first, int rows)
{
	constexpr unsigned char GUARD = 0x5a;
	int stride = tintwell::bitmap_stride(f, 11);
	std::vector<unsigned char> out(size_t(stride * rows + 8), GUARD);
	tintwell::pack_bitmap(f, ELEVEN_BY_THREE, 11, first, rows, out.data());
	for (size_t i = size_t(stride * rows); i < out.size(); i++)
		EXPECT_EQ(out[i], GUARD) << "written past the rows at " << i;
	out.resize(size_t(stride * rows));
	return out;
}

}  // namespace

TEST(Packing, EveryOrderUnitAndPad)
{
	for (const Packing &p : packings) {
		SCOPED_TRACE(named(p.format));
		EXPECT_EQ(tintwell::bitmap_stride(p.format, 11), int(p.rows.size() / 3));
		EXPECT_EQ(packed(p.format, 0, 3), p.rows);
		// the last two rows alone, as a request of a band takes them
		std::vector<unsigned char> last_two(p.rows.begin() + long(p.rows.size() / 3), p.rows.end());
		EXPECT_EQ(packed(p.format, 1, 2), last_two);
	}
}

namespace {

// The editor started in process on a server of the depth.
struct Pixmaps : ::testing::TestWithParam<int> {
	Display *o = nullptr;
	Screen *screen = nullptr;

	void SetUp() override
	{
		harness::start_editor({}, GetParam());
		o = harness::observer();
		screen = DefaultScreenOfDisplay(tintwell::display);
	}
	void TearDown() override { harness::stop_editor(); }

	// Whether the server still has the pixmap, asked by another client.
	bool exists(Pixmap p)
	{
		harness::pump();
		xcb_connection_t *c = XGetXCBConnection(o);
		xcb_generic_error_t *error = nullptr;
		xcb_get_geometry_reply_t *r = xcb_get_geometry_reply(c, xcb_get_geometry(c, p), &error);
		EXPECT_TRUE(r || (error && error->error_code == XCB_DRAWABLE));
		free(r);
		free(error);
		return r != nullptr;
	}
	unsigned depth_of(Pixmap p)
	{
		Window root;
		int x, y;
		unsigned w, h, border, depth = 0;
		harness::pump();
		XGetGeometry(o, p, &root, &x, &y, &w, &h, &border, &depth);
		return depth;
	}
	std::vector<unsigned long> pixels(Pixmap p, int width, int height)
	{
		harness::pump();
		return harness::read_pixels(o, p, 0, 0, width, height);
	}
};

// Pixels no widget draws with, a pair of its own for each of 128 keys.
Pixel fg_of(int key)
{
	return Pixel(200 + key % 16);
}
Pixel bg_of(int key)
{
	return Pixel(216 + key / 16);
}

// 2 by 2: the foreground at (1, 0) and (0, 1), the background at (0, 0) and (1, 1).
std::vector<unsigned long> stipple(Pixel fg, Pixel bg)
{
	return {bg, fg, fg, bg};
}

}  // namespace

// Made at the screen's depth and at depth 1, each key once: asked again,
// the same pixmap; one let go keeps it for the other holder, the last
// frees it; another foreground, background or depth is another pixmap.
TEST_P(Pixmaps, StipplesAreSharedAndFreedWithTheirLastHolder)
{
	unsigned depth = unsigned(DefaultDepthOfScreen(screen));
	Pixmap p = XmuCreateStippledPixmap(screen, fg_of(1), bg_of(1), depth);
	ASSERT_NE(p, None);
	EXPECT_EQ(depth_of(p), depth);
	EXPECT_EQ(pixels(p, 2, 2), stipple(fg_of(1), bg_of(1)));
	Pixmap bitmap = XmuCreateStippledPixmap(screen, 0, 1, 1);  // the thumbs' turned over
	EXPECT_EQ(depth_of(bitmap), 1u);
	EXPECT_EQ(pixels(bitmap, 2, 2), stipple(0, 1));

	EXPECT_EQ(XmuCreateStippledPixmap(screen, fg_of(1), bg_of(1), depth), p);
	const Pixmap others[] = {
		XmuCreateStippledPixmap(screen, fg_of(2), bg_of(1), depth),
		XmuCreateStippledPixmap(screen, fg_of(1), bg_of(17), depth),
		XmuCreateStippledPixmap(screen, 1, 0, 1),
	};
	for (Pixmap other : others)
		EXPECT_TRUE(other != p && other != bitmap && other != None);
	EXPECT_EQ(pixels(others[0], 2, 2), stipple(fg_of(2), bg_of(1)));

	XmuReleaseStippledPixmap(screen, p);
	EXPECT_TRUE(exists(p)) << "freed while held";
	XmuReleaseStippledPixmap(screen, p);
	EXPECT_FALSE(exists(p)) << "kept after the last let it go";
	EXPECT_TRUE(exists(others[0]) && exists(others[1]) && exists(bitmap));
	// freed, the key is made anew
	Pixmap again = XmuCreateStippledPixmap(screen, fg_of(1), bg_of(1), depth);
	EXPECT_EQ(pixels(again, 2, 2), stipple(fg_of(1), bg_of(1)));
	XmuReleaseStippledPixmap(screen, again);
	EXPECT_FALSE(exists(again));
}

// Past the table's room a stipple still comes, right but uncached: asked
// again it is another pixmap, and letting it go frees nothing, neither it
// nor any other. Once room is made, keys are cached again.
TEST_P(Pixmaps, StipplesPastTheTableAreRightAndFreeNothing)
{
	unsigned depth = unsigned(DefaultDepthOfScreen(screen));
	constexpr int KEYS = tintwell::MOST_STIPPLES;  // the widgets hold some already
	static_assert(KEYS < 128, "a pair of pixels for each key");
	std::vector<Pixmap> made, again;
	for (int i = 0; i < KEYS; i++)
		made.push_back(XmuCreateStippledPixmap(screen, fg_of(i), bg_of(i),
		                                       depth));
	for (int i = 0; i < KEYS; i++)
		again.push_back(XmuCreateStippledPixmap(screen, fg_of(i), bg_of(i),
		                                        depth));
	int cached = 0;
	while (cached < KEYS && made[size_t(cached)] == again[size_t(cached)])
		cached++;
	ASSERT_GT(cached, 0);
	ASSERT_LT(cached, KEYS) << "the table never filled";
	for (int i = cached; i < KEYS; i++) {
		SCOPED_TRACE("past the table, key " + std::to_string(i));
		ASSERT_NE(made[size_t(i)], again[size_t(i)]);
		EXPECT_EQ(pixels(made[size_t(i)], 2, 2), stipple(fg_of(i), bg_of(i)));
		EXPECT_EQ(pixels(again[size_t(i)], 2, 2), stipple(fg_of(i), bg_of(i)));
	}
	for (int i = cached; i < KEYS; i++) {
		XmuReleaseStippledPixmap(screen, made[size_t(i)]);
		XmuReleaseStippledPixmap(screen, again[size_t(i)]);
	}
	for (Pixmap p : made)
		EXPECT_TRUE(exists(p));
	for (Pixmap p : again)
		EXPECT_TRUE(exists(p));

	for (int i = 0; i < cached; i++) {
		XmuReleaseStippledPixmap(screen, made[size_t(i)]);
		XmuReleaseStippledPixmap(screen, made[size_t(i)]);
		EXPECT_FALSE(exists(made[size_t(i)])) << "key " << i;
	}
	Pixmap p = XmuCreateStippledPixmap(screen, fg_of(KEYS), bg_of(KEYS), depth);
	EXPECT_EQ(XmuCreateStippledPixmap(screen, fg_of(KEYS), bg_of(KEYS), depth), p)
		<< "no room made";
}

// Larger than one request of the editor's takes, an odd width, at depth 1
// and at the screen's: every pixel as the bits give it.
TEST_P(Pixmaps, ABitmapOfManyRowsIsWhole)
{
	constexpr int W = 301, H = 300, STRIDE = (W + 7) / 8;
	std::vector<unsigned char> bits(size_t(STRIDE * H));
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
			if ((x * 7 + y * 13) % 11 < 4 || x == W - 1 || y == H - 1)
				bits[size_t(y * STRIDE + x / 8)] |= (unsigned char) (1 << x % 8);
	unsigned depth = unsigned(DefaultDepthOfScreen(screen));
	for (unsigned d : {1u, depth}) {
		SCOPED_TRACE("depth " + std::to_string(d));
		Pixel fg = d == 1 ? 1 : fg_of(1), bg = d == 1 ? 0 : bg_of(1);
		Pixmap p = tintwell::pixmap_from_bits(tintwell::display, RootWindowOfScreen(screen),
			bits.data(), W, H, d, fg, bg);
		ASSERT_NE(p, None);
		EXPECT_EQ(depth_of(p), d);
		std::vector<unsigned long> got = pixels(p, W, H);
		int wrong = 0;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				wrong += got[size_t(y * W + x)] != (bits[size_t(y * STRIDE + x / 8)] >> x % 8 & 1 ? fg : bg);
		EXPECT_EQ(wrong, 0);
		XFreePixmap(tintwell::display, p);
	}
}

INSTANTIATE_TEST_SUITE_P(Depths, Pixmaps, ::testing::Values(8, 24),
                         [](const ::testing::TestParamInfo<int> &info) {
	                         return "depth" + std::to_string(info.param);
                         });
