# Start-up, the command line, the resources and the widget tree.
tintwell_test(test_startup test_startup.cpp INPROCESS)
tintwell_test(test_fatal test_fatal.cpp E2E)
tintwell_test(test_layout test_layout.cpp INPROCESS E2E TRUECOLOR "Layout.*")
tintwell_test(test_resources test_resources.cpp INPROCESS E2E TRUECOLOR "*UserResourceFiles.*")
