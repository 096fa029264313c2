# Robustness: the fuzz targets replayed over their seed corpus in every
# build (scripts/checks/fuzz.sh fuzzes them for real), the X error
# handler and the errors it drops, and hostile peers and floods against the real editor.
foreach(target format pixel)
  add_executable(replay_${target} fuzz/replay.cpp fuzz/fuzz_${target}.cpp)
  target_link_libraries(replay_${target} PRIVATE tintwell_core)
  add_test(NAME fuzz_corpus_${target}
           COMMAND replay_${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
endforeach()

tintwell_test(test_robust_errors test_robust_errors.cpp INPROCESS)

tintwell_test(test_robust test_robust.cpp E2E TRUECOLOR "Editor.*")
