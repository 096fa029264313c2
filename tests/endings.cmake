# Every ending of the editor and its report, in the start-up too; the
# whole value in every selection, CLIPBOARD with its copy keys and the
# clipboard manager.
set(truecolor_endings "Endings.EachWrites*:Endings.ALostDisplay*:Endings.EachEndingInTheStartUp*")
set(truecolor_clipboard "WholeValue.*:Clipboard.*:ClipboardManager.GetsTheCopy*")
foreach(topic endings clipboard)
  tintwell_test(test_${topic} test_${topic}.cpp E2E TRUECOLOR "${truecolor_${topic}}")
endforeach()

# A poll() the endings test preloads into the editor, to deliver a signal
# just before the toolkit's wait.
add_library(signal_in_wait MODULE harness/signal_in_wait.cpp)
target_link_libraries(signal_in_wait PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(test_endings signal_in_wait)
target_compile_definitions(test_endings PRIVATE SIGNAL_IN_WAIT="$<TARGET_FILE:signal_in_wait>")
