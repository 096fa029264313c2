# One session on every kind of display, writable cells or drawn colours,
# Xwayland included.
tintwell_test(test_visuals test_visuals.cpp E2E)
tintwell_test(test_cells test_cells.cpp INPROCESS)
tintwell_test(test_arguments test_arguments.cpp E2E)
tintwell_test(test_screen_pick test_screen_pick.cpp E2E)
tintwell_test(test_loupe test_loupe.cpp E2E)
