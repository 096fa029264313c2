# The HSV scrollbars, drag mixing, locking and the scrollbar borders: in
# process for exact components and counts of stores, end to end through
# the pointer for everything the user sees.
set(truecolor_hsv "HsvSession.*:HsvClick.*")
set(truecolor_drag "Drag.*:DragSession.*")
set(truecolor_lock "LockSession.*:LockedClicks.*")
set(truecolor_border "Border.*:BorderSession.*")
foreach(topic hsv drag lock border)
  tintwell_test(test_${topic} test_${topic}.cpp INPROCESS E2E TRUECOLOR "${truecolor_${topic}}")
  target_link_libraries(test_${topic} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
