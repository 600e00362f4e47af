# The Debian packages, made by `cpack -G DEB` in the build folder (scripts/package.sh builds and
# runs it). Two packages, one per install component:
#   slingward         the game: the program and its data folder in /usr/lib/slingward, a
#                     relative link /usr/bin/slingward to it (the program finds `data` beside
#                     its own resolved path), the desktop entry and the icons
#   slingward-scores  the score service: /usr/bin/slingward-scores and its systemd unit, run as
#                     the system user `slingward` with its database in /var/lib/slingward
set(KX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KX_PACKAGE_MAINTAINER "Slingward developers <packages@slingward.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")

# The game.
install(TARGETS slingward RUNTIME DESTINATION lib/slingward COMPONENT game)
install(DIRECTORY ${KX_DATA_DIR}/ DESTINATION lib/slingward/data COMPONENT game)
# The link is made here and installed as a link: relative, so it also resolves inside a
# package extracted into another root.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../lib/slingward/slingward ${CMAKE_BINARY_DIR}/packaging/slingward SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/slingward DESTINATION bin COMPONENT game)
install(FILES ${KX_PACKAGING_DIR}/slingward.desktop DESTINATION share/applications
        COMPONENT game)
foreach(size ${KX_ICON_SIZES})
  install(FILES ${KX_ICON_DIR}/${size}x${size}/slingward.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()

# The score service.
install(TARGETS slingward-scores RUNTIME DESTINATION bin COMPONENT scores)
install(FILES ${KX_PACKAGING_DIR}/slingward-scores.service DESTINATION /lib/systemd/system
        COMPONENT scores)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slingward)
set(CPACK_PACKAGE_VENDOR "Slingward developers")
set(CPACK_PACKAGE_CONTACT "${KX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game scores)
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

set(CPACK_DEBIAN_GAME_PACKAGE_NAME slingward)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DISPLAY_NAME "Slingward")
set(CPACK_COMPONENT_GAME_DESCRIPTION
    "2D arcade game of shells flung around a planet
Slingward is a small single-player arcade game. A cannon stands on the rim of a
planet and its shells fly around it under gravity; creatures crawl along the rim
toward the cannon, and one that reaches it ends the game. Three difficulties,
local score boards and, when a score service is reachable, an online board.")
# Software OpenGL serves where the machine has no other driver.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "slingward-scores")

set(CPACK_DEBIAN_SCORES_PACKAGE_NAME slingward-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SCORES_DISPLAY_NAME "Slingward score service")
set(CPACK_COMPONENT_SCORES_DESCRIPTION
    "online score service for the Slingward game
slingward-scores keeps each player's best Slingward score per difficulty and
answers the game's score requests over HTTP with the five best of each board.
Scores are kept in an SQLite database (or a shared PostgreSQL database). The
package runs it as a systemd service under the system user slingward, with
its database in /var/lib/slingward.")
set(CPACK_DEBIAN_SCORES_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SCORES_PACKAGE_CONTROL_EXTRA
    ${KX_PACKAGING_DIR}/scores/postinst ${KX_PACKAGING_DIR}/scores/prerm
    ${KX_PACKAGING_DIR}/scores/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
