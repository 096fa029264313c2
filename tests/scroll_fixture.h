// Shared by the tests of the RGB scrollbars, picking and Quit: what the
// editor sends, counted in process, and a real editor editing cells of the
// test's own, end to end. Include it after <gtest/gtest.h>.
#pragma once

#include <X11/Intrinsic.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "harness/calls.h"
#include "harness/client.h"
#include "harness/xserver.h"

namespace scroll {

using Components = std::array<unsigned, 3>;  // red, green, blue

// ---- in process

// What the editor sends, counted on its way to the real call.
using harness::Calls;
using harness::calls;

// harness::set_colour_quietly: stores and refreshes as a mixing caller
// does; calls start from zero afterwards. Marks nothing used.
void set_colour_quietly(Components rgb);

// Sets the colour through rgb_jump as a scrollbar would, blue last with
// the store, so the current cell becomes used. Resets calls.
void edit_colour(Components rgb);

Components table_colour(int entry);
float thumb_top(Widget scrollbar);

// The value text as another client pastes it: PRIMARY_COLOR as STRING.
std::string value_text_in_process();

// The colour the server holds for a pixel, in 8-bit levels.
Components levels(Display *d, unsigned long pixel);
Components levels_of(Components rgb);  // the high bytes

enum class Mark { Absent, Dashed, Solid };
// The style of the mark around a memory cell, read from the pixels of the
// form's window along the mark's bottom edge: red all along, red in dashes,
// or no red at all.
Mark mark_around(Display *d, Window form, Window cell);

// ---- end to end

struct Session {
	harness::XServer server;
	Display *d = nullptr;  // also holds the test's own cells
	std::vector<unsigned long> cells;
	harness::Child editor;
	Window shell = 0;
	Window form = 0;

	Window child(std::string_view name, int cell = 0) const;
};

// Xvfb, one writable cell of the test per colour (16 bits each), and the
// editor started with args and the cells' pixels last.
Session start_session(const std::vector<Components> &colours,
                      const std::vector<std::string> &args = {});
// Waits until the editor has handled all input sent so far.
void settle(const Session &s);
void click_in(const Session &s, std::string_view name, int cell, int x, int y, unsigned button);
// What the editor's current colour shows as: the pixel under mixedColor.
unsigned long shown_pixel(const Session &s);
std::string value_text(const Session &s);
// Clicks Quit and returns the exit status; the report is in s.editor.out.
int quit(Session &s);
void end_session(Session &s);

}  // namespace scroll
