// A second client beside the editor: it starts the real program, finds its
// windows, sends it input through XTest and reads back what any other
// client could see: pixels, colormap cells, selections, output, status.
// Every function that talks to the server takes the test's own Display.
// Include it after <gtest/gtest.h>: X's macros None and Bool break GoogleTest.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "app/widgets.h"
#include "harness/xserver.h"

namespace harness {

// ---- the test's own server

// Starts Xvfb of this depth (as start_xserver) into server and opens the
// test's connection to it; null if it cannot connect.
Display *start_and_connect(XServer &server, int depth = 8,
                           const std::vector<std::string> &extra_args = {});
// Closes display unless it is null, leaving it null, then stops the server,
// leaving its pid -1: a later call must not signal a pid reused since.
void disconnect_and_stop(XServer &server, Display *&display);

// ---- processes

struct Child {
	pid_t pid = -1;
	int out_fd = -1;  // read ends, closed at end of file
	int err_fd = -1;
	std::string out;  // what has been read so far
	std::string err;
};

// argv[0] is searched in PATH. DISPLAY is removed from the child's
// environment; env_overrides as for child_environment.
Child spawn(const std::vector<std::string> &argv,
            const std::vector<std::string> &env_overrides = {});

// The editor binary of this build with "-display" display and args.
Child spawn_tintwell(const std::string &display, const std::vector<std::string> &args = {},
                     const std::vector<std::string> &env_overrides = {});

// Reads what the child has written, waiting up to timeout_ms for more.
void collect_output(Child &child, int timeout_ms = 0);

// Reads the child's standard output to its end, waiting up to timeout_ms
// for it; true if the end came (the child closed it, or exited).
bool output_ends(Child &child, int timeout_ms);

// Waits for the child to exit and reads its output to the end. Returns the
// exit status, 128 + the signal if a signal ended it, -1 if it is still
// running after timeout_ms (it is left running).
int wait_exit(Child &child, int timeout_ms = 10000);

// Ends the child if it still runs (SIGTERM, then SIGKILL) and closes its pipes.
void stop(Child &child);

// Sends sig to the child while it runs, and never to anything else: its
// pid is -1 once it has been waited for, and kill(-1) would signal every
// process of ours.
void signal_child(const Child &child, int sig);

// ---- windows

// The viewable override-redirect window on screen's root of the client
// that made window of (a loupe), or 0: another client's, the test's own
// included, are never taken for it.
Window client_popup(Display *display, Window of, int screen = 0);

// The top-level window with this WM_CLASS, once it is viewable, or the
// window with it in a window manager's frame; None if there is none
// within timeout_ms.
Window find_window(Display *display, std::string_view res_name, std::string_view res_class,
                   int timeout_ms = 10000);

// A window's children in the order their widgets were created. Xt realizes
// a composite's children last first, and each new window goes on top, so
// this is the reverse of XQueryTree's bottom-to-top order.
std::vector<Window> children_in_creation_order(Display *display, Window parent);

// The editor's mixingForm children, 56 in creation order (see FORM_CHILDREN).
std::vector<Window> form_children(Display *display, Window shell);

// The names of the form children before the memory cells, in creation
// order, from the editor's own table; then come the 36 colorMemory cells
// from COLOR_MEMORY on.
constexpr int COLOR_MEMORY = tintwell::NAMED_CHILDREN;
constexpr int MEMORY_CELL_COUNT = tintwell::MEMORY_CELLS;
constexpr int FORM_CHILD_COUNT = COLOR_MEMORY + MEMORY_CELL_COUNT;
inline constexpr std::array<const char *, COLOR_MEMORY> FORM_CHILDREN = [] {
	std::array<const char *, COLOR_MEMORY> names{};
	for (int i = 0; i < COLOR_MEMORY; i++)
		names[size_t(i)] = tintwell::FORM_CHILDREN[i].name;
	return names;
}();

// Index among form_children: a name of FORM_CHILDREN, or "colorMemory"
// with the cell number. -1 for anything else.
int form_index(std::string_view name, int cell = 0);

// form_children(display, shell)[form_index(name, cell)]; throws if absent.
Window form_child(Display *display, Window shell, std::string_view name, int cell = 0);

struct Box {
	int x, y;  // of the outer corner, in the parent
	int width, height, border;
};
Box window_box(Display *display, Window window);

// What a window shows other than its background: the bounding box of its
// ink, empty (width 0) if none.
struct Ink {
	int left = 0, top = 0, width = 0, height = 0;
};
Ink ink_of(Display *display, Window window, unsigned long background);

// The desktop's Xft.dpi, as a desktop sets it in RESOURCE_MANAGER.
void set_desktop_dpi(Display *display, const char *dpi);

// ---- input through XTest; each call ends with XSync

// Moves the pointer to (x, y) inside window's area.
void move_pointer(Display *display, Window window, int x, int y);
void press_button(Display *display, unsigned button);
void release_button(Display *display, unsigned button);
void click(Display *display, Window window, int x, int y, unsigned button = 1);
// Presses (and releases) the key of keysym, with Shift held if the keysym
// lies on the shifted level. Keys go to the window under the pointer.
void press_key(Display *display, KeySym keysym);
void release_key(Display *display, KeySym keysym);
void tap_key(Display *display, KeySym keysym);

// ---- pixels and the default colormap; throw on an X error

unsigned long read_pixel(Display *display, Window window, int x, int y);
// Row by row.
std::vector<unsigned long> read_pixels(Display *display, Window window, int x, int y, int width,
                                       int height);
XColor query_colour(Display *display, unsigned long pixel);
// Whether the default visual's colours are writable cells (PseudoColor,
// GrayScale, DirectColor) rather than fixed by the server.
bool writable_visual(Display *display);
// Whether a pixel shows these 8-bit levels as the default visual can: on
// a writable cell, the levels themselves (an 8-bit server keeps 8 bits);
// on a static visual, exactly the pixel the server allocates for them.
bool shows_levels(Display *display, unsigned long pixel, int red, int green, int blue);
// A writable cell of this client's, coloured, as another program lends
// one to the editor on its command line; throws if none is free.
unsigned long lend_cell(Display *display, unsigned short red, unsigned short green,
                        unsigned short blue);

// The argument that starts the editor on this colour in its first memory
// cell: a lent cell's pixel where cells are writable, else the colour
// itself, exactly.
std::string colour_argument(Display *display, unsigned short red, unsigned short green,
                            unsigned short blue);

// ---- selections

struct SelectionReply {
	bool answered = false;  // a SelectionNotify came in time
	bool refused = false;   // it came with property None
	Atom type = None;
	int format = 0;
	std::string bytes;        // format 8
	std::vector<long> items;  // format 16 and 32: atoms, timestamps, integers
};

// Converts the selection to target into a property of a fresh window of
// this client. while_waiting runs between checks for the reply, for an
// owner in this same process (pass the in-process pump).
SelectionReply convert_selection(Display *display, std::string_view selection,
                                 std::string_view target, int timeout_ms = 5000,
                                 const std::function<void()> &while_waiting = {},
                                 Time time = CurrentTime);

Window selection_owner(Display *display, std::string_view selection);

// Makes a fresh window of this client the owner, which then answers nothing.
// Returns the window, None if the server refused.
Window own_selection(Display *display, std::string_view selection, Time time = CurrentTime);

std::string atom_name(Display *display, Atom atom);
// A window's WM_NAME as XFetchName gives it ("" when it has none).
std::string name_of(Display *d, Window w);
// A text property of a window: its type's name and its bytes (empty
// names when it has none).
std::pair<std::string, std::string> text_property(Display *d, Window w, const char *name);
// The items of a reply of type ATOM (as TARGETS gives) by name.
std::vector<std::string> atom_names(Display *display, const SelectionReply &reply);

// Returns once the owner of selection has handled everything sent before:
// a STRING conversion is a round trip through its event queue, which holds
// our earlier input ahead of the request. Without an owner (or with one of
// own_selection's windows) it falls back to XSync and a short sleep and
// returns false.
bool wait_idle(Display *display, std::string_view selection = "PRIMARY_COLOR",
               int timeout_ms = 5000);

}  // namespace harness
