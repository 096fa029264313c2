# The start-up's round trips, counted through a link to the server.
tintwell_test(test_roundtrips test_roundtrips.cpp E2E)
