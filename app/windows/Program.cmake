add_window_program(SkarvaneConfigurator)
# The toolchain links everything statically: the program needs Windows'
# own DLLs and nothing else.
install(TARGETS SkarvaneConfigurator RUNTIME DESTINATION .)
