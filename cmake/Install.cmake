# Install rules and the Debian package (cpack -G DEB, or the "package" target).
#
# Installed layout: the program in bin/, the launcher, icon and AppStream data under share/, the
# user guide under share/doc/timingplaymusic/. An installed program keeps its data in the user's
# data folder (see src/core/storage/DataFolder.cpp), so nothing writable is installed.

include(GNUInstallDirs)

# AppStream wants a reverse-domain id and web addresses for screenshots. The project has no web
# home yet, so both default to the reserved example.org domain; set them when it is published.
set(TPM_APPSTREAM_ID "org.example.timingplaymusic" CACHE STRING "AppStream component id")
set(TPM_PROJECT_URL "https://example.org/timingplaymusic" CACHE STRING
    "Web address of the project; the metainfo screenshots are <url>/docs/screenshots/*.png")
set(TPM_PACKAGE_MAINTAINER "timingplaymusic maintainers <maintainers@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

# Lets the program recognise an install into a non-system prefix (/opt/..., ~/.local) as one.
set_property(SOURCE src/core/storage/DataFolder.cpp TARGET_DIRECTORY tpm_core APPEND PROPERTY COMPILE_DEFINITIONS
             "TPM_INSTALL_BINDIR=\"${CMAKE_INSTALL_FULL_BINDIR}\"")

install(TARGETS timingplaymusic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/timingplaymusic.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/timingplaymusic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(packaging/timingplaymusic.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${TPM_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TPM_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES src/ui/resources/guide.html README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The windowless schedule as a systemd user service (systemctl --user enable --now ...). Its
# ExecStart names the program by full path under the prefix the install really uses (the package
# installs into /usr whatever the build was configured with), so it is written at install time.
install(CODE "
    set(TPM_UNIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(TPM_UNIT_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/timingplaymusic.service.in\"
                   \"${CMAKE_BINARY_DIR}/packaging/timingplaymusic.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/packaging/timingplaymusic.service
        DESTINATION lib/systemd/user)

# The screenshots, for the guide and the README; read at install time, so new ones need no
# reconfigure.
install(DIRECTORY docs/screenshots/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/screenshots
        FILES_MATCHING PATTERN "*.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME timingplaymusic)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "timingplaymusic")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays music at planned times with nobody at the controls")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays MP3 music at planned times on its own: school bells, morning music,\n\
shift signals, shop announcements. Plans play once on a date, every day, on\n\
chosen weekdays or on one day of each month; holiday periods silence the\n\
recurring plans; a run log records how each plan ended. It can also shut\n\
the computer down or restart it at set times. The interface is Chinese\n\
(澄岚定时播放音乐软件).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TPM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Libraries the program links come from dpkg-shlibdeps; what it loads at run time is named here:
# the Chinese fonts, Qt's SVG plugins (every icon of the program is an SVG) and Qt's own
# translations (its file dialog and the buttons of message boxes in Chinese).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, libqt6svg6, qt6-translations-l10n")
include(CPack)
