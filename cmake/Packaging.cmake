# What a system install holds, under the application id the desktop knows the program by.
include(GNUInstallDirs)
set(MIROVO_APP_ID app.mirovo.Player)

# The newest release the metainfo lists is the version being built.
set(metainfo_file ${PROJECT_SOURCE_DIR}/data/${MIROVO_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo_file})
file(READ ${metainfo_file} metainfo)
string(REGEX MATCH "<release version=\"[^\"]*\"" newest_release "${metainfo}")
if(NOT newest_release STREQUAL "<release version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "data/${MIROVO_APP_ID}.metainfo.xml: the first release must be ${PROJECT_VERSION}")
endif()

install(TARGETS mirovo-player RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${MIROVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${MIROVO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/${MIROVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
