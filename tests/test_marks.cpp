// The mark around the current memory cell, read as pixels of mixingForm's
// window: a 2-pixel red band at distance 2 and 3 from the cell's outer
// edge, dashed while the cell is unused, solid once it is used, with one
// pixel of form background between it and the cell.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/fixture.h"
#include "harness/inprocess.h"
#include "harness/editing.h"
#include "harness/session.h"

using namespace harness;

namespace {

// The form's pixels around a cell by their distance from the cell's outer
// edge, each as 'R' (the red ink), 'W' (form background) or '?'.
struct Ring {
	std::string band;     // 2 and 3: where the mark is drawn
	std::string gap;      // 1
	std::string outside;  // 4
};

bool inside(const Box &b, int x, int y)
{
	return x >= b.x && x < b.x + b.width + 2 * b.border && y >= b.y &&
	       y < b.y + b.height + 2 * b.border;
}

// Other children clip the mark (the scrollbars reach down beside the
// first row), so what lies under them is left out.
Ring read_ring(Display *d, Window form, const Box &cell,
               const std::function<char(unsigned long)> &kind)
{
	std::vector<Box> others;
	Window root, parent, *children = nullptr;
	unsigned n = 0;
	XQueryTree(d, form, &root, &parent, &children, &n);
	for (unsigned k = 0; k < n; k++)
		others.push_back(window_box(d, children[k]));
	if (children)
		XFree(children);

	int w = cell.width + 2 * cell.border, h = cell.height + 2 * cell.border;
	int x0 = cell.x - 4, y0 = cell.y - 4;
	std::vector<unsigned long> pixels = read_pixels(d, form, x0, y0, w + 8, h + 8);
	Ring ring;
	for (int j = 0; j < h + 8; j++)
		for (int i = 0; i < w + 8; i++) {
			int x = x0 + i, y = y0 + j;
			if (std::any_of(others.begin(), others.end(),
			                [&](const Box &b) { return inside(b, x, y); }))
				continue;
			int dx = std::max({cell.x - x, x - (cell.x + w - 1), 0});
			int dy = std::max({cell.y - y, y - (cell.y + h - 1), 0});
			char k = kind(pixels[size_t(j * (w + 8) + i)]);
			switch (std::max(dx, dy)) {
			case 1:
				ring.gap += k;
				break;
			case 2:
			case 3:
				ring.band += k;
				break;
			case 4:
				ring.outside += k;
				break;
			}
		}
	return ring;
}

int count(const std::string &s, char k)
{
	return int(std::count(s.begin(), s.end(), k));
}

void expect_clear_around(const Ring &r)
{
	EXPECT_EQ(count(r.gap, 'W'), int(r.gap.size())) << r.gap;
	EXPECT_EQ(count(r.outside, 'W'), int(r.outside.size())) << r.outside;
}

void expect_solid(const Ring &r)
{
	EXPECT_EQ(count(r.band, 'R'), int(r.band.size())) << r.band;
	expect_clear_around(r);
}

// The server's default dashes are four on, four off: about half of the
// band is red, and the gaps show the form's background.
void expect_dashed(const Ring &r)
{
	int n = int(r.band.size());
	EXPECT_EQ(count(r.band, 'R') + count(r.band, 'W'), n) << r.band;
	EXPECT_GE(count(r.band, 'R'), n / 4) << r.band;
	EXPECT_GE(count(r.band, 'W'), n / 4) << r.band;
	expect_clear_around(r);
}

void expect_no_mark(const Ring &r)
{
	EXPECT_EQ(count(r.band, 'W'), int(r.band.size())) << r.band;
	expect_clear_around(r);
}

// Maps and unmaps a window of this client over all of the form; on return
// the server has painted the uncovered part with the form's background.
void cover_and_uncover(Display *d, Window form)
{
	Window root = DefaultRootWindow(d), child;
	int x, y;
	XTranslateCoordinates(d, form, root, 0, 0, &x, &y, &child);
	Box box = window_box(d, form);
	XSetWindowAttributes a{};
	a.override_redirect = True;
	a.background_pixel = BlackPixel(d, DefaultScreen(d));
	Window cover = XCreateWindow(d, root, x, y, unsigned(box.width), unsigned(box.height), 0,
	                             CopyFromParent, InputOutput, CopyFromParent,
	                             CWOverrideRedirect | CWBackPixel, &a);
	XMapRaised(d, cover);
	XSync(d, False);
	XUnmapWindow(d, cover);
	XDestroyWindow(d, cover);
	XSync(d, False);
}

// ---- in process

char editor_kind(unsigned long pixel)
{
	if (pixel == tintwell::table_entry(tintwell::INK_RED).pixel)
		return 'R';
	Pixel form = 0;
	XtVaGetValues(tintwell::mixingForm, XtNbackground, &form, nullptr);
	return pixel == form ? 'W' : '?';
}

Ring editor_ring()
{
	pump();
	Window cell = XtWindow(tintwell::memory_widgets[harness::current_memory_cell()]);
	return read_ring(observer(), XtWindow(tintwell::mixingForm), window_box(observer(), cell),
	                 editor_kind);
}

void change_red()
{
	float top = 0.5f;
	tintwell::rgb_jump(tintwell::redScroll, (XtPointer) (intptr_t) tintwell::SCROLL_RED, &top);
}

void action(XtActionProc proc, Widget from)
{
	proc(from, nullptr, nullptr, nullptr);
}

TEST(Mark, UnusedCellIsDashedThenSolidAfterAChange)
{
	start_editor();
	ASSERT_FALSE(tintwell::cell_is_used(0));
	expect_dashed(editor_ring());

	change_red();  // no erase between: the solid band covers the dashes
	EXPECT_TRUE(tintwell::cell_is_used(0));
	expect_solid(editor_ring());
}

TEST(Mark, EraseBoxedPaintsItOverFromAnyWidget)
{
	start_editor();
	action(tintwell::erase_boxed, XtNameToWidget(tintwell::mixingForm, "quit"));
	expect_no_mark(editor_ring());

	action(tintwell::draw_boxed, tintwell::hueScroll);
	expect_dashed(editor_ring());

	change_red();
	action(tintwell::erase_boxed, tintwell::memory_widgets[5]);
	expect_no_mark(editor_ring());
}

TEST(Mark, ComesBackAfterTheFormIsUncovered)
{
	start_editor();
	Display *d = observer();
	Window form = XtWindow(tintwell::mixingForm);
	Box cell = window_box(d, XtWindow(tintwell::memory_widgets[0]));

	cover_and_uncover(d, form);
	// before the editor sees the Expose, the mark is gone
	expect_no_mark(read_ring(d, form, cell, editor_kind));
	expect_dashed(editor_ring());

	change_red();
	cover_and_uncover(d, form);
	expect_no_mark(read_ring(d, form, cell, editor_kind));
	expect_solid(editor_ring());
}

// ---- end to end

struct Running : SessionTest<> {
	Box cell{};
	std::map<unsigned long, char> kinds;

	void SetUp() override { ASSERT_NE(open_session(s), nullptr); }

	void start(const std::vector<std::string> &args = {})
	{
		ASSERT_TRUE(launch(s, args)) << s.editor.err;
		cell = window_box(s.d, s.child("colorMemory", 0));
		ASSERT_EQ(cell.width, 22);
		ASSERT_EQ(cell.border, 1);
	}

	// By colour, as another client sees it: red ink and white background.
	Ring ring()
	{
		settle(s);
		return read_ring(s.d, s.form, cell, [this](unsigned long pixel) {
			auto known = kinds.find(pixel);
			if (known != kinds.end())
				return known->second;
			XColor c = query_colour(s.d, pixel);
			char k = '?';
			if (c.red == 0xffff && c.green == 0 && c.blue == 0)
				k = 'R';
			else if (c.red == 0xffff && c.green == 0xffff && c.blue == 0xffff)
				k = 'W';
			kinds[pixel] = k;
			return k;
		});
	}
};

TEST_F(Running, MarkTurnsSolidAtTheFirstChangeAndSurvivesCovering)
{
	start();
	expect_dashed(ring());
	cover_and_uncover(s.d, s.form);
	expect_dashed(ring());

	move_pointer(s.d, s.child("redScroll"), 7, 100);
	press_button(s.d, 2);
	release_button(s.d, 2);
	expect_solid(ring());
	cover_and_uncover(s.d, s.form);
	expect_solid(ring());
}

TEST_F(Running, CellFromTheCommandLineIsSolidFromTheStart)
{
	start({colour_argument(s.d, 0, 0, 0)});
	expect_solid(ring());
}

}  // namespace
