// Which X errors the editor drops: those of the requests made while it
// answers a selection request, told apart by request serial, and no
// others. Its own property writes, at realize and later, go to the handler
// that was there before: Xlib's default, or the test's in its place.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros (None, Bool) would clobber
#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "app/tintwell.h"
#include "harness/client.h"
#include "harness/inprocess.h"

using namespace harness;

namespace {

std::vector<XErrorEvent> passed_on;

int previous(Display *, XErrorEvent *error)
{
	passed_on.push_back(*error);
	return 0;
}

constexpr Atom NO_SUCH_ATOM = 0x1fffff00;
constexpr Window NO_SUCH_WINDOW = 0x1fffff;

// Starts the editor in this process with the test's handler in place, so
// the editor's handler finds it there and passes errors on to it.
void start()
{
	XSetErrorHandler(previous);
	start_editor();
}

Window triple_window()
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
	r.owner = triple_window();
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
	Display *own = tintwell::display;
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
