// What the desktop reads of the editor, and the one line said when no
// display opens. A task bar shows the icon and a "force quit" finds the
// process by _NET_WM_PID on the host of WM_CLIENT_MACHINE (which the
// toolkit sets); older window managers take the icon from WM_HINTS; the
// least size in WM_NORMAL_HINTS keeps every widget whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <xcb/xcb.h>

#include "app/bitmaps.h"
#include "app/scale.h"
#include "app/tintwell.h"

namespace tintwell {

namespace {

// ---- the display that does not open

// The library writes a server's refusal (its reason, such as a missing
// authorisation) to standard error itself. While the display opens,
// standard error is a pipe: on failure the reason goes into the one line,
// on success whatever came is passed on as it was, as it is when the
// editor ends while the display opens (a signal, a lost connection).
int saved_stderr = -1, held_stderr = -1;

void release_stderr(char *said, size_t size, bool pass_on);

void pass_on_at_exit()
{
	char said[1];
	release_stderr(said, sizeof said, true);
}

void hold_stderr()
{
	static bool registered;
	if (!registered)
		registered = atexit(pass_on_at_exit) == 0;
	if (!registered)
		return;
	int p[2];
	fflush(stderr);
	if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0)
		return;
	saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	if (saved_stderr < 0 || dup2(p[1], STDERR_FILENO) < 0) {
		if (saved_stderr >= 0)
			close(saved_stderr);
		saved_stderr = -1;
		close(p[0]);
		close(p[1]);
		return;
	}
	close(p[1]);
	held_stderr = p[0];
}

// Puts standard error back; keeps the start of what came in said
// (size at least 1), and passes all of it on when pass_on is set.
void release_stderr(char *said, size_t size, bool pass_on)
{
	said[0] = '\0';
	if (saved_stderr < 0)
		return;
	fflush(stderr);
	dup2(saved_stderr, STDERR_FILENO);
	close(saved_stderr);
	saved_stderr = -1;
	size_t kept = 0;
	char chunk[512];
	ssize_t n;
	while ((n = read(held_stderr, chunk, sizeof chunk)) > 0) {
		if (pass_on && write(STDERR_FILENO, chunk, n) != n)
			break;
		size_t room = size - 1 - kept;
		size_t take = (size_t) n < room ? (size_t) n : room;
		memcpy(said + kept, chunk, take);
		kept += take;
	}
	said[kept] = '\0';
	close(held_stderr);
	held_stderr = -1;
}

// Why a display of that name did not open, from what the library said.
void say_why(const char *name, const char *origin, char *said, char *message, size_t size)
{
	char shown[64];
	show_format(name, shown, sizeof shown);
	char *host = nullptr;
	int number = 0, screen = 0;
	bool parsed = xcb_parse_display(name, &host, &number, &screen) != 0;
	free(host);
	size_t n = strlen(said);
	while (n > 0 && (said[n - 1] == '\n' || said[n - 1] == '\r' || said[n - 1] == ' '))
		said[--n] = '\0';
	if (!parsed) {
		snprintf(message, size, "Could not open Display \"%s\" (from %s): not a display name "
			"([host]:number[.screen])", shown, origin);
	} else if (n > 0) {
		char reason[160];
		show_format(said, reason, sizeof reason);
		snprintf(message, size, "Could not open Display \"%s\" (from %s): the server refused "
			"the connection: %s", shown, origin, reason);
	} else if (screen > 0) {
		snprintf(message, size, "Could not open Display \"%s\" (from %s): no X server answers "
			"there, or it has no screen %d", shown, origin, screen);
	} else {
		snprintf(message, size, "Could not open Display \"%s\" (from %s): no X server answers "
			"there", shown, origin);
	}
}

// ---- the icon

constexpr int LETTERS = 52;

int letter(char c)
{
	return c <= 'Z' ? c - 'A' : c - 'a' + 26;
}

// 16, 32 and 48 pixels at scale 1, each as large again at every step
constexpr int ICON_SIZES[] = {16, 32, 48};
constexpr int MOST_ICON = ICON_SIZE * MOST_SCALE;
constexpr int ICON_DATA = 3 * 2 + (16 * 16 + 32 * 32 + 48 * 48) * MOST_SCALE * MOST_SCALE;
unsigned long icon_data[ICON_DATA];  // as _NET_WM_ICON holds them: width, height, pixels
unsigned char icon_bits[MOST_ICON / 8 * MOST_ICON], icon_mask[MOST_ICON / 8 * MOST_ICON];

int gcd(int a, int b)
{
	while (b) {
		int t = a % b;
		a = b;
		b = t;
	}
	return a;
}

// The icon at size t into out, ARGB, by the share each source pixel has
// of each target pixel, the colours weighed by their alpha. The source
// grid, each pixel made m by m, is cut into t by t squares of k by k.
void resample(const unsigned long *source, int t, unsigned long *out)
{
	int g = gcd(ICON_SIZE, t), m = t / g, k = ICON_SIZE / g;
	for (int y = 0; y < t; y++)
		for (int x = 0; x < t; x++) {
			unsigned long a = 0, r = 0, gr = 0, b = 0;
			for (int j = 0; j < k; j++)
				for (int i = 0; i < k; i++) {
					unsigned long p = source[(y * k + j) / m * ICON_SIZE + (x * k + i) / m];
					unsigned long pa = p >> 24;
					a += pa;
					r += (p >> 16 & 0xff) * pa;
					gr += (p >> 8 & 0xff) * pa;
					b += (p & 0xff) * pa;
				}
			unsigned long area = k * k;
			unsigned long pixel = 0;
			if (a > 0)
				pixel = (a + area / 2) / area << 24 | (r + a / 2) / a << 16 |
				        (gr + a / 2) / a << 8 | (b + a / 2) / a;
			out[y * t + x] = pixel;
		}
}

// The icon pixmap of WM_HINTS is a bitmap, as the conventions between
// clients ask: the dark parts set, the rest clear, the mask its shape.
void make_bitmaps(const unsigned long *icon, int t, Pixmap *bits, Pixmap *mask)
{
	int stride = (t + 7) / 8;
	memset(icon_bits, 0, sizeof icon_bits);
	memset(icon_mask, 0, sizeof icon_mask);
	for (int y = 0; y < t; y++)
		for (int x = 0; x < t; x++) {
			unsigned long p = icon[y * t + x];
			if ((p >> 24) < 128)
				continue;
			unsigned char bit = 1 << (x % 8);
			icon_mask[y * stride + x / 8] |= bit;
			unsigned long light = 299 * (p >> 16 & 0xff) + 587 * (p >> 8 & 0xff) + 114 * (p & 0xff);
			if (light < 128 * 1000)
				icon_bits[y * stride + x / 8] |= bit;
		}
	Window root = RootWindowOfScreen(XtScreen(toplevel));
	*bits = pixmap_from_bits(display, root, icon_bits, t, t, 1, 1, 0);
	*mask = pixmap_from_bits(display, root, icon_mask, t, t, 1, 1, 0);
}

}  // namespace

Display *open_display(XtAppContext context, String display_string, String name, String cls,
                      const XrmOptionDescRec *options, Cardinal count, int *argc, char **argv)
{
	hold_stderr();
	Display *d = XtOpenDisplay(context, display_string, name, cls,
		const_cast<XrmOptionDescRec *>(options), count, argc, argv);
	char said[256];
	release_stderr(said, sizeof said, d != nullptr);
	if (d)
		return d;
	static char message[400];
	const char *origin;
	const char *tried = display_tried(&origin);
	if (!origin)
		snprintf(message, sizeof message,
			"Could not open Display: neither -display nor DISPLAY names one");
	else
		say_why(tried, origin, said, message, sizeof message);
	fatal(message);
}

void describe_window()
{
	Window window = XtWindow(toplevel);
	long pid = getpid();
	Atom net_wm_pid = XInternAtom(display, start_up_atom_names[NET_WM_PID_ATOM], False);
	XChangeProperty(display, window, net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
		(unsigned char *) &pid, 1);

	// The toolkit types the title and the icon's name STRING whatever
	// bytes they hold; a plain-ASCII one is right as it is.
	String title = nullptr, icon_name = nullptr;
	XtVaGetValues(toplevel, XtNtitle, &title, XtNiconName, &icon_name, nullptr);
	if (title && !plain_ascii(title))
		name_window(display, window, XA_WM_NAME, "_NET_WM_NAME", title);
	if (icon_name && !plain_ascii(icon_name))
		name_window(display, window, XA_WM_ICON_NAME, "_NET_WM_ICON_NAME", icon_name);

	unsigned long source[ICON_SIZE * ICON_SIZE];
	for (int y = 0; y < ICON_SIZE; y++)
		for (int x = 0; x < ICON_SIZE; x++) {
			const char *key = ICON_ROWS[y] + 2 * x;
			source[y * ICON_SIZE + x] = ICON_PALETTE[letter(key[0]) * LETTERS + letter(key[1])];
		}
	int n = 0;
	const unsigned long *largest = nullptr;
	for (int size : ICON_SIZES) {
		int t = size * scale;
		icon_data[n++] = t;
		icon_data[n++] = t;
		largest = icon_data + n;
		resample(source, t, icon_data + n);
		n += t * t;
	}
	Atom net_wm_icon = XInternAtom(display, start_up_atom_names[NET_WM_ICON_ATOM], False);
	XChangeProperty(display, window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
		(unsigned char *) icon_data, n);
	Pixmap bits, mask;
	make_bitmaps(largest, ICON_SIZE * scale, &bits, &mask);

	// the form as it laid itself out, every child at its own size
	XtWidgetGeometry preferred;
	XtQueryGeometry(mixingForm, nullptr, &preferred);
	Dimension border = 0;
	XtVaGetValues(mixingForm, XtNborderWidth, &border, nullptr);
	XtVaSetValues(toplevel, XtNiconPixmap, bits, XtNiconMask, mask,
		XtNminWidth, preferred.width + 2 * border, XtNminHeight, preferred.height + 2 * border,
		nullptr);
}

}  // namespace tintwell
