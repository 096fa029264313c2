// One end-to-end session: a private X server, the test's own connection to
// it, and the real editor started on colours of the test's choosing, with
// the helpers that drive it and read back what it shows.
// Include it after <gtest/gtest.h>: X's macros None and Bool break GoogleTest.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness/client.h"
#include "harness/xserver.h"

namespace harness {

using Components = std::array<unsigned, 3>;  // red, green, blue
using Levels = std::array<int, 3>;            // 8-bit red, green, blue

struct Session {
	XServer server;
	Display *d = nullptr;              // the test's own; also holds the lent cells
	std::vector<unsigned long> cells;  // lent to the editor, one per colour
	Child editor;
	Window shell = 0;
	Window form = 0;
	std::vector<Window> children;  // mixingForm's, in creation order
	std::string runtime_dir;       // an Xwayland session's, removed with it

	// A form child by name (see FORM_CHILDREN), or a colorMemory cell;
	// throws if there is none.
	Window child(std::string_view name, int cell = 0) const;
};

// The words of TINTWELL_TEST_WRAPPER, a command that runs the editor
// (valgrind and its options, as scripts/checks/valgrind.sh sets); empty
// when unset.
std::vector<std::string> editor_wrapper();
// How long to wait for the editor: far longer under a wrapper.
int patience_ms();

// The depth a session's server has unless a test asks for another:
// TINTWELL_TEST_DEPTH, else 8. The end-to-end tests run once at 8
// (PseudoColor, writable cells) and once at 24 (TrueColor).
int suite_depth();

// Starts the server of this depth (0: the suite's) into s and opens the
// test's connection; null if it cannot connect.
Display *open_session(Session &s, int depth = 0);
// The same on Xwayland under headless weston, its private runtime folder
// in s.runtime_dir, which end_session removes; null if it did not come
// up. has_xwayland says whether weston and Xwayland are installed at all.
Display *open_xwayland_session(Session &s);
bool has_xwayland();

// Spawns the editor on s's server with args (under the wrapper, if any)
// and waits for its window and its first offer of the value. False if no
// window came; what the editor said is then in s.editor.err. A prefix is a
// command that runs the rest of the command line, as
// {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"} does with stdout elsewhere.
bool launch(Session &s, const std::vector<std::string> &args = {},
            const std::vector<std::string> &env_overrides = {},
            const std::vector<std::string> &prefix = {});

// Starts the editor on these colours (16 bits each), the first memory
// cells in order: each becomes a writable cell of the test's, lent on the
// command line after args, or where no cell is writable a colour given
// exactly as #rrrrggggbbbb. Throws if the editor shows no window.
void start_editor_on(Session &s, const std::vector<Components> &colours,
                     const std::vector<std::string> &args = {});

// start_editor_on with the editor reaching the server through a link
// that holds each direction delay_ms (harness/link.h), as a network
// would; the test's own connection stays direct. The link is the
// caller's to stop.
struct Link;
Link *start_editor_through_link(Session &s, int delay_ms, const std::vector<Components> &colours);

// open_session and start_editor_on in one; throws std::runtime_error.
Session start_session(const std::vector<Components> &colours,
                      const std::vector<std::string> &args = {}, int depth = 0);
// The same with one colour.
Session start_session(unsigned red, unsigned green, unsigned blue,
                      const std::vector<std::string> &args = {});

// Stops the editor if it runs, closes the connection, stops the server
// (and removes an Xwayland session's runtime folder).
void end_session(Session &s);

// Returns once the editor has handled all input sent so far and redrawn
// what that input cleared (true), or after a short wait when it owns no
// PRIMARY_COLOR to ask (false).
bool settle(const Session &s);
// Waits until tripleValue owns PRIMARY_COLOR, as it does after each refresh.
bool owns_value(const Session &s, int timeout_ms);

// ---- input

void click_in(const Session &s, std::string_view name, int cell, int x, int y, unsigned button);
void click_at(const Session &s, std::string_view name, int x, int y, unsigned button);
// Presses button at (x, y) in the named window, leaving it held.
void press_at(const Session &s, std::string_view name, int x, int y, unsigned button);
// Moves the pointer to (x, y) in the named window and waits for the editor.
void move_to(const Session &s, std::string_view name, int x, int y);
void release(const Session &s, unsigned button);
// Ctrl with this key, in the window under the pointer, and waits for the editor.
void control_key(const Session &s, KeySym key);
// Ctrl+G with the pointer in mixedColor: a pick off the screen starts.
void ctrl_g(const Session &s);
// Clicks Quit and returns the exit status; the report is in s.editor.out.
int quit(Session &s);
// As a window manager closes a window: WM_PROTOCOLS to the client that
// made it, with the protocol first and the time second.
void send_protocol(const Session &s, const char *protocol);

// ---- what shows

// The colour the server holds for a pixel, in 8-bit levels.
Levels levels(Display *d, unsigned long pixel);
Levels levels_of(Components rgb);  // the high bytes

// What the editor's current colour shows as: the pixel under mixedColor,
// and its colour. The label's text sits in the middle; its corner shows
// the background.
unsigned long shown_pixel(const Session &s);
Levels shown_levels(const Session &s);
// Every pixel mixedColor's window shows, its text's and its background's.
std::set<unsigned long> swatch_pixels(const Session &s);
// The pixel a memory cell shows, from the middle of the cell.
unsigned long cell_pixel(const Session &s, int cell);

// The value text as another client pastes it: PRIMARY_COLOR as STRING.
std::string value_text(const Session &s);
// 8-bit levels as "#rrggbb", the value text of the default format.
std::string hex(int red, int green, int blue);

// The pixel of the named window's border, read from the form around it.
unsigned long border_pixel(const Session &s, std::string_view name);
Levels border_levels(const Session &s, std::string_view name);

// The first row of a scrollbar that shows its thumb, or -1.
int thumb_row(const Session &s, std::string_view name);

enum class Mark { Absent, Dashed, Solid };
// The style of the mark around a memory cell, read from the pixels of the
// form's window along the mark's bottom edge: red all along, red in dashes,
// or no red at all.
Mark mark_around(Display *d, Window form, Window cell);

// Polls until done() holds or timeout_ms have passed; returns done().
bool eventually(const std::function<bool()> &done, int timeout_ms = 3000);

// Milliseconds of the steady clock since start.
using Clock = std::chrono::steady_clock;
long ms_since(Clock::time_point start);

}  // namespace harness
