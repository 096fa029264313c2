// Shared by the tests of the HSV scrollbars, drag mixing, locking and the
// border highlight: counters of what the editor sends in process, and a
// running editor started on a colour of the test's choosing, end to end.
// Include it after <gtest/gtest.h>.
#pragma once

#include <X11/Intrinsic.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/calls.h"
#include "harness/client.h"
#include "harness/xserver.h"

namespace mixing {

// ---- in process

// harness::calls under the names these tests read it by; reset it there.
struct Counts {
	const int &stores;
	const int &last_store_entries;
	const int &owns;
};
inline const Counts counts{harness::calls.stores, harness::calls.store_entries,
                           harness::calls.owns};

// Starts the editor in this process and sets the current colour (16 bits
// each) as set_colour does. The current memory cell is left unused.
void start_in_process(unsigned red, unsigned green, unsigned blue);

// harness::set_colour_quietly: stores and refreshes, but leaves
// cell_used alone. Counts start from zero afterwards.
void set_colour(unsigned red, unsigned green, unsigned blue);

// The current colour of the editor's table.
std::array<unsigned, 3> table_colour();

// An action's parameters, for the tests over lists of them that must
// change nothing; name names the test case.
struct ActionParams {
	const char *name;
	std::vector<String> list;
	Cardinal count;
};
void PrintTo(const ActionParams &p, std::ostream *os);
inline std::string action_params_name(const ::testing::TestParamInfo<ActionParams> &info)
{
	return info.param.name;
}

// ---- end to end

using Levels = std::array<int, 3>;

struct Session {
	harness::XServer server;
	Display *d = nullptr;
	harness::Child editor;
	Window shell = 0;
	Window form = 0;
	std::vector<Window> children;

	Window child(std::string_view name) const;
};

// Xvfb, a writable cell of the test's own holding the colour, and the real
// editor editing that cell. The test's connection stays open, or the cell
// would go.
Session start_session(unsigned red, unsigned green, unsigned blue,
                      const std::vector<std::string> &extra_args = {});
void end_session(Session &s);

// Returns once the editor has handled all input sent so far.
void settle(const Session &s);

// The colour of the mixedColor swatch, as the server holds it, in levels.
Levels shown_levels(const Session &s);
// The colour of any pixel, in levels.
Levels levels_of(const Session &s, unsigned long pixel);

// The value text, through PRIMARY_COLOR.
std::string value_text(const Session &s);

// The pixel of the named window's border, read from the form around it.
unsigned long border_pixel(const Session &s, std::string_view name);
Levels border_levels(const Session &s, std::string_view name);

// The first row of a scrollbar that shows its thumb, or -1.
int thumb_row(const Session &s, std::string_view name);

// Presses button at (x, y) in the named window, leaving it held.
void press_at(const Session &s, std::string_view name, int x, int y, unsigned button);
// Moves the pointer to (x, y) in the named window and waits for the editor.
void move_to(const Session &s, std::string_view name, int x, int y);
void release(const Session &s, unsigned button);
void click_at(const Session &s, std::string_view name, int x, int y, unsigned button);

// Polls until done() holds or timeout_ms have passed; returns done().
bool eventually(const std::function<bool()> &done, int timeout_ms = 3000);

}  // namespace mixing
