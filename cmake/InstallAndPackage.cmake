# Installing Maru-do as a desktop program, and its Debian package (CPack).
# Every destination is relative to the prefix, so `cmake --install --prefix`
# and DESTDIR staging work, and the installed tree may be moved: the program
# finds its pictures from its own folder.
include(GNUInstallDirs)

set(MARU_PACKAGE maru-do)
# Debian keeps the programs of games in games/ (on every user's PATH there).
set(MARU_INSTALL_BINDIR games CACHE STRING "Folder under the prefix for the programs (bin elsewhere)")
set(MARU_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${MARU_PACKAGE})
set(MARU_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${MARU_PACKAGE})
set(MARU_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(MARU_RELEASE_DATE 2026-12-24)  # the date of this version, not of the build
set(MARU_MAINTAINER "Maru-do developers <maru-do@packages.invalid>" CACHE STRING
    "Package maintainer, for the package and its changelog (a distributor sets their own)")

# Where the screenshots the metainfo names are published (headless screens
# of the program, see README "Installing"); a distributor sets their own.
set(MARU_SCREENSHOT_URL "https://marudo.github.io/screenshots/" CACHE STRING
    "Folder address of the screenshots named in the AppStream metainfo")

# The data folder as the program sees it from its own folder.
foreach(dir MARU_INSTALL_BINDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix")
  endif()
endforeach()
file(RELATIVE_PATH MARU_DATA_FROM_BIN /${MARU_INSTALL_BINDIR} /${MARU_DATA_DIR})
target_compile_definitions(maru_ui PRIVATE MARU_DATA_FROM_BIN="${MARU_DATA_FROM_BIN}/")
# The installed README as md's --help and banner name it.
file(RELATIVE_PATH MARU_DOC_FROM_BIN /${MARU_INSTALL_BINDIR} /${MARU_DOC_DIR})
target_compile_definitions(maru_game PRIVATE MARU_DOC_FROM_BIN="${MARU_DOC_FROM_BIN}/")
# And the build's own manual page and the source's README, for md run from
# the build folder.
target_compile_definitions(maru_game PRIVATE MARU_BUILD_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  MARU_BUILD_MAN_PAGE="${MARU_DIST_DIR}/md.6" MARU_SOURCE_README="${CMAKE_SOURCE_DIR}/README.md")

# --- files filled in by the build -----------------------------------------------
configure_file(dist/maru-do.desktop.in ${MARU_DIST_DIR}/${MARU_APP_ID}.desktop @ONLY)
configure_file(dist/maru-do.metainfo.xml.in ${MARU_DIST_DIR}/${MARU_APP_ID}.metainfo.xml @ONLY)
configure_file(dist/md.6.in ${MARU_DIST_DIR}/md.6 @ONLY)
configure_file(dist/md-engine.6.in ${MARU_DIST_DIR}/md-engine.6 @ONLY)
configure_file(dist/md-kibo.1.in ${MARU_DIST_DIR}/md-kibo.1 @ONLY)
configure_file(dist/changelog.in ${MARU_DIST_DIR}/changelog @ONLY)

# Debian keeps manual pages and changelogs compressed, without a time stamp.
find_program(GZIP gzip REQUIRED)
set(MARU_COMPRESSED md.6 md-engine.6 md-kibo.1 changelog)
list(TRANSFORM MARU_COMPRESSED PREPEND ${MARU_DIST_DIR}/ OUTPUT_VARIABLE MARU_UNCOMPRESSED)
list(TRANSFORM MARU_UNCOMPRESSED APPEND .gz OUTPUT_VARIABLE MARU_COMPRESSED)
add_custom_command(
  OUTPUT ${MARU_COMPRESSED} ${MARU_DIST_DIR}/maru-do.6.gz
  COMMAND ${GZIP} -9nf -k ${MARU_UNCOMPRESSED}
  COMMAND ${CMAKE_COMMAND} -E create_symlink md.6.gz ${MARU_DIST_DIR}/maru-do.6.gz
  DEPENDS ${MARU_UNCOMPRESSED}
  COMMENT "Compressing the manual pages and the changelog")
add_custom_target(dist_files ALL DEPENDS ${MARU_COMPRESSED})

# --- what is installed -----------------------------------------------------------
# Every program of a games package lives in games/; md-kibo's manual is in
# section 1 all the same, as a file tool's (the others are the games').
install(TARGETS md md-engine md-kibo RUNTIME DESTINATION ${MARU_INSTALL_BINDIR})
install(PROGRAMS dist/maru-do DESTINATION ${MARU_INSTALL_BINDIR})
install(FILES ${PICTURE_FILES} DESTINATION ${MARU_DATA_DIR})
install(FILES ${MARU_DIST_DIR}/${MARU_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MARU_DIST_DIR}/${MARU_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 64 128 256)
  install(FILES ${ICON_DIR}/${size}x${size}/apps/${MARU_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${MARU_DIST_DIR}/md.6.gz ${MARU_DIST_DIR}/maru-do.6.gz ${MARU_DIST_DIR}/md-engine.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${MARU_DIST_DIR}/md-kibo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE dist/copyright ${MARU_DIST_DIR}/changelog.gz DESTINATION ${MARU_DOC_DIR})
# md-server as a system service: the unit (installed, not enabled: `systemctl
# enable --now maru-do-server`) and its options, a configuration file the
# package keeps across upgrades. The unit lives under the prefix's lib/ and the
# options in the system's /etc (both as Debian places them for prefix /usr).
install(FILES dist/maru-do-server.service DESTINATION lib/systemd/system)
install(FILES dist/maru-do-server.default DESTINATION /etc/default RENAME maru-do-server)
file(WRITE ${MARU_DIST_DIR}/conffiles "/etc/default/maru-do-server\n")

# --- the Debian package: cpack -G DEB (README, "Installing") ------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MARU_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MARU_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean chess (janggi) in the manner of a DOS game")
file(READ ${CMAKE_SOURCE_DIR}/dist/description.txt MARU_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${MARU_DESCRIPTION}")  # after the summary line
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# md --engine=fairy-stockfish, and the desktop entry's action, play against it.
# md-server runs Debian's nats-server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fairy-stockfish, nats-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MARU_DIST_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# The staged install, moved, run from an empty folder; the launcher's cases.
if(MARU_TESTS)
  add_test(NAME Install.MovedTreeAndLauncher
           COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Install.MovedTreeAndLauncher PROPERTIES TIMEOUT 300)
endif()
