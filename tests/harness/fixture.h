// The fixtures of the end-to-end tests: a private X server with the
// test's own connection to it, or a whole session with the editor, each
// taken down however the test ends. Base is ::testing::Test or a
// ::testing::TestWithParam. Include it after <gtest/gtest.h>.
#pragma once

#include <string>
#include <vector>

#include "harness/client.h"
#include "harness/session.h"
#include "harness/xserver.h"

namespace harness {

template <class Base = ::testing::Test>
struct ServerTest : Base {
	XServer server;
	Display *client = nullptr;

	// Starts the server of this depth, stopping any the test started
	// before, and connects to it.
	void start_server(int depth = 8, const std::vector<std::string> &server_args = {})
	{
		disconnect_and_stop(server, client);
		client = start_and_connect(server, depth, server_args);
		ASSERT_NE(client, nullptr);
	}
	void TearDown() override { disconnect_and_stop(server, client); }
};

// The test starts the editor itself, with start_session or, after
// open_session, with launch.
template <class Base = ::testing::Test>
struct SessionTest : Base {
	Session s;

	void TearDown() override { end_session(s); }
};

}  // namespace harness
