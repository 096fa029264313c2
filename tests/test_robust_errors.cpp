// The editor's X error handler: an error of a colour store or query is
// written as one line naming the pixel and the editor goes on; the errors
// of the requests made while it answers a selection request, told apart
// by request serial, are dropped; any other error, the editor's own
// property writes included, still reaches the handler that was installed
// before: Xlib's default, or the test's in its place.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/inprocess.h"
#include "harness/xserver.h"

using namespace harness;

namespace {

constexpr Atom NO_SUCH_ATOM = 0x1fffff00;
constexpr Window NO_SUCH_WINDOW = 0x1fffff;

std::vector<XErrorEvent> passed_on;

int previous(Display *, XErrorEvent *error)
{
	passed_on.push_back(*error);
	return 0;
}

struct Handler : ::testing::Test {
	XServer server;
	Display *d = nullptr;
	Colormap colormap = 0;

	void SetUp() override
	{
		server = start_xserver(8);
		d = XOpenDisplay(server.display.c_str());
		ASSERT_NE(d, nullptr);
		colormap = DefaultColormap(d, DefaultScreen(d));
		XSetErrorHandler(previous);
		tintwell::survive_colour_errors(d);
	}
	void TearDown() override
	{
		if (d)
			XCloseDisplay(d);
		stop_xserver(server.pid);
	}

	// A cell this client allocated and gave back: writing it is refused.
	unsigned long freed_cell()
	{
		unsigned long pixel = 0;
		EXPECT_NE(XAllocColorCells(d, colormap, False, nullptr, 0, &pixel, 1), 0);
		XFreeColors(d, colormap, &pixel, 1, 0);
		XSync(d, False);
		return pixel;
	}
};

struct ColourFault {
	const char *name;
	void (*provoke)(Display *, Colormap, unsigned long);
	bool past_the_map;  // a pixel past the colormap's end, not a freed one
};

const ColourFault colour_faults[] = {
	{"StoreColors", [](Display *d, Colormap m, unsigned long p) {
		XColor c{};
		c.pixel = p;
		c.red = 0xffff;
		c.flags = DoRed | DoGreen | DoBlue;
		XStoreColors(d, m, &c, 1);
	}, false},
	{"StoreNamedColor", [](Display *d, Colormap m, unsigned long p) {
		XStoreNamedColor(d, m, "red", p, DoRed | DoGreen | DoBlue);
	}, false},
	{"QueryColors", [](Display *d, Colormap m, unsigned long p) {
		XColor c{};
		c.pixel = p;
		XQueryColors(d, m, &c, 1);
	}, true},
};

}  // namespace

TEST_F(Handler, ColourErrorsAreOneLineNamingThePixel)
{
	unsigned long map_size = (unsigned long) DefaultVisual(d, DefaultScreen(d))->map_entries;
	for (const ColourFault &f : colour_faults) {
		SCOPED_TRACE(f.name);
		unsigned long pixel = f.past_the_map ? map_size + 17 : freed_cell();
		tintwell::fill_entry(tintwell::CURRENT_COLOUR, pixel, tintwell::current_colour());
		passed_on.clear();
		testing::internal::CaptureStderr();
		f.provoke(d, colormap, pixel);
		XSync(d, False);
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_TRUE(passed_on.empty());
		std::string named = "tintwell: colour cell " + std::to_string(pixel) + ": ";
		EXPECT_EQ(err.rfind(named, 0), 0u) << err;
		EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
	}
	// the connection is still good for the next request
	XColor black{};
	EXPECT_NE(XAllocColor(d, colormap, &black), 0);
	if (!HasFailure())
		printf("robustness|X errors|StoreColors, StoreNamedColor, QueryColors refused by the "
		       "server|3 errors|one line each naming the pixel, none passed on|pass\n");
}

// The server names the colormap in a refused store; the line must still
// name the cell that request wrote, though the current colour has moved
// to another cell by the time the error is read, as in a pick.
TEST_F(Handler, RefusedStoreNamesTheCellOfItsOwnRequest)
{
	unsigned long left = freed_cell(), picked = left + 1;  // never allocated
	XColor c{};
	c.flags = DoRed | DoGreen | DoBlue;
	testing::internal::CaptureStderr();
	tintwell::fill_entry(tintwell::CURRENT_COLOUR, c.pixel = left, tintwell::current_colour());
	XStoreColor(d, colormap, &c);
	XFlush(d);
	for (int i = 0; i < 50; i++)
		XNoOp(d);
	tintwell::fill_entry(tintwell::CURRENT_COLOUR, c.pixel = picked, tintwell::current_colour());
	XStoreColors(d, colormap, &c, 1);
	XSync(d, False);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "tintwell: colour cell " + std::to_string(left) + ": " + "BadAccess (attempt to "
	          "access private resource denied)\n" + "tintwell: colour cell " +
	              std::to_string(picked) + ": BadAccess (attempt to access private resource "
	              "denied)\n");
}

// A peer's request can name a property atom that does not exist, or a
// window that is gone, and the errors of answering it are dropped
// (the ErrorScope tests below). The same requests made outside an answer are
// the editor's own, and reach the previous handler.
TEST_F(Handler, PropertyErrorsOutsideAnAnswerArePassedOn)
{
	Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	passed_on.clear();
	testing::internal::CaptureStderr();
	const unsigned char text[] = "#000000";
	XChangeProperty(d, w, NO_SUCH_ATOM, XA_STRING, 8, PropModeReplace, text, 7);
	XEvent e{};
	e.xselection.type = SelectionNotify;
	XSendEvent(d, NO_SUCH_WINDOW, False, 0, &e);
	unsigned char *data = nullptr;
	Atom type;
	int format;
	unsigned long count, after;
	XGetWindowProperty(d, w, NO_SUCH_ATOM, 0, 1, False, AnyPropertyType, &type, &format,
	                   &count, &after, &data);
	XSync(d, False);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	ASSERT_EQ(passed_on.size(), 3u);
	EXPECT_EQ(passed_on[0].request_code, X_ChangeProperty);
	EXPECT_EQ(passed_on[1].request_code, X_SendEvent);
	EXPECT_EQ(passed_on[2].request_code, X_GetProperty);
	if (!HasFailure())
		printf("robustness|X errors|ChangeProperty with a bad atom, SendEvent to a window "
		       "that is gone, GetProperty of a bad atom, none answering a selection|3 errors|"
		       "passed on to the previous handler|pass\n");
}

TEST_F(Handler, OtherErrorsReachThePreviousHandlerOnce)
{
	tintwell::survive_colour_errors(d);  // a second call must not chain to itself
	unsigned long pixel = freed_cell();
	passed_on.clear();
	testing::internal::CaptureStderr();
	XMapWindow(d, NO_SUCH_WINDOW);
	XFreeColors(d, colormap, &pixel, 1, 0);
	XSync(d, False);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	ASSERT_EQ(passed_on.size(), 2u);
	EXPECT_EQ(passed_on[0].request_code, X_MapWindow);
	EXPECT_EQ(passed_on[0].error_code, BadWindow);
	EXPECT_EQ(passed_on[1].request_code, X_FreeColors);
	if (!HasFailure())
		printf("robustness|X errors|MapWindow and FreeColors errors|2 errors|passed on to the "
		       "previous handler once each, nothing written|pass\n");
}

// ---- the editor running in this process, answering forged requests

namespace {

// Starts the editor in this process with the test's handler in place, so
// the editor's handler finds it there and passes errors on to it.
void start()
{
	XSetErrorHandler(previous);
	start_editor();
}

Window value_window()
{
	return XtWindow(tintwell::tripleValue);
}

// A request as a careless or hostile peer sends it: straight to the owner,
// with whatever atoms and windows it likes.
void forge_request(Window requestor, Atom target, Atom property)
{
	Display *d = observer();
	XEvent e{};
	XSelectionRequestEvent &r = e.xselectionrequest;
	r.type = SelectionRequest;
	r.owner = value_window();
	r.requestor = requestor;
	r.selection = XInternAtom(d, "PRIMARY_COLOR", False);
	r.target = target;
	r.property = property;
	r.time = CurrentTime;
	XSendEvent(d, r.owner, False, NoEventMask, &e);
	XSync(d, False);
	pump();
}

}  // namespace

// The shell writes WM_CLIENT_LEADER at realize; here it is made to name a
// property atom that does not exist, so the server refuses that write.
extern "C" int XChangeProperty(Display *display, Window w, Atom property, Atom type, int format,
                               int mode, const unsigned char *data, int n)
{
	using Real = int (*)(Display *, Window, Atom, Atom, int, int, const unsigned char *, int);
	static Real real = (Real) dlsym(RTLD_NEXT, "XChangeProperty");
	if (property == XInternAtom(display, "WM_CLIENT_LEADER", True))
		property = NO_SUCH_ATOM;
	return real(display, w, property, type, format, mode, data, n);
}

TEST(ErrorScope, RefusedPropertyWriteAtRealizeIsPassedOn)
{
	start();
	ASSERT_EQ(passed_on.size(), 1u);
	EXPECT_EQ(passed_on[0].request_code, X_ChangeProperty);
	EXPECT_EQ(passed_on[0].error_code, BadAtom);
	EXPECT_EQ(passed_on[0].resourceid, NO_SUCH_ATOM);
}

// With no handler of the caller's, what is passed on reaches Xlib's
// default, which names the request and ends the program.
TEST(ErrorScope, RefusedPropertyWriteAtRealizeReachesTheDefaultHandling)
{
	EXPECT_EXIT(start_editor(), testing::ExitedWithCode(1),
	            "X Error of failed request: +BadAtom.*X_ChangeProperty");
}

TEST(ErrorScope, OnlyErrorsOfAnsweringAreDropped)
{
	start();
	passed_on.clear();
	Display *d = observer();
	Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
	Atom multiple = XInternAtom(d, "MULTIPLE", False);
	struct Case {
		const char *name;
		Window requestor;
		Atom target, property;
	};
	const Case cases[] = {
		{"STRING into a property atom that does not exist", requestor, XA_STRING, NO_SUCH_ATOM},
		{"MULTIPLE whose list is under an atom that does not exist", requestor, multiple,
		 NO_SUCH_ATOM},
		{"STRING for a window that does not exist", NO_SUCH_WINDOW, XA_STRING, XA_PRIMARY},
		{"TARGETS for a window that does not exist", NO_SUCH_WINDOW,
		 XInternAtom(d, "TARGETS", False), XA_PRIMARY},
	};
	testing::internal::CaptureStderr();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		forge_request(c.requestor, c.target, c.property);
		EXPECT_TRUE(passed_on.empty());
		EXPECT_EQ(convert_selection(d, "PRIMARY_COLOR", "STRING", 5000, pump).bytes, "#000000");
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

	// the same requests made by the editor itself, after those answers
	Display *own = XtDisplay(tintwell::toplevel);
	XChangeProperty(own, XtWindow(tintwell::toplevel), NO_SUCH_ATOM, XA_STRING, 8,
	                PropModeReplace, reinterpret_cast<const unsigned char *>("x"), 1);
	XEvent e{};
	e.xselection.type = SelectionNotify;
	XSendEvent(own, NO_SUCH_WINDOW, False, NoEventMask, &e);
	XDeleteProperty(own, NO_SUCH_WINDOW, XA_PRIMARY);
	XSync(own, False);
	ASSERT_EQ(passed_on.size(), 3u);
	EXPECT_EQ(passed_on[0].request_code, X_ChangeProperty);
	EXPECT_EQ(passed_on[1].request_code, X_SendEvent);
	EXPECT_EQ(passed_on[2].request_code, X_DeleteProperty);
	if (!HasFailure())
		printf("robustness|X errors|errors of answering forged requests (bad property atom, bad "
		       "MULTIPLE list, gone window), then the editor's own|%d requests|the answers' "
		       "dropped, the editor's own passed on|pass\n",
		       int(std::size(cases)) + 3);
}
