# Start the GPU probe before main (see EarlyProbe.cpp).
target_sources(SkarvaneConfigurator PRIVATE ${CMAKE_CURRENT_LIST_DIR}/EarlyProbe.cpp)

include(GNUInstallDirs)
install(TARGETS SkarvaneConfigurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/skarvane-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 72 96 128)
    install(FILES ${PROJECT_SOURCE_DIR}/res/artwork/settings-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME skarvane-configurator.png)
endforeach()
