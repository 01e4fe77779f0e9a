# The zip a player downloads: the program, a single static .exe, and a
# short text on where to put it (beside the engine). Windows' Notepad
# wants CR LF line ends; the byte-order mark tells it the text is UTF-8.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
# Without the static libraries' debugging sections: about half the size.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME SkarvaneConfigurator-${PROJECT_VERSION}-windows)
