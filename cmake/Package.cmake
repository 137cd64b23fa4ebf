# The Debian package: `cpack -G DEB` in a build tree makes zindle_VERSION_ARCH.deb
# from the install rules, under /usr, with the binary in /usr/games as Debian
# keeps every game, its run-time libraries found by dpkg-shlibdeps.

set(ZINDLE_MAINTAINER "Zindle Party World developers <developers@zindle.invalid>")

# The copyright file names the font's licence and carries its text, which
# comes with the font (resources/Fonts), as Debian wants for a licence that
# is not among its common ones.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/Fonts/Fredoka-Medium.OFL.txt ZINDLE_FONT_COPYRIGHT LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" ZINDLE_FONT_COPYRIGHT "${ZINDLE_FONT_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/resources/Fonts/Fredoka-Medium.OFL.txt ZINDLE_FONT_LICENCE)
string(REPLACE "\r" "" ZINDLE_FONT_LICENCE "${ZINDLE_FONT_LICENCE}")
string(STRIP "${ZINDLE_FONT_LICENCE}" ZINDLE_FONT_LICENCE)
# Every line indented by one blank, an empty line as " .".
string(REGEX REPLACE "\n[ \t]*" "\n " ZINDLE_FONT_LICENCE " ${ZINDLE_FONT_LICENCE}")
string(REGEX REPLACE "\n \n" "\n .\n" ZINDLE_FONT_LICENCE "${ZINDLE_FONT_LICENCE}")
string(REGEX REPLACE "\n \n" "\n .\n" ZINDLE_FONT_LICENCE "${ZINDLE_FONT_LICENCE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)

# A native package's change log, compressed as Debian wants it (no name, no time stamp).
string(TIMESTAMP ZINDLE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${CMAKE_BINARY_DIR}/package/changelog")
endif()
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
  DESTINATION share/doc/zindle)

set(CPACK_PACKAGE_NAME zindle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zindle Party World")
set(CPACK_PACKAGE_CONTACT "${ZINDLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bright 3D family party game for up to eight players")
# Lines as Debian shows them: a few words short of 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Eight seats play in every party, the local player and seven bots, on an"
  "island with a village plaza and three mini-games: an obstacle race over"
  "floating decks, a colour-tile reaction game and a cooperative star hunt."
  "Up to eight people on one Wi-Fi share a party: one device hosts a private"
  "room, the others join with its address and a six-digit code.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZINDLE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL and libepoxy open OpenGL (GLX) and OpenGL ES (EGL) only at run time,
# which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
# Read at cpack time, where the install rules see it (apps/zindle/CMakeLists.txt).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageProject.cmake)
include(CPack)
