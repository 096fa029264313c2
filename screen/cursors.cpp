// Cursors are decoration: a server whose font path has no cursor font
// refuses the font and every cursor made of it, and an editor that left
// those errors to Xlib's default handler would end. The requests that
// make a cursor are noted by serial, their errors dropped with one line
// said, and the cursor then counts as failed: its windows keep the
// default cursor.
#include <cstdio>

#include <X11/Xproto.h>

#include "screen/colours.h"

namespace tintwell {

namespace {

struct Made {
	Cursor cursor;
	unsigned long first, end;  // the serials of the requests that made it
	bool failed;
};
constexpr int MOST_CURSORS = 16;
Made made[MOST_CURSORS];
int made_count;
bool said;

Made *made_of(Cursor c)
{
	for (int i = 0; i < made_count; i++)
		if (made[i].cursor == c)
			return &made[i];
	return nullptr;
}

}  // namespace

Cursor font_cursor(Display *d, unsigned shape)
{
	if (made_count == MOST_CURSORS)
		return None;
	// The cursor library may wait for a reply in the middle (the first
	// cursor asks about RENDER), and the font's error then comes back
	// before the call returns: the cursor's requests are noted from the start.
	Made &m = made[made_count++];
	m = {None, XNextRequest(d), ~0ul, false};
	m.cursor = XCreateFontCursor(d, shape);
	m.end = XNextRequest(d);
	return m.cursor;
}

bool cursor_error(const XErrorEvent *e)
{
	Made *m = nullptr;
	for (int i = 0; i < made_count && !m; i++)
		if (e->serial >= made[i].first && e->serial < made[i].end)
			m = &made[i];
	// a failed cursor, named later by a window or a grab
	if (!m && e->error_code == BadCursor)
		m = made_of(Cursor(e->resourceid));
	if (!m)
		return false;
	m->failed = true;
	if (!said)
		fputs("tintwell: the server cannot make cursors (no cursor font?): the default "
		      "cursor is used\n", stderr);
	said = true;
	return true;
}

bool cursor_failed(Cursor c)
{
	const Made *m = made_of(c);
	return c == None || (m && m->failed);
}

}  // namespace tintwell
