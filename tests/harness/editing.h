// In-process editing helpers over the editor's own state: set the colour
// as the mixing callers do, and read the table, the thumbs and the value
// text back. Use them after harness::start_editor. Include it after
// <gtest/gtest.h>.
#pragma once

#include <X11/Intrinsic.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/calls.h"
#include "harness/session.h"

namespace harness {

// Starts the editor in this process and sets the current colour (16 bits
// each) as set_colour_quietly does. The current memory cell is left unused.
void start_in_process(unsigned red, unsigned green, unsigned blue);

// set_colour_quietly for a Components.
void set_colour_quietly(Components rgb);

// Sets the colour through rgb_jump as a scrollbar would, blue last with
// the store, so the current cell becomes used. Resets calls.
void edit_colour(Components rgb);

// An entry of the editor's table; with no argument, the current colour.
Components table_colour(int entry);
Components table_colour();
// The whole colour table as it is now, every field of every entry, to
// compare with a later copy.
std::vector<XColor> whole_table();
bool same_table(const std::vector<XColor> &a, const std::vector<XColor> &b);
float thumb_top(Widget scrollbar);
Pixel background_of(Widget w);
// A child of mixingForm by its widget name, as resource files address it.
Widget form_child(const char *name);
// The memory cell being edited: the one whose pixel the current colour
// shows (on a visual with cells, each cell has its own); -1 if none.
int current_memory_cell();

// The value text as another client pastes it, answered by this process.
std::string value_text_in_process();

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

}  // namespace harness
