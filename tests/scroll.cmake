# The RGB scrollbars, picking memory cells and Quit: in process for exact
# components and counts of requests, end to end for what other clients see.
set(truecolor_rgb "Scrollbars.*")
set(truecolor_pick "PickByPointer.*")
set(truecolor_quit "Report.*")
foreach(topic rgb pick quit)
  tintwell_test(test_${topic} test_${topic}.cpp INPROCESS E2E TRUECOLOR "${truecolor_${topic}}")
  target_link_libraries(test_${topic} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
