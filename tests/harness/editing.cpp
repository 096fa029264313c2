/*
 * Edits and inspects the editor running inside the test process. Colours go in through
 * place_components and jump_to, and results are read straight from the colour table, from widget
 * resources or through a selection conversion. start_in_process comes first, as the other helpers
 * work on the state it sets up.
 */
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include "harness/editing.h"

#include <cstring>

#include <X11/StringDefs.h>
#include <X11/Xaw/Scrollbar.h>

#include "app/tintwell.h"
#include "harness/inprocess.h"

namespace harness {

void start_in_process(unsigned red, unsigned green, unsigned blue)
{
	start_editor();
	set_colour_quietly(red, green, blue);
}

void set_colour_quietly(Components rgb)
{
	set_colour_quietly(rgb[0], rgb[1], rgb[2]);
}

void edit_colour(Components rgb)
{
	using namespace tintwell;
	// Blue's top is only a filler, as the mask below leaves blue out.
	const float tops[3] = {top_from_component(rgb[0]), top_from_component(rgb[1]), 0.0f};
	place_components(SCROLL_RED | SCROLL_GREEN, tops);
	// Red and green are already placed, so the store made here carries the complete new colour.
	jump_to(SCROLL_BLUE, rgb[2]);
	// Pending events are handled before the counts are cleared, so the edit's own traffic is not
	// charged to the test.
	pump();
	calls = {};
}

Components table_colour(int entry)
{
	const XColor &c = tintwell::table_entry(entry);
	return {c.red, c.green, c.blue};
}

Components table_colour()
{
	return table_colour(tintwell::CURRENT_COLOUR);
}

std::vector<XColor> whole_table()
{
	std::vector<XColor> table;
	for (int i = 0; i < tintwell::COLOUR_ENTRIES; i++)
		table.push_back(tintwell::table_entry(i));
	return table;
}

bool same_table(const std::vector<XColor> &a, const std::vector<XColor> &b)
{
	// Compares raw bytes, including pixel, flags and padding. The sizes must match first, or
	// memcmp could read past the shorter table.
	return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

float thumb_top(Widget scrollbar)
{
	float top = -1.0f;
	XtVaGetValues(scrollbar, XtNtopOfThumb, &top, nullptr);
	return top;
}

Pixel background_of(Widget w)
{
	Pixel p = 0;
	XtVaGetValues(w, XtNbackground, &p, nullptr);
	return p;
}

Widget form_child(const char *name)
{
	Widget w = XtNameToWidget(tintwell::mixingForm, name);
	EXPECT_NE(w, nullptr) << name;
	return w;
}

int current_memory_cell()
{
	using namespace tintwell;
	// The loop does not stop at a match, so a shared pixel fails the test; the last match is
	// returned.
	int found = -1;
	for (int k = 0; k < MEMORY_CELLS; k++)
		if (table_entry(MEMORY_BASE + k).pixel == table_entry(CURRENT_COLOUR).pixel) {
			EXPECT_EQ(found, -1) << "cells " << found << " and " << k << " share it";
			found = k;
		}
	return found;
}

std::string value_text_in_process()
{
	SelectionReply r = convert_selection(observer(), "PRIMARY_COLOR", "STRING", 5000, pump);
	return r.answered && !r.refused ? r.bytes : "(no answer)";
}

void PrintTo(const ActionParams &p, std::ostream *os)
{
	*os << p.name;
}

}  // namespace harness
