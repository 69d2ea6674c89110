# What `cmake --install` puts where, and the Debian package cpack makes of it.
#
#   PREFIX/bin/zor10 -> ../lib/zorvik/zor10       launchers on PATH (zor10 and robotsim find
#   PREFIX/bin/robotsim -> ../lib/zorvik/robotsim  the translator beside their real path)
#   PREFIX/bin/romwriter-*                         the console writers (they need nothing beside them)
#   PREFIX/lib/zorvik/                             zor10, robotsim, the translator's files, the marker
#   PREFIX/share/applications, metainfo, icons/hicolor, man/man1
#
# The marker tells the programs that this folder is shared by every user: each user's translations
# run in a folder of their own (image/WorkFolder.h), even for root, so nothing is ever written
# into the installed tree and a package removes cleanly.
include(GNUInstallDirs)

set(ZORVIK_INSTALL_PROGRAM_DIR "lib/zorvik" CACHE STRING
    "Folder, under the prefix, of the programs that need the translator's files beside them")
option(ZORVIK_INSTALL_STRIP
       "Strip the installed programs (their debug information holds the build machine's paths)" ON)

# Before any program is installed: `cmake --install` strips as `--strip` would.
if(ZORVIK_INSTALL_STRIP)
  install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
endif()

set(program_dir ${ZORVIK_INSTALL_PROGRAM_DIR})
set(staged ${CMAKE_BINARY_DIR}/install-staged)
file(MAKE_DIRECTORY ${staged}/bin ${staged}/man)

# The programs that look for files beside themselves, each with a relative link on PATH (the
# prefix may still change at install time).
set(beside_translator "")
if(TARGET zor10)
  list(APPEND beside_translator zor10)
endif()
if(TARGET robotsim)
  list(APPEND beside_translator robotsim)
endif()
file(RELATIVE_PATH to_programs /p/${CMAKE_INSTALL_BINDIR} /p/${program_dir})
foreach(program IN LISTS beside_translator)
  install(TARGETS ${program} RUNTIME DESTINATION ${program_dir})
  file(CREATE_LINK ${to_programs}/${program} ${staged}/bin/${program} SYMBOLIC)
  install(FILES ${staged}/bin/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${ZORVIK_TRANSLATOR_FILES} DESTINATION ${program_dir})
file(WRITE ${staged}/zorvik-shared-install
     "This copy of Zorvik is shared by the users of this machine: each user's translations run in\n"
     "a folder of their own ($XDG_STATE_HOME/zorvik, else ~/.local/state/zorvik).\n")
install(FILES ${staged}/zorvik-shared-install DESTINATION ${program_dir})

install(TARGETS ${ZORVIK_ROMWRITER_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Access to the USB adapter and GPIO lines for the group plugdev. udev reads /usr/lib/udev/rules.d
# (the package's prefix); an installation under another prefix copies it to /etc/udev/rules.d.
install(FILES ${CMAKE_SOURCE_DIR}/platform/udev/60-zorvik.rules DESTINATION lib/udev/rules.d)

# Desktop entry, AppStream metainfo and the icon in the hicolor theme's sizes.
set(app_id org.zorvik.Zorvik)
if(TARGET zor10)
  install(FILES ${CMAKE_SOURCE_DIR}/app/desktop/${app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/app/desktop/${app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/app/icons/zorvik-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${app_id}.png)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/app/icons/zorvik.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${app_id}.svg)
endif()

# Manual pages, compressed as Debian wants them; each console writer's name leads to the one page.
find_program(ZORVIK_GZIP gzip REQUIRED)
# The programs installed beside the translator each have a page of their own.
set(pages romwriter ${beside_translator})
set(compressed "")
foreach(page IN LISTS pages)
  add_custom_command(
    OUTPUT ${staged}/man/${page}.1.gz
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${ZORVIK_GZIP} ${CMAKE_SOURCE_DIR}/docs/man/${page}.1
            ${staged}/man/${page}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}.1
    VERBATIM)
  list(APPEND compressed ${staged}/man/${page}.1.gz)
endforeach()
add_custom_target(zorvik_man_pages ALL DEPENDS ${compressed})
foreach(writer IN LISTS ZORVIK_ROMWRITER_TARGETS)
  file(CREATE_LINK romwriter.1.gz ${staged}/man/${writer}.1.gz SYMBOLIC)
  list(APPEND compressed ${staged}/man/${writer}.1.gz)
endforeach()
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB: zorvik_VERSION_ARCH.deb. The libraries' packages come from dpkg-shlibdeps; what
# the programs start or load at run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "robot programming for children, with a PIC ROM writer")
set(CPACK_PACKAGE_DESCRIPTION [=[
Zorvik lets children program a two-wheeled robot whose brain is a PIC16F84.
zor10 is a desktop program in Japanese, almost all in hiragana: an editor
for a small kana command language, a translator, a memory gauge, and chip
writing through a ROM writer board on the printer port. romwriter-f84 and
its four siblings are console writers for PIC16F84 and PIC16F87x chips.
A simulated writer board and chip let everything be tried without hardware.]=])
set(CPACK_PACKAGE_CONTACT "Zorvik developers <zorvik@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gawk, fonts-ipafont-gothic")
# Qt's own Japanese texts for the file dialogs and menus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The package's folders are the system's: /usr and its parts stay 0755 root.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
