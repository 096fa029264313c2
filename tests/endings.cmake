# Every ending of the editor and its report, in the start-up too; the
# whole value in every selection, CLIPBOARD with its copy keys and the
# clipboard manager.
set(truecolor_endings "Endings.EachWrites*:Endings.ALostDisplay*:Endings.EachEndingInTheStartUp*")
set(truecolor_clipboard "WholeValue.*:Clipboard.*:ClipboardManager.GetsTheCopy*")
foreach(topic endings clipboard)
  tintwell_test(test_${topic} test_${topic}.cpp E2E TRUECOLOR "${truecolor_${topic}}")
endforeach()
