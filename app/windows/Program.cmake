# A fully static program: Windows' own DLLs and nothing else.
target_link_options(SkarvaneConfigurator PRIVATE -static -static-libgcc -static-libstdc++)
install(TARGETS SkarvaneConfigurator RUNTIME DESTINATION .)
