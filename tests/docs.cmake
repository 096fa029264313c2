# The manual page against the program's own tables; no X server needed.
add_executable(test_manpage test_manpage.cpp)
target_link_libraries(test_manpage PRIVATE tintwell_core GTest::gtest_main)
target_compile_definitions(test_manpage PRIVATE
  TINTWELL_MANPAGE="${PROJECT_SOURCE_DIR}/doc/tintwell.1"
  TINTWELL_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(test_manpage TEST_PREFIX "test_manpage." PROPERTIES TIMEOUT 60)

# The scripted session that scripts/demo records.
add_executable(tintwell_demo demo/demo.cpp)
target_link_libraries(tintwell_demo PRIVATE tintwell_harness PkgConfig::XLIBS)
