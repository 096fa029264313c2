# The colour library needs no X server.
add_executable(test_colour test_colour.cpp)
target_link_libraries(test_colour PRIVATE tintwell_colour GTest::gtest_main)
gtest_discover_tests(test_colour TEST_PREFIX "test_colour." PROPERTIES TIMEOUT 120)
