# What `cmake --install` puts on a system, and the Debian package that CPack
# makes of the same files (`cpack -G DEB` in the build folder).
# A fuzzing build is never installed.
if(DRAVIX_FUZZ)
  return()
endif()
include(GNUInstallDirs)

# Every program and shared library the package holds. A part of the program
# split off into a program or library of its own is one more name here.
set(DRAVIX_INSTALLED_TARGETS dravix)

# The desktop entry and the metainfo are named by the application's id; the
# icon and the MIME type by the program.
set(DRAVIX_APP_ID org.dravix.Dravix)
set(DRAVIX_ICON_SIZES 16 32 48 64 128 256)

set(dravix_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
set(dravix_generated ${PROJECT_BINARY_DIR}/install)

# The PNG icons are drawn from the one SVG at build time, so they cannot
# drift from it.
find_program(DRAVIX_RSVG_CONVERT rsvg-convert)
if(NOT DRAVIX_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: it draws the PNG icons (Debian package librsvg2-bin; scripts/setup.sh installs it)")
endif()
set(dravix_icons)
foreach(size IN LISTS DRAVIX_ICON_SIZES)
  set(png ${dravix_generated}/icons/${size}/dravix.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dravix_generated}/icons/${size}
    COMMAND ${DRAVIX_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${png} ${PROJECT_SOURCE_DIR}/resources/dravix.svg
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/dravix.svg
    VERBATIM)
  list(APPEND dravix_icons ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants man pages compressed, without a time stamp in the header.
set(dravix_man ${dravix_generated}/dravix.1.gz)
# Each command makes its output's folder first: no generator orders one
# command's folder before another's file.
add_custom_command(OUTPUT ${dravix_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dravix_generated}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/resources/man/dravix.1 > ${dravix_man}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/dravix.1)
# A target for each kind, which scripts/test.sh builds alone in a fresh
# folder, so that a command that counts on another's folder fails there.
add_custom_target(dravix_icons DEPENDS ${dravix_icons})
add_custom_target(dravix_man_page DEPENDS ${dravix_man})
add_custom_target(dravix_install_files ALL)
add_dependencies(dravix_install_files dravix_icons dravix_man_page)

install(TARGETS ${DRAVIX_INSTALLED_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window's program, which dravix starts without a subcommand.
if(TARGET ${DRAVIX_WINDOW_PROGRAM})
  install(TARGETS ${DRAVIX_WINDOW_PROGRAM} RUNTIME DESTINATION ${DRAVIX_WINDOW_LIBEXEC})
endif()
# The sharing program, which dravix starts for dravix sync.
install(TARGETS ${DRAVIX_SYNC_PROGRAM} RUNTIME DESTINATION ${DRAVIX_WINDOW_LIBEXEC})
# The iCalendar module, which dravix loads from there and the two programs
# beside it link.
install(TARGETS dravix_ical LIBRARY DESTINATION ${DRAVIX_WINDOW_LIBEXEC})
install(FILES ${dravix_desktop}/${DRAVIX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dravix_desktop}/${DRAVIX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dravix_desktop}/dravix.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/resources/dravix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${dravix_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/dravix DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The Debian package. It installs under /usr; the MIME database, the menus
# and the icon caches are brought up to date by the triggers of the packages
# that own them, so the package needs no scripts of its own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Dravix developers")
set(CPACK_PACKAGE_CONTACT "The Dravix developers <developers@dravix.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal appointment calendar")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Dravix keeps the appointments of one user in calendar files: one-time and\n"
  "recurring appointments with notice leads, priorities and statuses. Its\n"
  "window shows a day, a week or a month and raises a notice when an\n"
  "appointment comes due. Subcommands list, export and import calendars\n"
  "from the command line.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's secret store: QtKeychain loads libsecret when it runs, which
# the library scan cannot see.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsecret-1-0, gnome-keyring")
include(CPack)
