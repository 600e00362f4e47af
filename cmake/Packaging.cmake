# The Debian packages, made by `cpack -G DEB` in the build folder (scripts/package.sh builds and
# runs it). Two packages, one per install component, laid out as Debian lays out games:
#   slingward         the game: the launcher /usr/games/slingward, which starts the program
#                     /usr/lib/games/slingward/slingward in the player's state folder; the
#                     data in /usr/share/games/slingward, reached through the link `data`
#                     beside the program (the program finds `data` beside its own resolved
#                     path); the desktop entry, AppStream metainfo, icons and manual page
#                     and the replay verifier /usr/lib/games/slingward/slingward-verify
#   slingward-scores  the score service: /usr/bin/slingward-scores, its systemd unit and its
#                     settings in /etc/default/slingward-scores, run as the system user
#                     `slingward` with its database in /var/lib/slingward
# Each has its copyright (machine-readable) and changelog in /usr/share/doc/<package>.
set(KX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KX_PACKAGE_MAINTAINER "Slingward developers <packages@slingward.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(KX_PROJECT_URL "https://slingward.invalid/"
    CACHE STRING "The project's home page (AppStream metainfo, copyright)")
# Where the repository's files are served raw from its main branch: the metainfo's screenshots
# are the README's, at <this>/docs/screenshots/.
set(KX_SOURCE_RAW_URL "https://slingward.invalid/raw/main"
    CACHE STRING "The URL the repository's files are served at, raw, from its main branch")
# The release this version is: the changelog's entry and the metainfo's release.
set(KX_RELEASE_DATE 2026-12-13)
set(KX_RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 00:00:00 +0000")

set(kx_pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${kx_pkg_out})

# The copyright file quotes the licences whole, from LICENSE and from the font's licence that
# the data folder carries, indented as the copyright format wants (an empty line is " .").
function(kx_dep5_text file first_words out)
  file(READ ${file} text)
  string(FIND "${text}" "${first_words}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${file} has no \"${first_words}\"")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()
kx_dep5_text(${PROJECT_SOURCE_DIR}/LICENSE "This software is provided" KX_ZLIB_TEXT)
# The zlib licence ends with its third restriction; what follows in LICENSE is about the font.
string(FIND "${KX_ZLIB_TEXT}" "source distribution." kx_end)
math(EXPR kx_end "${kx_end} + 20")
string(SUBSTRING "${KX_ZLIB_TEXT}" 0 ${kx_end} KX_ZLIB_TEXT)
kx_dep5_text(${PROJECT_SOURCE_DIR}/tools/contentgen/font_licence.txt "Permission is hereby"
             KX_VERA_TEXT)
configure_file(${KX_PACKAGING_DIR}/copyright.in ${kx_pkg_out}/copyright @ONLY)
configure_file(${KX_PACKAGING_DIR}/changelog.in ${kx_pkg_out}/changelog @ONLY)
set(VERSION ${PROJECT_VERSION})
configure_file(${KX_PACKAGING_DIR}/man/slingward.6 ${kx_pkg_out}/slingward.6 @ONLY)
configure_file(${KX_PACKAGING_DIR}/man/slingward-scores.8 ${kx_pkg_out}/slingward-scores.8 @ONLY)
configure_file(${KX_PACKAGING_DIR}/game/slingward.metainfo.xml.in
               ${kx_pkg_out}/invalid.slingward.Slingward.metainfo.xml @ONLY)

# Manual pages and the changelog go in compressed, without a time stamp (gzip -n), so the same
# sources give the same packages.
find_program(KX_GZIP gzip REQUIRED)
set(kx_gzipped)
foreach(name changelog slingward.6 slingward-scores.8)
  add_custom_command(
    OUTPUT ${kx_pkg_out}/${name}.gz
    COMMAND ${KX_GZIP} -9nf -k ${kx_pkg_out}/${name}
    DEPENDS ${kx_pkg_out}/${name}
    VERBATIM)
  list(APPEND kx_gzipped ${kx_pkg_out}/${name}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${kx_gzipped})

# The game.
install(TARGETS slingward RUNTIME DESTINATION lib/games/slingward COMPONENT game)
# The replay verifier, beside the game whose code and data it uses; the score service runs it.
install(TARGETS slingward-verify RUNTIME DESTINATION lib/games/slingward COMPONENT game)
install(DIRECTORY ${KX_DATA_DIR}/ DESTINATION share/games/slingward COMPONENT game)
# The link is made here and installed as a link: relative, so it also resolves inside a
# package extracted into another root.
file(CREATE_LINK ../../../share/games/slingward ${kx_pkg_out}/data SYMBOLIC)
install(FILES ${kx_pkg_out}/data DESTINATION lib/games/slingward COMPONENT game)
install(PROGRAMS ${KX_PACKAGING_DIR}/game/slingward DESTINATION games COMPONENT game)
install(FILES ${KX_PACKAGING_DIR}/game/slingward.desktop DESTINATION share/applications
        COMPONENT game)
install(FILES ${kx_pkg_out}/invalid.slingward.Slingward.metainfo.xml DESTINATION share/metainfo
        COMPONENT game)
foreach(size ${KX_ICON_SIZES})
  install(FILES ${KX_ICON_DIR}/${size}x${size}/slingward.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${kx_pkg_out}/slingward.6.gz DESTINATION share/man/man6 COMPONENT game)
install(FILES ${kx_pkg_out}/copyright ${kx_pkg_out}/changelog.gz
        DESTINATION share/doc/slingward COMPONENT game)

# The score service.
if(KX_BUILD_SERVER)
  install(TARGETS slingward-scores RUNTIME DESTINATION bin COMPONENT scores)
  install(FILES ${KX_PACKAGING_DIR}/scores/slingward-scores.service
          DESTINATION /lib/systemd/system COMPONENT scores)
  install(FILES ${KX_PACKAGING_DIR}/scores/default DESTINATION /etc/default
          RENAME slingward-scores COMPONENT scores)
  install(FILES ${kx_pkg_out}/slingward-scores.8.gz DESTINATION share/man/man8
          COMPONENT scores)
  install(FILES ${kx_pkg_out}/copyright ${kx_pkg_out}/changelog.gz
          DESTINATION share/doc/slingward-scores COMPONENT scores)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slingward)
set(CPACK_PACKAGE_VENDOR "Slingward developers")
set(CPACK_PACKAGE_CONTACT "${KX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game)
if(KX_BUILD_SERVER)
  list(APPEND CPACK_COMPONENTS_ALL scores)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) names the library packages each program needs.
find_program(KX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (Debian package dpkg-dev): the packages will "
                 "not list the libraries they need")
endif()

# The descriptions are wrapped short of 80 columns with the leading space dpkg adds.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME slingward)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DISPLAY_NAME "Slingward")
set(CPACK_COMPONENT_GAME_DESCRIPTION
    "2D arcade game of shells flung around a planet
Slingward is a small single-player arcade game. A cannon stands on the
rim of a planet and its shells fly around it under gravity; creatures
crawl along the rim toward the cannon, and one that reaches it ends the
game. Three difficulties, local score boards and, when a score service
is reachable, an online board.")
# Software OpenGL serves where the machine has no other driver.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "slingward-scores")

set(CPACK_DEBIAN_SCORES_PACKAGE_NAME slingward-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SCORES_DISPLAY_NAME "Slingward score service")
set(CPACK_COMPONENT_SCORES_DESCRIPTION
    "online score service for the Slingward game
slingward-scores keeps each player's best Slingward score per
difficulty and answers the game's score requests over HTTP with the
five best of each board. Scores are kept in an SQLite database (or a
shared PostgreSQL database). The package runs it as a systemd service
under the system user slingward, with its database in
/var/lib/slingward.")
# The game's own verifier (in the package slingward) proves uploaded replays; it must be the
# same version, whose game code re-runs them.
set(CPACK_DEBIAN_SCORES_PACKAGE_DEPENDS "adduser, slingward (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SCORES_PACKAGE_CONTROL_EXTRA
    ${KX_PACKAGING_DIR}/scores/postinst ${KX_PACKAGING_DIR}/scores/prerm
    ${KX_PACKAGING_DIR}/scores/postrm ${KX_PACKAGING_DIR}/scores/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
