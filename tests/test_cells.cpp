// Drawn colours, in process on TrueColor: an entry's pixel is exactly the
// one the server allocates for its 16-bit colour, a pixel's colour the one
// the server gives back for it, and the windows that show an entry take
// its pixel as it changes.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <vector>

#include "app/tintwell.h"
#include "screen/colours.h"
#include "harness/calls.h"
#include "harness/client.h"
#include "harness/inprocess.h"

using namespace tintwell;

namespace {

struct Drawn : ::testing::TestWithParam<int> {
	void SetUp() override { harness::start_editor({"#123456789abc", "navy"}, GetParam()); }
	void TearDown() override { harness::stop_editor(); }
};

Pixel background(Widget w)
{
	Pixel p = 0;
	XtVaGetValues(w, XtNbackground, &p, nullptr);
	return p;
}

unsigned long on_screen(Widget w)
{
	harness::pump();
	return harness::read_pixel(harness::observer(), XtWindow(w), 2, 2);
}

unsigned long allocated(unsigned r, unsigned g, unsigned b)
{
	Display *o = harness::observer();
	XColor c{0, (unsigned short) r, (unsigned short) g, (unsigned short) b,
	         DoRed | DoGreen | DoBlue, 0};
	EXPECT_NE(XAllocColor(o, DefaultColormap(o, DefaultScreen(o)), &c), 0);
	return c.pixel;
}

TEST_P(Drawn, PixelIsTheServersOwn)
{
	ASSERT_TRUE(static_default_visual(XtDisplay(toplevel)));
	for (unsigned v = 0; v < 65536; v += 61) {
		unsigned g = (v * 7 + 12345) & 0xffff, b = 65535 - v;
		ASSERT_EQ(drawn_pixel((unsigned short) v, (unsigned short) g, (unsigned short) b),
		          allocated(v, g, b))
		    << std::hex << v << " " << g << " " << b;
	}
}

// The other way, as a pick reads a pixel: every pixel at 16 bits, a
// spread of them at 24, against XQueryColors.
TEST_P(Drawn, ColourIsTheServersOwn)
{
	Display *o = harness::observer();
	Visual *v = DefaultVisual(o, DefaultScreen(o));
	ASSERT_EQ(v->c_class, TrueColor);
	unsigned long all = v->red_mask | v->green_mask | v->blue_mask;
	std::vector<XColor> asked;
	for (unsigned long p = 0; p <= all; p += GetParam() == 16 ? 1 : 997) {
		XColor c{};
		c.pixel = p & all;
		asked.push_back(c);
	}
	asked.push_back(XColor{all, 0, 0, 0, 0, 0});
	XQueryColors(o, DefaultColormap(o, DefaultScreen(o)), asked.data(), int(asked.size()));
	for (const XColor &q : asked) {
		XColor c{};
		drawn_colour(v, q.pixel, &c);
		ASSERT_EQ(c.pixel, q.pixel);
		ASSERT_TRUE(c.red == q.red && c.green == q.green && c.blue == q.blue)
		    << std::hex << q.pixel << ": " << c.red << " " << c.green << " " << c.blue
		    << ", the server " << q.red << " " << q.green << " " << q.blue;
	}
}

TEST_P(Drawn, WindowsFollowTheirEntries)
{
	auto expect_entry = [](int entry, Widget w) {
		const XColor &c = table_entry(entry);
		unsigned long want = allocated(c.red, c.green, c.blue);
		EXPECT_EQ(c.pixel, want) << "entry " << entry;
		EXPECT_EQ(background(w), want) << XtName(w);
		EXPECT_EQ(on_screen(w), want) << XtName(w);
	};
	// start-up: cell 0 from its specification, cell 1 a name, the rest black
	EXPECT_EQ(table_entry(CURRENT_COLOUR).red, 0x1212);
	expect_entry(CURRENT_COLOUR, mixedColor);
	expect_entry(MEMORY_BASE, memory_widgets[0]);
	expect_entry(MEMORY_BASE + 1, memory_widgets[1]);
	expect_entry(MEMORY_BASE + 7, memory_widgets[7]);
	expect_entry(RED_INTENSITY, redIntensity);

	// an edit shows in the swatch, the current cell and the intensities
	harness::set_colour_quietly(0x8100, 0x40ff, 0xfe01);
	expect_entry(CURRENT_COLOUR, mixedColor);
	EXPECT_EQ(background(memory_widgets[0]), table_entry(CURRENT_COLOUR).pixel);
	expect_entry(GREEN_INTENSITY, greenIntensity);
	expect_entry(BLUE_INTENSITY, blueIntensity);

	// the text takes cell 0 and keeps following it after another pick
	change_text_colour(mixedColor, nullptr, nullptr, nullptr);
	pick_memory(memory_widgets[3], nullptr, nullptr, nullptr);  // unused: takes the colour
	expect_entry(MEMORY_BASE + 3, memory_widgets[3]);
	EXPECT_EQ(table_entry(MEMORY_BASE + 3).pixel, table_entry(MEMORY_BASE).pixel);
	pick_memory(memory_widgets[1], nullptr, nullptr, nullptr);  // used: navy loaded
	expect_entry(CURRENT_COLOUR, mixedColor);
	EXPECT_EQ(table_entry(CURRENT_COLOUR).pixel, table_entry(MEMORY_BASE + 1).pixel);
	Pixel text = 0;
	XtVaGetValues(mixedColor, XtNforeground, &text, nullptr);
	EXPECT_EQ(text, table_entry(MEMORY_BASE).pixel);
	pick_memory(memory_widgets[0], nullptr, nullptr, nullptr);
	harness::set_colour_quietly(0xffff, 0xffff, 0);
	XtVaGetValues(mixedColor, XtNforeground, &text, nullptr);
	EXPECT_EQ(text, allocated(0xffff, 0xffff, 0));
	EXPECT_EQ(background(memory_widgets[0]), text);
}

INSTANTIATE_TEST_SUITE_P(Depths, Drawn, ::testing::Values(24, 16),
                         [](const ::testing::TestParamInfo<int> &info) {
	                         return "depth" + std::to_string(info.param);
                         });

}  // namespace
