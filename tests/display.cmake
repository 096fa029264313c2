# The value text, its format check, the selections and the memory mark.
tintwell_test(test_format test_format.cpp INPROCESS E2E TRUECOLOR "Editor.*")
tintwell_test(test_triple test_triple.cpp INPROCESS)
tintwell_test(test_marks test_marks.cpp INPROCESS E2E TRUECOLOR "Running.*")
