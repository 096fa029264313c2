// The palette file (-palette FILE): read into the memory at the start,
// written back at every ending that writes the report. The write never
// loses a colour: FILE is replaced whole or not at all (a file beside it,
// flushed to disk, renamed over it), and a FILE that someone else changed
// meanwhile is kept, the editor's palette written beside it.
//
// The write runs at the ending, perhaps with the display gone: it makes
// no X call, and everything it needs is read at the start.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "value/value.h"

namespace tintwell {

namespace {

constexpr size_t PALETTE_MAX = 1 << 20;  // bytes of a palette file
constexpr char GIMP_MAGIC[] = "GIMP Palette";

char path[PATH_MAX];           // FILE, "~/" expanded and links followed
char shown[200];               // FILE as the messages show it
char content[PALETTE_MAX];     // FILE as it was read
size_t content_length;
bool existed;
struct stat identity;          // FILE as it was read
bool gimp;                     // a GIMP palette is written
ColourText layout;             // of content
TextColour loaded[MEMORY_CELLS + 1];  // one past the cells: the first too many
int loaded_count;
int first_cell = -1;           // set: the palette is written at the end

// What is written: the header and up to MEMORY_CELLS lines, each at most
// a GIMP line with a name from content.
char written[PALETTE_MAX + MEMORY_CELLS * 16 + 512];
size_t written_length;

bool ends_with(const char *s, const char *tail)
{
	size_t n = strlen(s), t = strlen(tail);
	return n >= t && strcmp(s + n - t, tail) == 0;
}

bool same_file(const struct stat &a, const struct stat &b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
		a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

const char *home()
{
	const char *h = getenv("HOME");
	if (h && *h)
		return h;
	const passwd *pw = getpwuid(getuid());
	return pw ? pw->pw_dir : nullptr;
}

// FILE with "~/" taken under $HOME, as X programs take it, and its links
// followed, so that a palette kept elsewhere and linked is written there.
bool resolve(const char *file, char *message)
{
	char expanded[PATH_MAX];
	int n;
	if (strncmp(file, "~/", 2) == 0) {
		const char *h = home();
		if (!h) {
			snprintf(message, PALETTE_MESSAGE_SIZE, "tintwell: palette \"%s\": no home folder",
				shown);
			return false;
		}
		n = snprintf(expanded, sizeof expanded, "%s/%s", h, file + 2);
	} else {
		n = snprintf(expanded, sizeof expanded, "%s", file);
	}
	if (n < 0 || (size_t) n >= sizeof expanded) {
		snprintf(message, PALETTE_MESSAGE_SIZE, "tintwell: palette \"%s\": %s", shown,
			strerror(ENAMETOOLONG));
		return false;
	}
	if (!realpath(expanded, path))
		snprintf(path, sizeof path, "%s", expanded);
	return true;
}

bool fail(char *message, const char *why, int line = 0)
{
	if (line)
		snprintf(message, PALETTE_MESSAGE_SIZE, "tintwell: palette \"%s\", line %d: %s", shown,
			line, why);
	else
		snprintf(message, PALETTE_MESSAGE_SIZE, "tintwell: palette \"%s\": %s", shown, why);
	return false;
}

bool read_content(char *message)
{
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		if (errno == ENOENT)
			return true;  // made at the end
		return fail(message, strerror(errno));
	}
	if (fstat(fd, &identity) != 0 || !S_ISREG(identity.st_mode)) {
		close(fd);
		return fail(message, "not a regular file");
	}
	existed = true;
	for (;;) {
		char *at = content + content_length;
		ssize_t n = read(fd, at, content_length < PALETTE_MAX ? PALETTE_MAX - content_length : 1);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			int error = errno;
			close(fd);
			return fail(message, strerror(error));
		}
		if (n == 0)
			break;
		if (content_length + (size_t) n > PALETTE_MAX) {
			close(fd);
			return fail(message, "larger than 1 MB");
		}
		content_length += (size_t) n;
	}
	close(fd);
	return true;
}

void add(const char *text, size_t n)
{
	if (n > sizeof written - written_length)
		n = sizeof written - written_length;
	memcpy(written + written_length, text, n);
	written_length += n;
}

void add_text(const char *text)
{
	add(text, strlen(text));
}

// GIMP's header: the one read, its Columns: line made 12 (right after
// Name:, or first when there is none); a palette new to GIMP's form is
// named after its file.
void add_gimp_header()
{
	add_text(GIMP_MAGIC);
	add_text("\n");
	constexpr char COLUMNS[] = "Columns: 12\n";
	if (!layout.gimp) {
		const char *base = strrchr(path, '/');
		base = base ? base + 1 : path;
		size_t n = strlen(base);
		if (ends_with(base, ".gpl"))
			n -= 4;
		add_text("Name: ");
		add(base, n);
		add_text("\n");
		add_text(COLUMNS);
		add_text("#\n");
		return;
	}
	const char *p = (const char *) memchr(content, '\n', content_length);
	const char *end = layout.body;
	bool named = false;
	for (p = p ? p + 1 : end; p < end;) {
		const char *line = p;
		while (p < end && *p != '\n')
			p++;
		size_t n = (size_t) (p - line);
		if (p < end)
			p++;
		if (n && line[n - 1] == '\r')
			n--;
		if (n >= 8 && strncmp(line, "Columns:", 8) == 0)
			continue;
		bool name = n >= 5 && strncmp(line, "Name:", 5) == 0;
		if (!named && !name) {
			add_text(COLUMNS);
			named = true;
		}
		add(line, n);
		add_text("\n");
		if (name && !named) {
			add_text(COLUMNS);
			named = true;
		}
	}
	if (!named)
		add_text(COLUMNS);
}

// The used cells in cell order; in GIMP's form a colour read from FILE
// and unchanged keeps its name.
void make_palette()
{
	written_length = 0;
	if (gimp)
		add_gimp_header();
	for (int k = 0; k < MEMORY_CELLS; k++) {
		if (!cell_is_used(k))
			continue;
		RGB c = cell_colour(k);
		int red = c.red >> 8, green = c.green >> 8, blue = c.blue >> 8;
		char line[32];
		if (!gimp) {
			snprintf(line, sizeof line, "#%02x%02x%02x\n", red, green, blue);
			add_text(line);
			continue;
		}
		snprintf(line, sizeof line, "%3d %3d %3d", red, green, blue);
		add_text(line);
		int i = k - first_cell;
		if (i >= 0 && i < loaded_count && loaded[i].name) {
			RGB was = loaded[i].colour;
			if (was.red >> 8 == red && was.green >> 8 == green && was.blue >> 8 == blue) {
				add_text("\t");
				add(loaded[i].name, loaded[i].name_length);
			}
		}
		add_text("\n");
	}
}

// The folder FILE goes into, and every folder above it that is missing,
// private as the desktop's data folders are.
void make_folders(char *dir)
{
	for (char *p = dir + 1; *p; p++) {
		if (*p != '/')
			continue;
		*p = '\0';
		mkdir(dir, 0700);
		*p = '/';
	}
	mkdir(dir, 0700);
}

bool write_all(int fd)
{
	for (size_t at = 0; at < written_length;) {
		ssize_t n = write(fd, written + at, written_length - at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		at += (size_t) n;
	}
	return true;
}

// Writes the palette into a new file made from name (mkstemps' pattern
// with a suffix of suffix bytes), with FILE's mode, flushed to disk.
// False with errno set, and nothing left behind.
bool write_new(char *name, int suffix, mode_t mode)
{
	int fd = mkstemps(name, suffix);
	if (fd < 0)
		return false;
	if (fchmod(fd, mode) == 0 && write_all(fd) && fsync(fd) == 0) {
		if (close(fd) == 0)
			return true;
	} else {
		int error = errno ? errno : EIO;
		close(fd);
		errno = error;
	}
	int error = errno;
	unlink(name);
	errno = error;
	return false;
}

bool cannot_write(int error)
{
	fprintf(stderr, "tintwell: cannot write the palette \"%s\": %s\n", shown, strerror(error));
	return false;
}

}  // namespace

bool read_palette(const char *file, RGB *colours, int room, int *count, char *message)
{
	show_format(file, shown, sizeof shown);
	*count = 0;
	if (!resolve(file, message) || !read_content(message))
		return false;
	if (!read_colours(content, content_length, loaded, room + 1, &layout))
		return fail(message, "not a colour", layout.bad_line);
	if (layout.colours > room)
		return fail(message, "more colours than the memory has cells",
			loaded[room].line);
	gimp = layout.gimp || ends_with(path, ".gpl");
	loaded_count = layout.colours;
	for (int i = 0; i < loaded_count; i++)
		colours[i] = loaded[i].colour;
	*count = loaded_count;
	return true;
}

void palette_in_cells(int first)
{
	first_cell = first;
}

bool write_palette()
{
	if (first_cell < 0)
		return true;
	make_palette();
	if (existed && written_length == content_length &&
	    memcmp(written, content, content_length) == 0)
		return true;  // nothing new to keep

	char dir[PATH_MAX];
	snprintf(dir, sizeof dir, "%s", path);
	char *slash = strrchr(dir, '/');
	const char *base = slash ? slash + 1 : path;
	if (slash == dir)
		snprintf(dir, sizeof dir, "/");
	else if (slash)
		*slash = '\0';
	else
		snprintf(dir, sizeof dir, ".");

	mode_t mask = umask(0);
	umask(mask);
	mode_t mode = 0666 & ~mask;
	struct stat now;
	bool present = stat(path, &now) == 0;
	if (present)
		mode = now.st_mode & 07777;
	else if (existed)
		mode = identity.st_mode & 07777;

	char name[PATH_MAX];
	if (present && existed && same_file(now, identity) && access(path, W_OK) != 0)
		return cannot_write(errno);  // a read-only FILE stays as it is
	if (present && (!existed || !same_file(now, identity))) {
		// someone else's palette now: both are kept
		const char *dot = strrchr(base, '.');
		size_t stem = dot && dot != base ? (size_t) (dot - base) : strlen(base);
		const char *suffix = base + stem;
		int n = snprintf(name, sizeof name, "%s/%.*s.tintwell-XXXXXX%s", dir, (int) stem, base,
			suffix);
		if (n < 0 || (size_t) n >= sizeof name)
			return cannot_write(ENAMETOOLONG);
		if (!write_new(name, (int) strlen(suffix), mode))
			return cannot_write(errno);
		char beside[200];
		show_format(name, beside, sizeof beside);
		fprintf(stderr, "tintwell: the palette \"%s\" was changed since it was read; the "
			"editor's palette is written to \"%s\"\n", shown, beside);
		return true;
	}

	make_folders(dir);
	int n = snprintf(name, sizeof name, "%s/.%s.XXXXXX", dir, base);
	if (n < 0 || (size_t) n >= sizeof name)
		return cannot_write(ENAMETOOLONG);
	if (!write_new(name, 0, mode))
		return cannot_write(errno);
	if (rename(name, path) != 0) {
		int error = errno;
		unlink(name);
		return cannot_write(error);
	}
	int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);  // the rename itself on the disk
		close(fd);
	}
	return true;
}

}  // namespace tintwell
