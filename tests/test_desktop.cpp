// What a desktop reads of the editor's window, read as a window manager
// reads it: when the window asks to be mapped. The process and its host,
// the icon at 16, 32 and 48 pixels times the scale, the icon bitmap for
// older window managers, and a least size that keeps every widget whole.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

struct Icon {
	int size;
	std::vector<unsigned long> pixels;  // ARGB, row by row
	unsigned long at(double fx, double fy) const
	{
		return pixels[size_t(int(fy * size) * size + int(fx * size))];
	}
};

struct Desktop : ServerTest<> {
	Window shell = None;

	// Plays the window manager: the editor's first MapRequest, with every
	// property as it stands then; the window is mapped afterwards.
	Child start(const std::vector<std::string> &args)
	{
		Window root = DefaultRootWindow(client);
		XSelectInput(client, root, SubstructureRedirectMask);
		XSync(client, False);
		Child editor = spawn_tintwell(server.display, args);
		XEvent e;
		shell = None;
		for (int waited = 0; shell == None && waited < 200; waited++) {
			if (!XPending(client)) {
				pollfd p{ConnectionNumber(client), POLLIN, 0};
				poll(&p, 1, 50);
				continue;
			}
			XNextEvent(client, &e);
			if (e.type == MapRequest)
				shell = e.xmaprequest.window;
		}
		EXPECT_NE(shell, None) << "no MapRequest within 10 s";
		return editor;
	}
	void map()
	{
		XMapWindow(client, shell);
		XSelectInput(client, DefaultRootWindow(client), NoEventMask);
		XSync(client, False);
	}

	std::vector<unsigned long> cardinals(const char *name)
	{
		Atom type;
		int format;
		unsigned long count, after;
		unsigned char *data = nullptr;
		std::vector<unsigned long> items;
		if (XGetWindowProperty(client, shell, XInternAtom(client, name, False), 0, 1 << 22,
		                       False, XA_CARDINAL, &type, &format, &count, &after,
		                       &data) == Success && type == XA_CARDINAL && format == 32) {
			const unsigned long *longs = reinterpret_cast<const unsigned long *>(data);
			items.assign(longs, longs + count);
		}
		XFree(data);
		return items;
	}

	std::vector<Icon> icons()
	{
		std::vector<unsigned long> data = cardinals("_NET_WM_ICON");
		std::vector<Icon> list;
		for (size_t i = 0; i + 2 <= data.size();) {
			unsigned long w = data[i], h = data[i + 1];
			EXPECT_EQ(w, h);
			if (w != h || i + 2 + w * h > data.size()) {
				ADD_FAILURE() << "an icon of " << w << " by " << h << " runs past the data";
				break;
			}
			list.push_back({int(w), {data.begin() + long(i + 2), data.begin() + long(i + 2 + w * h)}});
			i += 2 + w * h;
		}
		return list;
	}

	// The bitmap of WM_HINTS and its mask, as a window manager reads
	// them: depth 1, the largest icon's size, the mask its shape and the
	// bitmap its dark parts, pixel for pixel.
	void expect_icon_bitmaps(const Icon &largest, int n)
	{
		XWMHints *hints = XGetWMHints(client, shell);
		ASSERT_NE(hints, nullptr);
		EXPECT_TRUE(hints->flags & IconPixmapHint);
		EXPECT_TRUE(hints->flags & IconMaskHint);
		for (Pixmap p : {hints->icon_pixmap, hints->icon_mask}) {
			Window root;
			int x, y;
			unsigned w = 0, h = 0, bw, depth = 0;
			ASSERT_NE(XGetGeometry(client, p, &root, &x, &y, &w, &h, &bw, &depth), 0);
			EXPECT_EQ(depth, 1u);
			EXPECT_EQ(int(w), 48 * n);
			EXPECT_EQ(int(h), 48 * n);
		}
		XImage *bits = XGetImage(client, hints->icon_pixmap, 0, 0, 48 * n, 48 * n, 1, XYPixmap);
		XImage *mask = XGetImage(client, hints->icon_mask, 0, 0, 48 * n, 48 * n, 1, XYPixmap);
		ASSERT_TRUE(bits && mask);
		int wrong_shape = 0, wrong_bits = 0, set = 0;
		for (int y = 0; y < 48 * n; y++)
			for (int x = 0; x < 48 * n; x++) {
				unsigned long p = largest.pixels[size_t(y * 48 * n + x)];
				bool opaque = (p >> 24) >= 128;
				unsigned long light = 299 * (p >> 16 & 0xff) + 587 * (p >> 8 & 0xff) + 114 * (p & 0xff);
				wrong_shape += bool(XGetPixel(mask, x, y)) != opaque;
				wrong_bits += bool(XGetPixel(bits, x, y)) != (opaque && light < 128 * 1000);
				set += XGetPixel(bits, x, y) != 0;
			}
		EXPECT_EQ(wrong_shape, 0);
		EXPECT_EQ(wrong_bits, 0);
		// the outline and the well are dark, the drop and the rim light
		EXPECT_NE(XGetPixel(bits, 24 * n, 38 * n), 0u);
		EXPECT_EQ(XGetPixel(bits, 26 * n, 15 * n), 0u);
		EXPECT_GT(set, 0);
		XDestroyImage(bits);
		XDestroyImage(mask);
		XFree(hints);
	}
};

// Within a few levels of the colour, and opaque.
void expect_colour(unsigned long argb, unsigned long rgb, const std::string &where)
{
	SCOPED_TRACE(where);
	EXPECT_GE(argb >> 24, 0xf0u);
	for (int shift : {16, 8, 0})
		EXPECT_NEAR(double(argb >> shift & 0xff), double(rgb >> shift & 0xff), 24) << std::hex
		                                                                            << argb;
}

}  // namespace

TEST_F(Desktop, TheProcessAndItsHost)
{
	start_server(24);
	Child editor = start({});
	EXPECT_EQ(cardinals("_NET_WM_PID"), std::vector<unsigned long>{(unsigned long) editor.pid});
	char host[256] = {};
	gethostname(host, sizeof host - 1);
	XTextProperty machine;
	ASSERT_NE(XGetWMClientMachine(client, shell, &machine), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(machine.value), machine.nitems), host);
	XFree(machine.value);
	map();
	stop(editor);
}

// A title or icon name beyond ASCII, typed in a UTF-8 locale: the names
// in ISO 8859-1 as STRING, and in UTF-8 as _NET_WM_NAME and
// _NET_WM_ICON_NAME; a plain-ASCII one is left as the toolkit gives it.
TEST_F(Desktop, TheNamesInBothEncodings)
{
	start_server(24);
	using Property = std::pair<std::string, std::string>;
	struct Case {
		const char *title, *latin1;
		bool net;
	} const cases[] = {
	    {"Gr\u00fc\u00dfe \u2192 1", "Gr\xfc\xdf" "e ? 1", true},
	    {"plain", "plain", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.title);
		Child editor = start({"-title", c.title, "-xrm", std::string("*iconName: ") + c.title});
		for (const char *name : {"WM_NAME", "WM_ICON_NAME"})
			EXPECT_EQ(text_property(client, shell, name), (Property{"STRING", c.latin1})) << name;
		const Property net = c.net ? Property{"UTF8_STRING", c.title} : Property{};
		for (const char *name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
			EXPECT_EQ(text_property(client, shell, name), net) << name;
		map();
		stop(editor);
	}
}

// At every scale: three icons, the bands of the well red, green and blue
// where the picture has them, the drop gold, the corners clear; the
// largest, 48 times the scale, is the 48-pixel picture with each pixel
// made as large as the scale, and it is also the bitmap of WM_HINTS, with
// its shape as the mask.
TEST_F(Desktop, TheIconAtEveryScale)
{
	start_server(8);
	std::vector<unsigned long> unscaled;
	for (int n = 1; n <= 4; n++) {
		SCOPED_TRACE("scale " + std::to_string(n));
		Child editor = start({"-scale", std::to_string(n)});
		std::vector<Icon> list = icons();
		ASSERT_EQ(list.size(), 3u);
		for (int i = 0; i < 3; i++) {
			const Icon &icon = list[size_t(i)];
			SCOPED_TRACE("icon of " + std::to_string(icon.size));
			EXPECT_EQ(icon.size, 16 * (i + 1) * n);
			expect_colour(icon.at(10 / 48.0, 37 / 48.0), 0xe0302a, "red band");
			expect_colour(icon.at(24 / 48.0, 38 / 48.0), 0x2fa84f, "green band");
			expect_colour(icon.at(38 / 48.0, 37 / 48.0), 0x2f5fd0, "blue band");
			expect_colour(icon.at(26 / 48.0, 15 / 48.0), 0xf2c14e, "drop");
			EXPECT_EQ(icon.at(0, 0), 0u);
			EXPECT_EQ(icon.at(47 / 48.0, 47 / 48.0), 0u);
		}
		const Icon &largest = list[2];
		if (n == 1)
			unscaled = largest.pixels;
		int differ = 0;
		for (int y = 0; y < 48 * n; y++)
			for (int x = 0; x < 48 * n; x++)
				differ += largest.pixels[size_t(y * 48 * n + x)] != unscaled[size_t(y / n * 48 + x / n)];
		EXPECT_EQ(differ, 0);

		expect_icon_bitmaps(largest, n);
		map();
		stop(editor);
	}
}

// The bitmaps are the same on a server of any depth.
TEST_F(Desktop, TheIconBitmapsAtEveryDepth)
{
	for (int depth : {16, 24}) {
		start_server(depth);
		for (int n : {1, 2}) {
			SCOPED_TRACE("depth " + std::to_string(depth) + ", scale " + std::to_string(n));
			Child editor = start({"-scale", std::to_string(n)});
			std::vector<Icon> list = icons();
			ASSERT_EQ(list.size(), 3u);
			expect_icon_bitmaps(list[2], n);
			map();
			stop(editor);
		}
	}
}

// The least size is the size the form asks for, at every scale and
// whatever size the window is given: every child inside it, whole.
TEST_F(Desktop, TheLeastSizeKeepsEveryWidgetWhole)
{
	start_server(24);
	for (int n = 1; n <= 4; n++) {
		SCOPED_TRACE("scale " + std::to_string(n));
		Child editor = start({"-scale", std::to_string(n)});
		XSizeHints hints;
		long supplied;
		ASSERT_NE(XGetWMNormalHints(client, shell, &hints, &supplied), 0);
		EXPECT_TRUE(hints.flags & PMinSize);
		map();
		ASSERT_NE(find_window(client, "tintwell", "Tintwell"), 0u);
		Box natural = window_box(client, shell);
		EXPECT_EQ(hints.min_width, natural.width);
		EXPECT_EQ(hints.min_height, natural.height);
		Window form = children_in_creation_order(client, shell).at(0);
		Box f = window_box(client, form);
		int right = 0, bottom = 0;
		for (Window w : form_children(client, shell)) {
			Box b = window_box(client, w);
			right = std::max(right, f.x + f.border + b.x + b.width + 2 * b.border);
			bottom = std::max(bottom, f.y + f.border + b.y + b.height + 2 * b.border);
		}
		EXPECT_LE(right, hints.min_width);
		EXPECT_LE(bottom, hints.min_height);
		stop(editor);

		// given a smaller window, it asks for the same least size
		Child small = start({"-scale", std::to_string(n), "-geometry", "50x40"});
		XSizeHints given;
		ASSERT_NE(XGetWMNormalHints(client, shell, &given, &supplied), 0);
		EXPECT_EQ(given.min_width, hints.min_width);
		EXPECT_EQ(given.min_height, hints.min_height);
		map();
		stop(small);
	}
}
