// Requests as the server sees them, through the RECORD extension: a
// control connection makes the context, a data connection receives what
// the recorded client sends and is sent.
#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "bench.h"
#include "harness/link.h"

namespace bench {

namespace {

constexpr int X_CHANGE_WINDOW_ATTRIBUTES = 2;
constexpr int X_GET_WINDOW_ATTRIBUTES = 3;
constexpr int X_CHANGE_PROPERTY = 18;
constexpr int X_DELETE_PROPERTY = 19;
constexpr int X_GET_PROPERTY = 20;
constexpr int X_SEND_EVENT = 25;
constexpr int X_GET_INPUT_FOCUS = 43;
constexpr int X_STORE_COLORS = 89;

// Runs inside XRecordProcessReplies on the data connection. The closure is the Recording given to
// start_recording(), which must therefore stay in place until stop_recording() returns.
void on_data(XPointer closure, XRecordInterceptData *d)
{
	Recording &r = *reinterpret_cast<Recording *>(closure);
	if (d->category == XRecordEndOfData)
		r.ended = true;
	if ((d->category == XRecordFromClient || d->category == XRecordFromServer) && d->data) {
		Packet p;
		p.from_client = d->category == XRecordFromClient;
		p.seq = d->client_seq;
		// data_len counts four-byte units, so 8 means 32 bytes. The bytes are copied because the
		// record is freed below.
		p.bytes.assign(d->data, d->data + d->data_len * 4);
		r.packets.push_back(std::move(p));
	}
	XRecordFreeData(d);
}

// Requests that name a window first: the owner's side of a transfer to a
// requestor writes the property, sends the notice and watches its deletion.
bool on_window(int major)
{
	return major == X_CHANGE_WINDOW_ATTRIBUTES || major == X_GET_WINDOW_ATTRIBUTES ||
	       major == X_CHANGE_PROPERTY || major == X_DELETE_PROPERTY ||
	       major == X_GET_PROPERTY || major == X_SEND_EVENT;
}

// Editor and benchmark run on one machine, so the bytes are in our order.
uint32_t word(const std::vector<unsigned char> &b, size_t at)
{
	// A packet too short for the read yields 0 instead of reading past its end.
	uint32_t w = 0;
	if (b.size() >= at + 4)
		memcpy(&w, b.data() + at, 4);
	return w;
}

// The request's length in four-byte units, header included. Needs at least four bytes in b, which
// split_steps() checks before it gets here.
unsigned length_words(const std::vector<unsigned char> &b)
{
	uint16_t n = 0;
	memcpy(&n, b.data() + 2, 2);
	return n ? n : word(b, 4);  // BIG-REQUESTS puts a zero here
}

std::map<int, std::string> extension_names(Display *d)
{
	std::map<int, std::string> names;
	int n = 0;
	char **list = XListExtensions(d, &n);
	for (int i = 0; i < n; i++) {
		int major, event, error;
		if (XQueryExtension(d, list[i], &major, &event, &error))
			names[major] = list[i];
	}
	XFreeExtensionList(list);
	return names;
}

// Majors from 128 up belong to extensions and are numbered by the server at run time, hence the
// map; the second byte is the minor, so a name reads like "RENDER:4".
std::string request_name(const std::vector<unsigned char> &b,
                         const std::map<int, std::string> &extensions)
{
	int major = b[0];
	if (major >= 128) {
		auto e = extensions.find(major);
		std::string name = e != extensions.end() ? e->second : "extension " + std::to_string(major);
		return name + ":" + std::to_string(b[1]);
	}
	std::string name = harness::core_request_name(major);
	// A two-unit header is followed by three units per colour: length 8 gives (8 - 2) / 3 = 2,
	// shown as "[2]". The count keeps requests of different sizes apart in the totals.
	if (major == X_STORE_COLORS)
		name += "[" + std::to_string((length_words(b) - 2) / 3) + "]";
	return name;
}

}  // namespace

bool start_recording(Recording &r, const char *display_name, XID client)
{
	// Once the context is enabled, the data connection is given over to the recorded stream, so
	// disabling it later has to go through the control connection.
	r.control = XOpenDisplay(display_name);
	r.data = XOpenDisplay(display_name);
	int major, minor;
	if (!r.control || !r.data || !XRecordQueryVersion(r.control, &major, &minor))
		return false;
	XRecordRange *range = XRecordAllocRange();
	range->core_requests = {1, 127};
	range->core_replies = {1, 127};
	range->ext_requests = {{128, 255}, {0, 65535}};
	range->ext_replies = {{128, 255}, {0, 65535}};
	range->errors = {0, 255};
	XRecordClientSpec spec = client;
	r.context = XRecordCreateContext(r.control, XRecordFromClientSequence, &spec, 1, &range, 1);
	XFree(range);
	// The context is created on one connection and enabled on the other. The server must have
	// processed the creation first, or the enable could name a context it does not know yet.
	XSync(r.control, False);
	// Returns without waiting for the recording to end; packets reach on_data() only while
	// pump_recording() is called.
	if (!r.context || !XRecordEnableContextAsync(r.data, r.context, on_data,
	                                              reinterpret_cast<XPointer>(&r)))
		return false;
	return true;
}

void pump_recording(Recording &r)
{
	XRecordProcessReplies(r.data);
}

void stop_recording(Recording &r)
{
	XRecordDisableContext(r.control, r.context);
	XSync(r.control, False);
	// Packets still under way arrive before the end-of-data record, so pumping goes on until
	// on_data() sets ended, for at most 10 s, before the connections close.
	auto start = Clock::now();
	while (!r.ended && ms_since(start) < 10000)
		pump_recording(r);
	XRecordFreeContext(r.control, r.context);
	XCloseDisplay(r.data);
	XCloseDisplay(r.control);
	r.data = r.control = nullptr;
}

// Cuts the stream at each SendEvent to the boundary window. Three such notices give two steps:
// what precedes the first and what follows the last is dropped.
std::vector<StepCost> split_steps(Display *d, const Recording &r, Window settle, Window boundary)
{
	std::map<int, std::string> extensions = extension_names(d);
	std::map<unsigned, std::string> by_seq;  // low 16 bits, as replies carry them
	std::vector<StepCost> steps;
	bool started = false, after_barrier = false;
	std::set<unsigned> barrier_seqs;
	StepCost step;
	for (const Packet &p : r.packets) {
		const std::vector<unsigned char> &b = p.bytes;
		if (b.size() < 4)
			continue;
		if (!p.from_client) {
			if (!started)
				continue;
			// A first byte of 0 marks an error and 1 a reply; other values are events, which are
			// not counted.
			if (b[0] == 0) {
				step.errors++;
			} else if (b[0] == 1) {
				uint16_t seq;
				memcpy(&seq, b.data() + 2, 2);
				// Replies to the transfer's own requests are left out, as those requests are, so
				// reading the selection adds nothing to a step.
				if (barrier_seqs.count(seq))
					continue;
				auto q = by_seq.find(seq);
				step.replies[q != by_seq.end() ? q->second : "unknown"]++;
			}
			continue;
		}
		int major = b[0];
		// Only meaningful for the requests on_window() accepts; in others these bytes hold
		// something else, so the major is tested before w is compared.
		Window w = word(b, 4);
		bool barrier = on_window(major) && (w == settle || w == boundary);
		// The toolkit syncs after its part of a transfer, to catch a
		// requestor gone meanwhile.
		if (major == X_GET_INPUT_FOCUS && after_barrier) {
			// Only a GetInputFocus directly behind a barrier request is skipped; elsewhere it
			// counts as the client's own round trip.
			barrier_seqs.insert(p.seq & 0xffff);
			after_barrier = false;
			continue;
		}
		after_barrier = barrier;
		if (barrier) {
			barrier_seqs.insert(p.seq & 0xffff);
			// A notice to the settle window is left out of the counts but does not end the step;
			// only the boundary window does.
			if (major == X_SEND_EVENT && w == boundary) {
				if (started)
					steps.push_back(step);
				started = true;
				step = StepCost{};
			}
			continue;
		}
		std::string name = request_name(b, extensions);
		// Recorded even before the first boundary, so a reply that arrives after it still finds
		// its request's name. Replies carry 16 bits: request 65541 is stored under 5, replacing an
		// older entry there.
		by_seq[p.seq & 0xffff] = name;
		if (started)
			step.requests[name]++;
	}
	return steps;
}

}  // namespace bench
