// Colours pasted into the running editor: Ctrl+V from CLIPBOARD, the
// middle button on a memory cell from PRIMARY, one colour a line from the
// cell it goes to on. The owner is a client of the test's own, on a
// thread, which answers as it is told: in one piece, by INCR, as STRING
// only, or never. A refused paste rings the bell, which the test hears
// through XKB as any client can.
#include <gtest/gtest.h>
// after GoogleTest, whose names X's macros would clobber
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/fixture.h"
#include "harness/session.h"

using namespace harness;

namespace {

// ---- the other program, owner of a selection

enum class Answer { WHOLE, STRING_ONLY, BY_INCR, NEVER };

struct Owner {
	Display *d = nullptr;
	Window window = 0;
	Atom selection = None;
	std::mutex lock;
	std::string text;
	Answer how = Answer::WHOLE;
	std::atomic<bool> stop{false};
	std::atomic<int> requests{0};
	std::thread thread;

	void set(const std::string &t, Answer a = Answer::WHOLE)
	{
		std::lock_guard<std::mutex> hold(lock);
		text = t;
		how = a;
	}
};

Atom atom(Display *d, const char *name)
{
	return XInternAtom(d, name, False);
}

void notify(Owner &o, const XSelectionRequestEvent &r, Atom property)
{
	XEvent reply{};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = r.requestor;
	reply.xselection.selection = r.selection;
	reply.xselection.target = r.target;
	reply.xselection.property = property;
	reply.xselection.time = r.time;
	XSendEvent(o.d, r.requestor, False, NoEventMask, &reply);
	XFlush(o.d);
}

// Waits for the requestor to delete the property, as it does after each piece.
bool deleted(Owner &o, Window requestor, Atom property)
{
	auto start = Clock::now();
	while (!o.stop && ms_since(start) < 5000) {
		XEvent e;
		while (XCheckTypedWindowEvent(o.d, requestor, PropertyNotify, &e))
			if (e.xproperty.atom == property && e.xproperty.state == PropertyDelete)
				return true;
		pollfd p{ConnectionNumber(o.d), POLLIN, 0};
		poll(&p, 1, 10);
	}
	return false;
}

void answer(Owner &o, const XSelectionRequestEvent &r)
{
	o.requests++;
	std::string text;
	Answer how;
	{
		std::lock_guard<std::mutex> hold(o.lock);
		text = o.text;
		how = o.how;
	}
	Atom utf8 = atom(o.d, "UTF8_STRING");
	Atom property = r.property ? r.property : r.target;
	bool text_target = r.target == XA_STRING || (r.target == utf8 && how != Answer::STRING_ONLY);
	if (how == Answer::NEVER)
		return;
	if (!text_target) {
		notify(o, r, None);
		return;
	}
	const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
	if (how != Answer::BY_INCR) {
		XChangeProperty(o.d, r.requestor, property, r.target, 8, PropModeReplace, bytes,
		                int(text.size()));
		notify(o, r, property);
		return;
	}
	constexpr size_t PIECE = 16384;
	XSelectInput(o.d, r.requestor, PropertyChangeMask);
	long size = long(text.size());
	XChangeProperty(o.d, r.requestor, property, atom(o.d, "INCR"), 32, PropModeReplace,
	                reinterpret_cast<unsigned char *>(&size), 1);
	notify(o, r, property);
	for (size_t at = 0;; at += PIECE) {
		if (!deleted(o, r.requestor, property))
			break;
		size_t n = at < text.size() ? std::min(PIECE, text.size() - at) : 0;
		XChangeProperty(o.d, r.requestor, property, r.target, 8, PropModeReplace, bytes + at,
		                int(n));
		XFlush(o.d);
		if (n == 0)
			break;
	}
	XSelectInput(o.d, r.requestor, NoEventMask);
	XFlush(o.d);
}

void serve(Owner &o)
{
	while (!o.stop) {
		if (!XPending(o.d)) {
			pollfd p{ConnectionNumber(o.d), POLLIN, 0};
			poll(&p, 1, 10);
			continue;
		}
		XEvent e;
		XNextEvent(o.d, &e);
		if (e.type == SelectionRequest)
			answer(o, e.xselectionrequest);
	}
}

void start_owner(Owner &o, const Session &s, const char *selection)
{
	o.d = XOpenDisplay(s.server.display.c_str());
	ASSERT_NE(o.d, nullptr);
	o.window = XCreateSimpleWindow(o.d, DefaultRootWindow(o.d), 0, 0, 1, 1, 0, 0, 0);
	o.selection = atom(o.d, selection);
	XSetSelectionOwner(o.d, o.selection, o.window, CurrentTime);
	XSync(o.d, False);
	o.thread = std::thread(serve, std::ref(o));
}

void stop_owner(Owner &o)
{
	o.stop = true;
	if (o.thread.joinable())
		o.thread.join();
	if (o.d)
		XCloseDisplay(o.d);
	o.d = nullptr;
}

// ---- the bell, as XKB tells every client that asks

struct Bells {
	Display *d = nullptr;
	int base = 0;
	int rung = 0;

	explicit Bells(const Session &s)
	{
		d = XOpenDisplay(s.server.display.c_str());
		int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
		if (!d || !XkbQueryExtension(d, &opcode, &base, &error, &major, &minor))
			throw std::runtime_error("no XKB");
		XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
		XSync(d, False);
	}
	~Bells() { XCloseDisplay(d); }

	int count()
	{
		while (XPending(d)) {
			XEvent e;
			XNextEvent(d, &e);
			if (e.type == base + XkbEventCode &&
			    reinterpret_cast<XkbAnyEvent *>(&e)->xkb_type == XkbBellNotify)
				rung++;
		}
		return rung;
	}
	// Waits for one more ring than before.
	bool another(int before, int timeout_ms) { return eventually([&] { return count() > before; }, timeout_ms); }
};

struct Paste : SessionTest<> {
	Owner clipboard;

	void TearDown() override
	{
		stop_owner(clipboard);
		SessionTest<>::TearDown();
	}
	void ctrl_v()
	{
		move_pointer(s.d, s.child("mixedColor"), 3, 3);
		control_key(s, XK_v);
	}
	// Pastes text by Ctrl+V and waits for the value to show expected.
	bool pasted(const std::string &text, const std::string &expected, Answer how = Answer::WHOLE)
	{
		clipboard.set(text, how);
		ctrl_v();
		return eventually([&] { return value_text(s) == expected; }, patience_ms());
	}
};

// Every form a colour is written in, each pasted in turn into the cell
// being edited, which takes it as the scrollbars would set it: the value,
// the swatch, the cell, a cell lent by another client.
TEST_F(Paste, EveryFormOfAColourByCtrlV)
{
	s = start_session({{0x1000, 0x2000, 0x3000}});
	start_owner(clipboard, s, "CLIPBOARD");
	struct Case {
		const char *text, *value;
	} const cases[] = {
	    {"#3366cc", "#3366cc"},
	    {"  #357 \n", "#305070"},  // X's short form: the most significant bits
	    {"#aaabbbccc", "#aabbcc"},
	    {"#1111eeee8888", "#11ee88"},
	    {"rgb:ff/80/00", "#ff8000"},
	    {"rgbi:0/0.5/1", "#00bbff"},  // intensities, through Xlib's gamma
	    {"navy", "#000080"},
	    {"NavajoWhite", "#ffdead"},
	    {"ff8001", "#ff8001"},
	    {"FF8002\r\n", "#ff8002"},
	    {"rgb(255, 128, 3)", "#ff8003"},
	    {"rgb(255 128 4)", "#ff8004"},
	    {"rgba(10, 20, 30, 0.5)", "#0a141e"},
	    {"RGB(0 0 255 / 50%)", "#0000ff"},
	    {"rgb(100%, 50%, 0%)", "#ff8000"},
	    {"hsl(120, 100%, 25%)", "#008000"},
	    {"hsla(30deg, 100%, 50%, 1)", "#ff8000"},
	    {"hsl(0.5turn 100% 50%)", "#00ffff"},
	    {"255 128   5\tOrange", "#ff8005"},
	    {"255,128,6", "#ff8006"},
	    {"255/128/7", "#ff8007"},
	    {"  1   2   3", "#010203"},
	    {"\r\n\r\n#102030\r\n\r\n", "#102030"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_TRUE(pasted(c.text, c.value)) << value_text(s);
		unsigned r = 0, g = 0, b = 0;
		sscanf(c.value, "#%2x%2x%2x", &r, &g, &b);
		EXPECT_TRUE(shows_levels(s.d, shown_pixel(s), int(r), int(g), int(b)));
		EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 0), int(r), int(g), int(b)));
		if (writable_visual(s.d)) {  // the other client's cell is retuned
			EXPECT_EQ(levels(s.d, s.cells[0]), (Levels{int(r), int(g), int(b)}));
		}
	}
	// the HSV thumbs follow: full value puts valScroll's thumb at its top
	EXPECT_TRUE(pasted("#ffffff", "#ffffff"));
	int top = thumb_row(s, "valScroll");
	EXPECT_TRUE(pasted("#808080", "#808080"));
	EXPECT_GT(thumb_row(s, "valScroll"), top);
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#808080\n");
}

// Several lines fill cells from the one being edited on, which stays the
// current cell; lines past the last cell are dropped; the report lists
// them in cell order. An unused cell picked and pasted into is used.
TEST_F(Paste, SeveralLinesFillTheCellsFromTheCurrentOne)
{
	s = start_session({{0x1000, 0x2000, 0x3000}, {0x4000, 0x5000, 0x6000}});
	start_owner(clipboard, s, "CLIPBOARD");
	click_in(s, "colorMemory", 1, 5, 5, 1);
	EXPECT_TRUE(pasted("#111111\n\n navy \r\n255 0 0\tred\n", "#111111"));
	EXPECT_EQ(mark_around(s.d, s.form, s.child("colorMemory", 1)), Mark::Solid);
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 2), 0, 0, 0x80));
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 3), 0xff, 0, 0));
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 0), 0x10, 0x20, 0x30));
	if (writable_visual(s.d)) {
		EXPECT_EQ(levels(s.d, s.cells[1]), (Levels{0x11, 0x11, 0x11}));
	}

	click_in(s, "colorMemory", 34, 5, 5, 1);
	EXPECT_TRUE(pasted("#343434\n#353535\n#363636\n#373737\n", "#343434"));
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 35), 0x35, 0x35, 0x35));
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#102030\n#111111\n#000080\n#ff0000\n#343434\n#353535\n");
}

// The middle button on a cell pastes PRIMARY there and edits that cell;
// where the editor owns PRIMARY itself, the cell takes the current colour.
TEST_F(Paste, TheMiddleButtonOnACellPastesPrimaryThere)
{
	s = start_session({{0x1000, 0x2000, 0x3000}});
	Owner primary;
	start_owner(primary, s, "PRIMARY");
	primary.set("#abcdef\n#012345");
	click_in(s, "colorMemory", 5, 5, 5, 2);
	EXPECT_TRUE(eventually([&] { return value_text(s) == "#abcdef"; }, patience_ms()));
	EXPECT_EQ(mark_around(s.d, s.form, s.child("colorMemory", 5)), Mark::Solid);
	EXPECT_EQ(mark_around(s.d, s.form, s.child("colorMemory", 0)), Mark::Absent);
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 6), 0x01, 0x23, 0x45));
	stop_owner(primary);

	// the toggle on: the editor's own PRIMARY, #abcdef, goes into cell 9
	click_in(s, "tripleValue", 0, 20, 5, 1);
	ASSERT_EQ(selection_owner(s.d, "PRIMARY"), s.child("tripleValue"));
	click_in(s, "colorMemory", 9, 5, 5, 2);
	settle(s);
	EXPECT_EQ(mark_around(s.d, s.form, s.child("colorMemory", 9)), Mark::Solid);
	EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 9), 0xab, 0xcd, 0xef));
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#102030\n#abcdef\n#012345\n#abcdef\n");
}

// What is not wholly colours changes nothing, rings the bell and leaves
// the editor working; a STRING-only owner is asked for STRING, which is
// Latin-1, so a byte that is no UTF-8 is allowed there.
TEST_F(Paste, BadInputChangesNothing)
{
	s = start_session({{0x1000, 0x2000, 0x3000}, {0x4000, 0x5000, 0x6000}});
	start_owner(clipboard, s, "CLIPBOARD");
	Bells bells(s);
	constexpr size_t LIMIT = 64 * 1024;
	std::string at_limit = "#0a0b0c" + std::string(LIMIT - 7, '\n');
	struct Case {
		const char *name;
		std::string text;
		Answer how;
	} const cases[] = {
	    {"one bad line spoils it all", "#aabbcc\nnot a colour\n#ddeeff\n", Answer::WHOLE},
	    {"an empty selection", "", Answer::WHOLE},
	    {"only blank lines", "\n  \r\n\t\n", Answer::WHOLE},
	    {"invalid UTF-8", "255 128 0 Or\xe9nge", Answer::WHOLE},
	    {"a level past 255", "255 256 0", Answer::WHOLE},
	    {"a hex of five digits", "#12345", Answer::WHOLE},
	    {"one byte past the limit, by INCR", at_limit + "\n", Answer::BY_INCR},
	    {"1 MB by INCR", "#0a0b0c" + std::string(1 << 20, '\n'), Answer::BY_INCR},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		int before = bells.count();
		clipboard.set(c.text, c.how);
		ctrl_v();
		EXPECT_TRUE(bells.another(before, patience_ms()));
		EXPECT_EQ(value_text(s), "#102030");
		EXPECT_TRUE(shows_levels(s.d, cell_pixel(s, 1), 0x40, 0x50, 0x60));
	}

	// nobody owns CLIPBOARD
	stop_owner(clipboard);
	ASSERT_EQ(selection_owner(s.d, "CLIPBOARD"), Window(None));
	int before = bells.count();
	ctrl_v();
	EXPECT_TRUE(bells.another(before, patience_ms()));
	EXPECT_EQ(value_text(s), "#102030");

	// and it still works: whole at the limit, and Latin-1 as STRING
	Owner again;
	start_owner(again, s, "CLIPBOARD");
	again.set(at_limit, Answer::BY_INCR);
	ctrl_v();
	EXPECT_TRUE(eventually([&] { return value_text(s) == "#0a0b0c"; }, patience_ms()));
	again.set("255 128 0 Or\xe9nge", Answer::STRING_ONLY);
	ctrl_v();
	EXPECT_TRUE(eventually([&] { return value_text(s) == "#ff8000"; }, patience_ms()));
	stop_owner(again);
	EXPECT_EQ(bells.count(), before + 1);  // no bell for a paste taken
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#ff8000\n#405060\n");
}

// An owner that never answers: the editor goes on meanwhile, and gives up
// with the bell within five seconds, whatever the toolkit's own timeout.
TEST_F(Paste, ASilentOwnerIsGivenUp)
{
	s = start_session({{0x1000, 0x2000, 0x3000}}, {"-selectionTimeout", "60000"});
	start_owner(clipboard, s, "CLIPBOARD");
	Bells bells(s);
	clipboard.set("#ffffff", Answer::NEVER);
	auto start = Clock::now();
	ctrl_v();
	EXPECT_TRUE(eventually([&] { return clipboard.requests > 0; }, patience_ms()));
	click_in(s, "redScroll", 0, 7, 120, 1);  // one level up, while it waits
	EXPECT_EQ(value_text(s), "#112030");
	EXPECT_EQ(bells.count(), 0);
	EXPECT_TRUE(bells.another(0, 8000));
	EXPECT_LT(ms_since(start), 5500);
	EXPECT_EQ(value_text(s), "#112030");

	// the next paste works
	clipboard.set("#203040");
	ctrl_v();
	EXPECT_TRUE(eventually([&] { return value_text(s) == "#203040"; }, patience_ms()));
	EXPECT_EQ(quit(s), 0);
	EXPECT_EQ(s.editor.out, "#203040\n");
}

}  // namespace
