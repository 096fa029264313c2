/*
 * A proxy thread carries bytes between X clients and a local X server, holding each chunk for a
 * fixed delay before passing it on. Requests are parsed and numbered as they arrive, replies only
 * when they fall due, so a reply is compared with what the client has sent by the time it gets it.
 * A match with the newest request is logged as a round trip. One thread does all the socket work
 * in a poll loop, and other threads only read the statistics, under the link's mutex. Starting
 * claims a display number and stopping wakes and joins the thread before anything is freed.
 */
#include "harness/link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace harness {

using Clock = std::chrono::steady_clock;

namespace {

// Core requests by major opcode.
const char *const core_names[128] = {
	nullptr, "CreateWindow", "ChangeWindowAttributes", "GetWindowAttributes",
	"DestroyWindow", "DestroySubwindows", "ChangeSaveSet", "ReparentWindow",
	"MapWindow", "MapSubwindows", "UnmapWindow", "UnmapSubwindows",
	"ConfigureWindow", "CirculateWindow", "GetGeometry", "QueryTree",
	"InternAtom", "GetAtomName", "ChangeProperty", "DeleteProperty",
	"GetProperty", "ListProperties", "SetSelectionOwner", "GetSelectionOwner",
	"ConvertSelection", "SendEvent", "GrabPointer", "UngrabPointer",
	"GrabButton", "UngrabButton", "ChangeActivePointerGrab", "GrabKeyboard",
	"UngrabKeyboard", "GrabKey", "UngrabKey", "AllowEvents",
	"GrabServer", "UngrabServer", "QueryPointer", "GetMotionEvents",
	"TranslateCoords", "WarpPointer", "SetInputFocus", "GetInputFocus",
	"QueryKeymap", "OpenFont", "CloseFont", "QueryFont",
	"QueryTextExtents", "ListFonts", "ListFontsWithInfo", "SetFontPath",
	"GetFontPath", "CreatePixmap", "FreePixmap", "CreateGC",
	"ChangeGC", "CopyGC", "SetDashes", "SetClipRectangles",
	"FreeGC", "ClearArea", "CopyArea", "CopyPlane",
	"PolyPoint", "PolyLine", "PolySegment", "PolyRectangle",
	"PolyArc", "FillPoly", "PolyFillRectangle", "PolyFillArc",
	"PutImage", "GetImage", "PolyText8", "PolyText16",
	"ImageText8", "ImageText16", "CreateColormap", "FreeColormap",
	"CopyColormapAndFree", "InstallColormap", "UninstallColormap", "ListInstalledColormaps",
	"AllocColor", "AllocNamedColor", "AllocColorCells", "AllocColorPlanes",
	"FreeColors", "StoreColors", "StoreNamedColor", "QueryColors",
	"LookupColor", "CreateCursor", "CreateGlyphCursor", "FreeCursor",
	"RecolorCursor", "QueryBestSize", "QueryExtension", "ListExtensions",
	"ChangeKeyboardMapping", "GetKeyboardMapping", "ChangeKeyboardControl", "GetKeyboardControl",
	"Bell", "ChangePointerControl", "GetPointerControl", "SetScreenSaver",
	"GetScreenSaver", "ChangeHosts", "ListHosts", "SetAccessControl",
	"SetCloseDownMode", "KillClient", "RotateProperties", "ForceScreenSaver",
	"SetPointerMapping", "GetPointerMapping", "SetModifierMapping", "GetModifierMapping",
	nullptr, nullptr, nullptr, nullptr,
	nullptr, nullptr, nullptr, "NoOperation",
};

constexpr int X_INTERN_ATOM = 16;
constexpr int X_OPEN_FONT = 45;
constexpr int X_LIST_FONTS = 49;
constexpr int X_STORE_COLORS = 89;
constexpr int X_QUERY_EXTENSION = 98;
constexpr int GENERIC_EVENT = 35;

// Bytes in the order the client's first byte chose.
struct Order {
	bool big = false;
	// The bytes 01 02 give 258 in big order and 513 in little order.
	uint32_t u16(const unsigned char *p) const { return big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]; }
	uint32_t u32(const unsigned char *p) const
	{
		return big ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
		           : uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
	}
};

// Rounds up to a multiple of four, as X pads its variable fields: 5 becomes 8, while 8 stays 8.
size_t pad4(size_t n)
{
	return (n + 3) & ~size_t(3);
}

// What one direction has read but not yet parsed.
struct Stream {
	std::string bytes;
	size_t at = 0;
	bool setup_done = false;
	std::string *taken = nullptr;  // where consumed bytes go, if anywhere

	// The pointer is good only until bytes is appended to or consume is called, since either may
	// move the data.
	const unsigned char *head() const
	{
		return reinterpret_cast<const unsigned char *>(bytes.data()) + at;
	}
	size_t left() const { return bytes.size() - at; }
	void consume(size_t n)
	{
		if (taken)
			taken->append(bytes, at, n);
		at += n;
		// Dropping the used front moves the rest down, so it waits until more than 64 KiB is used
		// and that is over half the buffer. With 70000 of 100000 bytes used, 30000 are moved.
		if (at > 65536 && at * 2 > bytes.size()) {
			bytes.erase(0, at);
			at = 0;
		}
	}
};

struct Held {
	// The delay is the same for every chunk of a link, so a queue of these is in order of due time
	// and its front is the next to go.
	Clock::time_point due;
	std::string bytes;
};

// One direction of one connection.
struct Pipe {
	int from = -1, to = -1;
	std::deque<Held> held;  // read, not yet due
	std::string out;        // due, not yet written
	size_t out_at = 0;
	bool eof = false;
	Stream parse;
};

// Both pipes use the same two sockets, in opposite roles. Only stats is shared with other threads
// and needs the link's mutex; the rest belongs to the proxy thread while it runs.
struct Connection {
	Pipe up;    // client to server
	Pipe down;  // server to client
	Order order;
	unsigned long sent = 0;          // requests the client has sent
	// Starts at a value sent does not have, so the first request can count. It keeps a request
	// with several replies, such as ListFontsWithInfo, from counting more than once.
	unsigned long counted = ~0ul;    // the request of the last round trip
	std::vector<std::string> names = std::vector<std::string>(65536);  // by low 16 bits of seq
	// The reply to QueryExtension gives an opcode but not the name, so the name is kept here until
	// the reply passes.
	std::map<unsigned, std::string> extension_query;  // QueryExtension seq -> extension
	std::map<int, std::string> extensions;            // major opcode -> extension
	LinkClient stats;
	bool done = false;
};

}  // namespace

struct Link {
	int number = -1;
	std::string lock_path;
	std::string server_path;
	int delay_ms = 0;
	int listen_fd = -1;
	// A pipe: a byte written to wake[1] makes the poll in run return and the thread end.
	int wake[2] = {-1, -1};
	std::thread thread;
	std::mutex mutex;  // over connections' stats
	// Held by pointer, so that the Connection addresses in run's slots stay good when
	// accept_client makes this vector grow.
	std::vector<std::unique_ptr<Connection>> connections;
	std::vector<std::string> missing_fonts;  // lower case
};

namespace {

// The name an atom, a font or an extension is asked by, if the request
// is one of those and holds the whole name.
std::optional<std::string> asked_name(const Order &order, const unsigned char *r, size_t length)
{
	size_t at = 0, n = 0;
	if (r[0] == X_INTERN_ATOM && length >= 8)
		at = 8, n = order.u16(r + 4);
	else if (r[0] == X_OPEN_FONT && length >= 12)
		at = 12, n = order.u16(r + 8);
	else if (r[0] == X_LIST_FONTS && length >= 8)
		at = 8, n = order.u16(r + 6);
	else if (r[0] == X_QUERY_EXTENSION && length >= 8)
		at = 8, n = order.u16(r + 4);
	// An at of zero means another kind of request. The second test keeps a name length that
	// overruns the request from being read past its end.
	if (!at || at + n > length)
		return std::nullopt;
	return std::string(reinterpret_cast<const char *>(r + at), n);
}

// Builds the text logged for a round trip. Opcodes from 128 up belong to extensions and show the
// minor opcode too: major 130 with minor 5 gives "extension 130:5" until a QueryExtension reply
// has told its name.
std::string request_name(Connection &c, const unsigned char *r, size_t length,
                         const std::optional<std::string> &asked)
{
	int major = r[0];
	if (major >= 128) {
		auto e = c.extensions.find(major);
		std::string name = e != c.extensions.end() ? e->second : "extension " + std::to_string(major);
		return name + ":" + std::to_string(r[1]);
	}
	std::string name = core_request_name(major);
	// StoreColors has an 8-byte header and 12 bytes for each colour, so a request of 32 bytes is
	// logged as "StoreColors[2]".
	if (major == X_STORE_COLORS && length >= 8)
		name += "[" + std::to_string((length - 8) / 12) + "]";
	if (asked)
		name += " " + *asked;
	return name;
}

// An OpenFont of a font the server is to lack asks for a name no server
// has, of the same length.
void hide_font(const Link &link, const Order &order, unsigned char *r, size_t length)
{
	std::optional<std::string> asked = asked_name(order, r, length);
	if (r[0] != X_OPEN_FONT || !asked)
		return;
	// The names in missing_fonts were put in lower case by start_link, so the asked name must be
	// too before they are compared.
	std::string lower = *asked;
	for (char &ch : lower)
		ch = char(tolower((unsigned char) ch));
	if (std::find(link.missing_fonts.begin(), link.missing_fonts.end(), lower) !=
	    link.missing_fonts.end())
		memset(r + 12, '~', asked->size());
}

// Client bytes as they arrive: each request takes the next sequence number.
void parse_requests(Connection &c, const Link &link)
{
	Stream &s = c.up.parse;
	for (;;) {
		const unsigned char *p = s.head();
		if (!s.setup_done) {
			if (s.left() < 12)
				return;
			c.order.big = p[0] == 'B';
			// The set-up message has a 12-byte head, then two padded fields whose lengths it
			// gives. Lengths of 18 and 16 make 12 + 20 + 16 = 48 bytes.
			size_t n = 12 + pad4(c.order.u16(p + 6)) + pad4(c.order.u16(p + 8));
			if (s.left() < n)
				return;
			// The set-up message takes no sequence number, so sent stays 0 and the first real
			// request becomes 1, as the server counts.
			s.consume(n);
			s.setup_done = true;
			continue;
		}
		if (s.left() < 4)
			return;
		// Request lengths are in units of four bytes and include the header.
		size_t length = size_t(c.order.u16(p + 2)) * 4;
		if (length == 0) {  // BIG-REQUESTS: the length follows
			if (s.left() < 8)
				return;
			length = size_t(c.order.u32(p + 4)) * 4;
		}
		// A length of zero would consume nothing and this loop would never end.
		if (length < 4)
			length = 4;
		if (s.left() < length)
			return;
		c.sent++;
		// This changes the stream's own buffer, and must come before consume copies the bytes to
		// taken. The name is read again below, so a hidden font is logged under its replaced name.
		if (!link.missing_fonts.empty())
			hide_font(link, c.order, const_cast<unsigned char *>(p), length);
		std::optional<std::string> asked = asked_name(c.order, p, length);
		// Replies carry only the low 16 bits of the sequence number, so names are filed by those:
		// request 65537 takes the place of request 1.
		unsigned seq = unsigned(c.sent & 0xffff);
		if (p[0] == X_QUERY_EXTENSION && asked)
			c.extension_query[seq] = *asked;
		c.names[seq] = request_name(c, p, length, asked);
		s.consume(length);
	}
}

// Server bytes as they are handed to the client.
void parse_replies(Connection &c, Link &link)
{
	Stream &s = c.down.parse;
	for (;;) {
		const unsigned char *p = s.head();
		if (!s.setup_done) {
			if (s.left() < 8)
				return;
			// The server's set-up answer is 8 bytes plus a count of four-byte units.
			size_t n = 8 + size_t(c.order.u16(p + 6)) * 4;
			if (s.left() < n)
				return;
			s.consume(n);
			s.setup_done = true;
			std::lock_guard<std::mutex> lock(link.mutex);
			c.stats.waited.push_back("(connection set-up)");
			continue;
		}
		if (s.left() < 32)
			return;
		// The top bit marks an event that came from SendEvent. Without it, 0 is an error, 1 a
		// reply and the rest are events.
		int type = p[0] & 0x7f;
		// Errors and ordinary events are exactly 32 bytes. Replies and generic events add a count
		// of four-byte units, so a count of 3 makes 44 bytes.
		size_t n = 32;
		if (type == 1 || type == GENERIC_EVENT)
			n += size_t(c.order.u32(p + 4)) * 4;
		if (s.left() < n)
			return;
		if (type <= 1) {
			unsigned seq = c.order.u16(p + 2);
			if (type == 1) {
				auto q = c.extension_query.find(seq);
				if (q != c.extension_query.end()) {
					// Byte 8 tells whether the server has the extension and byte 9 gives its major
					// opcode, which request_name looks up from then on.
					if (p[8])
						c.extensions[p[9]] = q->second;
					c.extension_query.erase(q);
				}
			}
			// If the client has sent requests 5, 6 and 7, the replies to 5 and 6 do not match and
			// only the one to 7 counts. Events never get here, as they answer nothing.
			if (seq == (c.sent & 0xffff) && c.counted != c.sent) {
				c.counted = c.sent;
				std::lock_guard<std::mutex> lock(link.mutex);
				c.stats.waited.push_back(type == 0 ? c.names[seq] + " (error)" : c.names[seq]);
			}
		}
		s.consume(n);
	}
}

void set_nonblocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int connect_server(const std::string &path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un a{};
	a.sun_family = AF_UNIX;
	snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
	if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	set_nonblocking(fd);
	return fd;
}

// A client whose connection cannot be matched by one to the server is closed at once and leaves no
// entry in the list.
void accept_client(Link &link)
{
	int fd = accept4(link.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
	if (fd < 0)
		return;
	int server = connect_server(link.server_path);
	if (server < 0) {
		close(fd);
		return;
	}
	auto c = std::make_unique<Connection>();
	c->up.from = c->down.to = fd;
	c->up.to = c->down.from = server;
	// Connecting counts as activity, so link_quiet does not take a client that has just come for a
	// quiet one.
	c->stats.last_request = Clock::now();
	// The proxy thread is the only one to change the list, but link_clients and link_quiet may be
	// walking it.
	std::lock_guard<std::mutex> lock(link.mutex);
	link.connections.push_back(std::move(c));
}

// Reads what has come in; false at end of file or error.
bool read_into(Connection &c, Pipe &p, Link &link, bool up)
{
	char buffer[65536];
	ssize_t n = read(p.from, buffer, sizeof buffer);
	if (n < 0 && (errno == EAGAIN || errno == EINTR))
		return true;
	if (n <= 0)
		return false;
	Clock::time_point now = Clock::now();
	auto due = now + std::chrono::milliseconds(link.delay_ms);
	// where requests are changed, each goes on whole once it is parsed
	bool rewrite = up && !link.missing_fonts.empty();
	// Unchanged traffic goes on in the chunks it came in, even if one ends in the middle of a
	// request. With rewriting, only whole parsed requests go on, and an unfinished tail waits in
	// parse for its rest.
	if (!rewrite)
		p.held.push_back({due, std::string(buffer, size_t(n))});
	if (up) {
		std::string taken;
		p.parse.taken = rewrite ? &taken : nullptr;
		p.parse.bytes.append(buffer, size_t(n));
		parse_requests(c, link);
		// taken is a local of this call, so the stream must not keep a pointer to it.
		p.parse.taken = nullptr;
		if (rewrite && !taken.empty())
			p.held.push_back({due, taken});
		std::lock_guard<std::mutex> lock(link.mutex);
		c.stats.last_request = now;
		c.stats.requests = c.sent;
	}
	return true;
}

// Moves what is due to the output and writes as much as the socket takes.
bool flush_due(Connection &c, Pipe &p, Link &link, bool down, Clock::time_point now)
{
	// Takes all the chunks that are due, not just one, so a late wake-up catches up.
	while (!p.held.empty() && p.held.front().due <= now) {
		if (down) {
			// Replies are parsed here and not on reading, so that requests the client sent during
			// the delay are already in sent when the round trip is judged.
			p.parse.bytes.append(p.held.front().bytes);
			parse_replies(c, link);
		}
		p.out.append(p.held.front().bytes);
		p.held.pop_front();
	}
	// A full socket ends the loop with out_at at the first unwritten byte. run then polls for
	// room, and the next call goes on from there.
	while (p.out_at < p.out.size()) {
		ssize_t n = write(p.to, p.out.data() + p.out_at, p.out.size() - p.out_at);
		if (n < 0 && (errno == EAGAIN || errno == EINTR))
			break;
		if (n <= 0)
			return false;
		p.out_at += size_t(n);
	}
	if (p.out_at == p.out.size()) {
		p.out.clear();
		p.out_at = 0;
	}
	return true;
}

// Closes each socket once, since down names the same two as up. The entry stays in the list, so
// the client's statistics can still be read after it has gone.
void finish(Connection &c)
{
	close(c.up.from);
	close(c.up.to);
	c.done = true;
}

// One descriptor of the poll: a pipe's reading end or its writing end.
struct Slot {
	Connection *connection;
	Pipe *pipe;
	bool writing;
};

void run(Link *link)
{
	for (;;) {
		std::vector<pollfd> fds = {{link->wake[0], POLLIN, 0}, {link->listen_fd, POLLIN, 0}};
		// Two empty slots stand for the wake pipe and the listener, so that slots[i] describes
		// fds[i].
		std::vector<Slot> slots(2);
		Clock::time_point now = Clock::now();
		Clock::time_point due = Clock::time_point::max();
		for (auto &c : link->connections) {
			if (c->done)
				continue;
			for (Pipe *p : {&c->up, &c->down}) {
				// poll passes over a negative descriptor, which keeps the two lists in step. An
				// ended input must not be polled, or it would report end of file without pause.
				fds.push_back({p->eof ? -1 : p->from, POLLIN, 0});
				slots.push_back({c.get(), p, false});
				// Asked for only while output waits: an idle socket is nearly always writable and
				// would keep the loop spinning.
				fds.push_back({p->out.empty() ? -1 : p->to, POLLOUT, 0});
				slots.push_back({c.get(), p, true});
				if (!p->held.empty())
					due = std::min(due, p->held.front().due);
			}
		}
		// to the microsecond: a link that rounded up each hop would add a
		// millisecond to every round trip
		timespec wait{}, *timeout = nullptr;
		if (due != Clock::time_point::max()) {
			// A chunk already overdue gives a wait of zero, not a negative one. 2.5 ms becomes 0
			// seconds and 2500000 nanoseconds.
			long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(
				due - now).count());
			wait = {time_t(ns / 1000000000), long(ns % 1000000000)};
			timeout = &wait;
		}
		if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR)
			return;
		if (fds[0].revents)
			return;
		if (fds[1].revents & POLLIN)
			accept_client(*link);
		for (size_t i = 2; i < fds.size(); i++) {
			const Slot &s = slots[i];
			// Writing slots serve only to wake the loop; flush_due below does the writing for
			// every connection.
			if (s.writing || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			if (!read_into(*s.connection, *s.pipe, *link, s.pipe == &s.connection->up))
				s.pipe->eof = true;
		}
		now = Clock::now();
		auto drained = [](const Pipe &p) { return p.held.empty() && p.out.empty(); };
		for (auto &c : link->connections) {
			if (c->done)
				continue;
			bool ok = flush_due(*c, c->up, *link, false, now) &&
			          flush_due(*c, c->down, *link, true, now);
			// After one side has closed, the connection stays until both directions are empty, so
			// the last bytes still arrive after their delay.
			if (!ok || ((c->up.eof || c->down.eof) && drained(c->up) && drained(c->down)))
				finish(*c);
		}
	}
}

// Claims display number n as an X server does, by its lock file, then
// listens on its abstract socket, where Xlib looks first.
// A lock whose process is gone is stale, as X servers take it to be.
bool stale_lock(const char *path)
{
	char text[16] = {};
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	ssize_t n = read(fd, text, sizeof text - 1);
	close(fd);
	long pid = n > 0 ? strtol(text, nullptr, 10) : 0;
	// Signal 0 only asks whether the process exists. A failure other than ESRCH, such as EPERM,
	// means that it does, and a lock with no readable number is not taken for stale.
	return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

int claim_display(int n, std::string *lock_path)
{
	char path[64];
	snprintf(path, sizeof path, "/tmp/.X%d-lock", n);
	// O_EXCL lets only one process create the file, so two links cannot both claim the number.
	int lock = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
	if (lock < 0 && errno == EEXIST && stale_lock(path) && unlink(path) == 0)
		lock = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
	if (lock < 0)
		return -1;
	char pid[16];
	// The form X servers use: the process number in ten columns and a newline, 11 bytes in all.
	int length = snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
	if (write(lock, pid, size_t(length)) != length) {
		close(lock);
		unlink(path);
		return -1;
	}
	close(lock);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un a{};
	a.sun_family = AF_UNIX;
	// The first byte of sun_path stays zero, which makes the name abstract on Linux, with no file
	// to remove.
	int name = snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "/tmp/.X11-unix/X%d", n);
	// Every byte counted here is part of an abstract name, so the size must stop at its end. For
	// display 600 the name has 19 bytes after the zero.
	socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name));
	if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), size) != 0 || listen(fd, 16) != 0) {
		if (fd >= 0)
			close(fd);
		unlink(path);
		return -1;
	}
	*lock_path = path;
	return fd;
}

}  // namespace

std::string core_request_name(int major)
{
	// Opcode 0, the unassigned 120 to 126 and anything outside the table fall through to "opcode
	// N".
	if (major > 0 && major < 128 && core_names[major])
		return core_names[major];
	return "opcode " + std::to_string(major);
}

Link *start_link(const std::string &server_display, int delay_ms,
                 const std::vector<std::string> &missing_fonts)
{
	signal(SIGPIPE, SIG_IGN);  // a client gone mid-write is an error return, not a death
	auto link = std::make_unique<Link>();
	link->delay_ms = delay_ms;
	for (std::string name : missing_fonts) {
		for (char &ch : name)
			ch = char(tolower((unsigned char) ch));
		link->missing_fonts.push_back(name);
	}
	// ":5" becomes /tmp/.X11-unix/X5.
	link->server_path = "/tmp/.X11-unix/X" + server_display.substr(server_display.find(':') + 1);
	// far above the numbers servers started with -displayfd take first
	for (int n = 600; n < 700 && link->listen_fd < 0; n++) {
		link->listen_fd = claim_display(n, &link->lock_path);
		link->number = n;
	}
	if (link->listen_fd < 0 || pipe2(link->wake, O_CLOEXEC) != 0)
		throw std::runtime_error("the link found no free display");
	// A client may give up between poll and accept4, and a blocking accept would then stall every
	// connection.
	set_nonblocking(link->listen_fd);
	// Started last, since run uses the descriptors and settings without a lock.
	link->thread = std::thread(run, link.get());
	return link.release();
}

std::string link_display(const Link *link)
{
	return ":" + std::to_string(link->number);
}

std::vector<LinkClient> link_clients(Link *link)
{
	std::lock_guard<std::mutex> lock(link->mutex);
	std::vector<LinkClient> clients;
	for (auto &c : link->connections)
		clients.push_back(c->stats);
	return clients;
}

bool link_quiet(Link *link, int quiet_ms, int timeout_ms)
{
	auto start = Clock::now();
	for (;;) {
		// Counting from the start of the call means that even a link without clients must be quiet
		// for quiet_ms. With 200 ms asked for and a last request 150 ms in, it returns true after
		// about 350 ms.
		Clock::time_point last = start;
		{
			std::lock_guard<std::mutex> lock(link->mutex);
			for (auto &c : link->connections)
				last = std::max(last, c->stats.last_request);
		}
		Clock::time_point now = Clock::now();
		if (now - last >= std::chrono::milliseconds(quiet_ms))
			return true;
		if (now - start >= std::chrono::milliseconds(timeout_ms))
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

void stop_link(Link *link)
{
	if (!link)
		return;
	if (write(link->wake[1], "x", 1) != 1)
		perror("stop_link");
	// Once the thread has ended, the connections can be closed without the mutex.
	link->thread.join();
	for (auto &c : link->connections)
		if (!c->done)
			finish(*c);
	close(link->listen_fd);
	close(link->wake[0]);
	close(link->wake[1]);
	// The lock file goes after the listener is closed, so whoever claims the number next finds the
	// socket name free.
	unlink(link->lock_path.c_str());
	delete link;
}

}  // namespace harness
