// A link between X clients and a private server, as a network would be:
// a proxy on a display of its own that holds each direction's bytes for a
// while, and counts each client's round trips as it goes. A round trip is
// a reply (or error) that reaches a client whose last request is the one
// answered: the client has sent nothing since, so it was waiting for it.
// Replies of requests the client did not wait for (the earlier ones of an
// XInternAtoms batch, say) do not count.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace harness {

// What one client did through the link so far, in the order it came.
struct LinkClient {
	std::vector<std::string> waited;                     // the request of each round trip
	std::chrono::steady_clock::time_point last_request;  // as the proxy got it
	unsigned long requests = 0;                          // sent so far
};

struct Link;

// Listens on a display of its own (see link_display) and passes every
// connection on to server_display (":N", a local server), each direction
// held delay_ms. Through it the server seems to lack the fonts named in
// missing_fonts (of any case): an OpenFont of one asks for a name no
// server has, so the server refuses it as one without the font would
// (Xvfb keeps its built-in cursor font whatever its font path). Throws
// std::runtime_error if it cannot.
Link *start_link(const std::string &server_display, int delay_ms,
                 const std::vector<std::string> &missing_fonts = {});
// ":M", the display the clients are to use.
std::string link_display(const Link *link);
// A copy of what each client has done, in the order they connected.
std::vector<LinkClient> link_clients(Link *link);
// Waits until no client has sent a request for quiet_ms (at most
// timeout_ms); false if the time ran out first.
bool link_quiet(Link *link, int quiet_ms, int timeout_ms);
// Closes every connection, gives up the display and frees link.
void stop_link(Link *link);

// The name of a core request by major opcode ("opcode N" if it has none).
std::string core_request_name(int major);

}  // namespace harness
