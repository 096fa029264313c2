# Every ending of the editor and its report; the whole value in every
# selection, CLIPBOARD with its copy keys and the clipboard manager.
set(truecolor_endings "Endings.EachWrites*:Endings.ALostDisplay*")
set(truecolor_clipboard "WholeValue.*:Clipboard.*:ClipboardManager.GetsTheCopy*")
foreach(topic endings clipboard)
  tintwell_test(test_${topic} test_${topic}.cpp E2E TRUECOLOR "${truecolor_${topic}}")
endforeach()
# the report to /dev/full: the editor started without the session's pipes
target_compile_definitions(test_endings PRIVATE TINTWELL_BINARY="$<TARGET_FILE:tintwell>")
