// The colour table, and the two ways of putting it on the screen.
// Writable cells are stored request for request; drawn colours keep each
// entry's pixel equal to the visual's pixel for its colour, and keep the
// meaning of the shared pixel: the current memory cell and mixedColor are
// one colour, and the example text follows the cell it was given.
#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>

#include "screen/colours.h"


namespace tintwell {

Display *display;
Colormap colormap;
Widget toplevel;
Widget mixingForm;
Widget mixedColor, redIntensity, greenIntensity, blueIntensity;
Widget memory_widgets[MEMORY_CELLS];
int current_cell;
bool drawn_colours;

namespace {

XColor colour_table[COLOUR_ENTRIES];
bool cell_used[MEMORY_CELLS];
bool editing;  // from start_editing on: before it, every cell holds its own colour
int text_cell = -1;

XColor &cell_entry(int k)
{
	return colour_table[MEMORY_BASE + k];
}

RGB rgb_of(const XColor &c)
{
	return RGB{c.red, c.green, c.blue};
}

unsigned long distance(unsigned long a, unsigned long b)
{
	return a > b ? a - b : b - a;
}

// TrueColor, with no round trip: the pixel the server itself allocates.
// It keeps bits_per_rgb bits of the colour and takes the channel's
// nearest level (the lower on a tie) by the same reduced scale, so on 8
// bits a channel's level is the component's high byte, as the value text
// shows it.
int dropped_bits(int bits_per_rgb)
{
	return bits_per_rgb > 0 && bits_per_rgb < 16 ? 16 - bits_per_rgb : 0;
}

unsigned long reduce(unsigned long v, int drop)
{
	return ((v >> drop) * 65535) / ((1ul << (16 - drop)) - 1);
}

unsigned long channel(unsigned short value, unsigned long mask, int bits_per_rgb)
{
	if (!mask)
		return 0;
	int shift = __builtin_ctzl(mask);
	unsigned long top = mask >> shift;  // the channel's highest level
	int drop = dropped_bits(bits_per_rgb);
	unsigned long want = reduce(value, drop);
	unsigned long guess = want * top / 65535;
	unsigned long best = guess ? guess - 1 : 0;
	for (unsigned long level = best + 1; level <= guess + 1 && level <= top; level++)
		if (distance(reduce(level * 65535 / top, drop), want) <
		    distance(reduce(best * 65535 / top, drop), want))
			best = level;
	return best << shift;
}

// The other way: the colour the server shows for a channel's level, each
// level of the channel's highest mapped onto 16 bits and reduced.
unsigned short channel_colour(unsigned long pixel, unsigned long mask, int bits_per_rgb)
{
	if (!mask)
		return 0;
	int shift = __builtin_ctzl(mask);
	unsigned long top = mask >> shift;
	return (unsigned short) reduce(((pixel & mask) >> shift) * 65535 / top,
	                               dropped_bits(bits_per_rgb));
}

// StaticColor and StaticGray: the map's nearest colour, asked of the
// server once per colour.
struct Cached {
	bool valid;
	unsigned short red, green, blue;
	unsigned long pixel;
};
constexpr int CACHE_SIZE = 64;
Cached cache[CACHE_SIZE];

unsigned long allocated_pixel(unsigned short red, unsigned short green, unsigned short blue)
{
	Cached &slot = cache[(red ^ green * 31u ^ blue * 131u) % CACHE_SIZE];
	if (slot.valid && slot.red == red && slot.green == green && slot.blue == blue)
		return slot.pixel;
	XColor c{};
	c.red = red;
	c.green = green;
	c.blue = blue;
	c.flags = DoRed | DoGreen | DoBlue;
	unsigned long pixel = XAllocColor(display, colormap, &c)
		? c.pixel : BlackPixel(display, DefaultScreen(display));
	slot = {true, red, green, blue, pixel};
	return pixel;
}

// What XtSetValues of the background does for these widgets, without the
// rest: a Label given a new background through it remakes its GCs and its
// stipple on every drag step, though it draws its text with the foreground
// alone. The widget's own record is set as well, so it repaints with the
// new pixel after any exposure. The window is drawn again at once, not
// on an Expose of the clear, unless the caller draws it next anyway.
void set_background(Widget w, unsigned long pixel, bool draw = true)
{
	if (!w)
		return;
	w->core.background_pixel = pixel;
	if (XtIsRealized(w)) {
		XSetWindowBackground(XtDisplay(w), XtWindow(w), pixel);
		XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, False);
		if (draw)
			redraw_now(w);
	}
}

// The example text in a new ink, drawn at once.
void set_text_pixel(unsigned long pixel)
{
	XtVaSetValues(mixedColor, XtNforeground, pixel, nullptr);
	redraw_now(mixedColor);
}

// The current colour and the current memory cell are one colour: a new
// pixel for either shows in mixedColor, in the cell and, when the text
// follows that cell, in the text.
void show_current(unsigned long pixel)
{
	colour_table[CURRENT_COLOUR].pixel = pixel;
	colour_table[MEMORY_BASE + current_cell].pixel = pixel;
	if (!mixedColor)
		return;
	// the background first: the Label makes its gray ink of both; with
	// the text's ink to change too, mixedColor is drawn once, after it
	bool text_follows = text_cell == current_cell;
	set_background(mixedColor, pixel, !text_follows);
	if (text_follows)
		set_text_pixel(pixel);
	set_background(memory_widgets[current_cell], pixel);
}

void show_memory(int k, unsigned long pixel)
{
	colour_table[MEMORY_BASE + k].pixel = pixel;
	set_background(memory_widgets[k], pixel);
	if (text_cell == k && mixedColor)
		set_text_pixel(pixel);
}

void draw_entry(int i)
{
	const XColor &c = colour_table[i];
	unsigned long pixel = drawn_pixel(c.red, c.green, c.blue);
	if (pixel == c.pixel && mixedColor)
		return;  // the windows already show it
	if (i == CURRENT_COLOUR || i == MEMORY_BASE + current_cell) {
		show_current(pixel);
	} else if (i >= MEMORY_BASE) {
		show_memory(i - MEMORY_BASE, pixel);
	} else {
		colour_table[i].pixel = pixel;
		if (i == RED_INTENSITY)
			set_background(redIntensity, pixel);
		else if (i == GREEN_INTENSITY)
			set_background(greenIntensity, pixel);
		else if (i == BLUE_INTENSITY)
			set_background(blueIntensity, pixel);
		// the inks never change after start-up, and their users take
		// their pixels after it
	}
}

}  // namespace

bool static_visual(const Visual *v)
{
	return v->c_class == TrueColor || v->c_class == StaticColor || v->c_class == StaticGray;
}

bool static_default_visual(Display *d)
{
	return static_visual(DefaultVisual(d, DefaultScreen(d)));
}

void choose_colours(Display *d)
{
	drawn_colours = static_default_visual(d);
}

unsigned long true_colour_pixel(const Visual *v, unsigned short red, unsigned short green,
                                unsigned short blue)
{
	return channel(red, v->red_mask, v->bits_per_rgb) |
		channel(green, v->green_mask, v->bits_per_rgb) |
		channel(blue, v->blue_mask, v->bits_per_rgb);
}

unsigned long drawn_pixel(unsigned short red, unsigned short green, unsigned short blue)
{
	const Visual *v = DefaultVisual(display, DefaultScreen(display));
	if (v->c_class == TrueColor)
		return true_colour_pixel(v, red, green, blue);
	return allocated_pixel(red, green, blue);
}

void drawn_colour(const Visual *v, unsigned long pixel, XColor *c)
{
	c->pixel = pixel;
	c->red = channel_colour(pixel, v->red_mask, v->bits_per_rgb);
	c->green = channel_colour(pixel, v->green_mask, v->bits_per_rgb);
	c->blue = channel_colour(pixel, v->blue_mask, v->bits_per_rgb);
	c->flags = DoRed | DoGreen | DoBlue;
}

void store_colours(int first, int count)
{
	if (!drawn_colours) {
		if (count == 1)
			XStoreColor(display, colormap, &colour_table[first]);
		else
			XStoreColors(display, colormap, &colour_table[first], count);
		return;
	}
	for (int i = first; i < first + count; i++)
		draw_entry(i);
}

const XColor &table_entry(int i)
{
	return colour_table[i];
}

RGB current_colour()
{
	return rgb_of(colour_table[CURRENT_COLOUR]);
}

// The current cell's colour lives in the current colour until the
// editing moves on.
RGB cell_colour(int k)
{
	return rgb_of(editing && k == current_cell ? colour_table[CURRENT_COLOUR] : cell_entry(k));
}

bool cell_is_used(int k)
{
	return cell_used[k];
}

void fill_entry(int i, unsigned long pixel, RGB colour)
{
	rgb_to_xcolor(colour, &colour_table[i]);
	colour_table[i].pixel = pixel;
}

void use_cell(int k)
{
	cell_used[k] = true;
}

void start_editing()
{
	current_cell = 0;
	colour_table[CURRENT_COLOUR] = cell_entry(0);
	editing = true;
}

void set_current_component(int i, unsigned short value)
{
	unsigned short XColor::*const fields[3] = {&XColor::red, &XColor::green, &XColor::blue};
	colour_table[CURRENT_COLOUR].*fields[i] = value;
	colour_table[RED_INTENSITY + i].*fields[i] = value;
}

bool store_current(bool used)
{
	store_colours(CURRENT_COLOUR, 4);
	if (!used || cell_used[current_cell])
		return false;
	cell_used[current_cell] = true;
	return true;
}

// The cell left takes the current colour into its own entry; the current
// colour's pixel then moves with the editing (mixedColor shows it once
// its background is set to it).
bool move_editing(int k, RGB *colour)
{
	RGB current = current_colour();
	rgb_to_xcolor(current, &cell_entry(current_cell));
	store_colours(MEMORY_BASE + current_cell, 1);
	current_cell = k;
	colour_table[CURRENT_COLOUR].pixel = cell_entry(k).pixel;
	bool used = cell_used[k];
	if (used) {
		*colour = rgb_of(cell_entry(k));
	} else {
		rgb_to_xcolor(current, &cell_entry(k));
		store_colours(MEMORY_BASE + k, 1);
	}
	return used;
}

void paste_into_cell(int k, RGB colour)
{
	if (k == current_cell)
		return;  // its colour is the current colour's
	rgb_to_xcolor(colour, &cell_entry(k));
	store_colours(MEMORY_BASE + k, 1);
	cell_used[k] = true;
}

// The example text takes the current cell's pixel, and so follows that
// cell's colour from then on, wherever the editing moves.
void text_takes_current()
{
	text_cell = current_cell;
	set_text_pixel(colour_table[MEMORY_BASE + current_cell].pixel);
}

namespace {
int window_scale = 1;
}
const int &scale = window_scale;

void set_scale(int n)
{
	window_scale = n;
}

}  // namespace tintwell
