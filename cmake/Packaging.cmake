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

# A Debian package of the install above: cpack -G DEB --config <build>/CPackConfig.cmake
set(CPACK_PACKAGE_NAME mirovo-player)
set(CPACK_PACKAGE_VENDOR Mirovo)
set(CPACK_PACKAGE_CONTACT "Mirovo Player developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IPTV player for M3U playlists, Xtream Codes accounts and Strevia subscriptions")
set(CPACK_PACKAGE_DESCRIPTION "Browses live TV, films and shows by category, with search and poster grids, \
and plays them in an embedded player that reconnects stalled live streams by itself.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the executable links, found by dpkg-shlibdeps, plus what is only loaded at run
# time: libVLC's plug-ins for reading media and drawing video, and QtKeychain's Secret Service client.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vlc-plugin-base, vlc-plugin-video-output, libsecret-1-0")
include(CPack)
