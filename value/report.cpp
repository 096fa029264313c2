// The report of the used memory cells, which every ending writes once
// (value/endings.cpp). It is made by the value text's own rule from the
// editor's own colours: it needs no X call, so a lost display can still
// have it. Nothing is written into the table.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "value/value.h"

namespace tintwell {

namespace {

// Standard output was closed when the editor started: the report has
// nowhere to go.
bool stdout_closed;

}  // namespace

// A descriptor 0, 1 or 2 left closed would be the next one opened, the
// display connection's: a report written there would go into the X
// stream. Each is opened on /dev/null, which open gives the lowest free
// number, and so exactly the one closed.
void keep_standard_descriptors()
{
	for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
		if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
			continue;
		if (fd == STDOUT_FILENO)
			stdout_closed = true;
		int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
		if (null >= 0 && null != fd) {
			dup2(null, fd);
			close(null);
		}
	}
}

// Each line is written with its length: a format's %c of 0 writes a NUL,
// and the line goes on after it.
bool write_report()
{
	if (app_resources.silent)
		return true;
	int error = 0;
	for (int i = 0; i < MEMORY_CELLS && !error; i++) {
		if (!cell_is_used(i))
			continue;
		if (stdout_closed) {
			error = EBADF;
			break;
		}
		char line[VALUE_TEXT_SIZE + 1];
		size_t n = format_value(cell_colour(i), line, sizeof line - 1);
		line[n++] = '\n';
		if (fwrite(line, 1, n, stdout) != n)
			error = errno ? errno : EIO;
	}
	if (fflush(stdout) == EOF && !error)
		error = errno;
	if (!error && !ferror(stdout))
		return true;
	fprintf(stderr, "tintwell: cannot write the report: %s\n",
		strerror(error ? error : EIO));
	return false;
}

}  // namespace tintwell
