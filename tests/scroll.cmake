# The RGB scrollbars, picking memory cells and Quit: in process for exact
# components and counts of requests, end to end for what other clients see.
foreach(topic rgb pick quit)
  tintwell_test(test_${topic} test_${topic}.cpp INPROCESS E2E)
  target_link_libraries(test_${topic} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
