# The install tree and the Debian package made from it.
#
#   bin/tramil                                   the application
#   libexec/tramil/{launchctl,open}              its Linux helpers, found as <bin>/../libexec/tramil
#   lib/tramil/web-extensions/                   WebKit web-process extension modules
#   share/applications/es.tramil.tramil.desktop  the desktop entry
#   share/icons/hicolor/*/apps/es.tramil.tramil.*
#   share/metainfo/es.tramil.tramil.metainfo.xml
#   share/man/man1/tramil.1
#   share/doc/tramil/copyright
#
# The folders are fixed relative to the prefix, so that the executable finds its parts from its
# own location under any prefix. A web-process extension module is installed with
#   install(TARGETS <module> LIBRARY DESTINATION ${TRAMIL_INSTALL_WEB_EXTENSIONS_DIR}
#           PERMISSIONS ${TRAMIL_INSTALL_MODULE_PERMISSIONS})
#
# The modes do not depend on the umask of whoever builds or installs: every folder the install
# creates is 0755 (also in the package, whose staging tree CPack fills the same way), data files
# are 0644, the executable and the helpers 0755. Every web process loads each module of
# lib/tramil/web-extensions/, so neither that folder nor a module may be writable by the group.
# A module is opened with dlopen, never run: 0644, as Debian ships shared objects, on any build
# host (CMake's own default for modules has the execute bits outside Debian).

include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TRAMIL_INSTALL_MODULE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(TRAMIL_INSTALL_HELPER_DIR libexec/tramil)
set(TRAMIL_INSTALL_WEB_EXTENSIONS_DIR lib/tramil/web-extensions)
set(TRAMIL_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(TRAMIL_MAINTAINER "Equipo de Tramil <tramil@tramil.es>")

# The release date, for the metainfo, the man page and the package's changelog: the time of the
# last commit (a commit reconfigures the build), as the package's own time stamps are, unless
# SOURCE_DATE_EPOCH says another; outside a git checkout, the time app.json was last changed.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TRAMIL_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE TRAMIL_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE TRAMIL_RELEASE_EPOCH_STATUS ERROR_QUIET)
  if(NOT TRAMIL_RELEASE_EPOCH_STATUS EQUAL 0 OR NOT TRAMIL_RELEASE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CMAKE_SOURCE_DIR}/app.json TRAMIL_RELEASE_EPOCH "%s" UTC)
  endif()
endif()
# string(TIMESTAMP) reads that time from SOURCE_DATE_EPOCH.
set(TRAMIL_SAVED_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TRAMIL_RELEASE_EPOCH})
string(TIMESTAMP TRAMIL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TRAMIL_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(TRAMIL_SAVED_SOURCE_DATE_EPOCH STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} ${TRAMIL_SAVED_SOURCE_DATE_EPOCH})
endif()

set(TRAMIL_CONFIGURED_DATA_DIR ${CMAKE_BINARY_DIR}/data)
configure_file(${TRAMIL_DATA_DIR}/es.tramil.tramil.metainfo.xml.in
               ${TRAMIL_CONFIGURED_DATA_DIR}/es.tramil.tramil.metainfo.xml @ONLY)
configure_file(${TRAMIL_DATA_DIR}/tramil.1.in ${TRAMIL_CONFIGURED_DATA_DIR}/tramil.1 @ONLY)
configure_file(${TRAMIL_DATA_DIR}/debian/changelog.in ${TRAMIL_CONFIGURED_DATA_DIR}/changelog @ONLY)

install(TARGETS tramil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/linux/launchctl ${CMAKE_SOURCE_DIR}/tools/linux/open
        DESTINATION ${TRAMIL_INSTALL_HELPER_DIR})

install(FILES ${TRAMIL_DATA_DIR}/es.tramil.tramil.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TRAMIL_CONFIGURED_DATA_DIR}/es.tramil.tramil.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TRAMIL_CONFIGURED_DATA_DIR}/tramil.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TRAMIL_DATA_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TRAMIL_ICON_THEME_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon IN ITEMS "32x32.png:32x32" "64x64.png:64x64" "128x128.png:128x128"
                      "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION ${TRAMIL_ICON_THEME_DIR}/${size}/apps
          RENAME es.tramil.tramil.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/icons/icon.svg DESTINATION ${TRAMIL_ICON_THEME_DIR}/scalable/apps
        RENAME es.tramil.tramil.svg)

# The Debian package: `cmake --build build --target package` → build/tramil_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tramil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRAMIL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; the tools the program and its helpers
# run are named here: zsh (shell environment), xdg-utils (open), python3 (launchctl),
# libglib2.0-bin (gdbus, with which open asks the file manager to show an item); and the Spanish
# texts, which Tramil uses whatever the user's locale: libgtk-3-common holds GTK's translations,
# libc-l10n the C library's (the system's error descriptions); WebKit's come with its library,
# the C.UTF-8 locale with libc-bin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zsh, xdg-utils, python3, libglib2.0-bin, libgtk-3-common, libc-l10n")
# The terminal launchers open a terminal emulator. xterm, by name: it starts on a minimal system
# with no fonts beyond X's own. An alternative "| x-terminal-emulator" would not get it there:
# xdg-utils' recommended Perl modules recommend x-terminal-emulator too, and apt satisfies both
# with the first provider it picks (zutty, which aborts there). The open helper tries the
# next terminal after one that aborts, so xterm is reached even when that one is the default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack stages the package with the same folder modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "el panel de publicación de este ordenador en una ventana propia
Tramil da una ventana propia al panel de publicación que un servicio del
usuario sirve en este ordenador: comprueba que contesta, pide que se arranque
cuando no lo hace, recarga la página cuando el panel cambia, resume en la
bandeja la cola de subidas y avisa de las que terminan o fallan.")
# What the Debian tree needs beyond the install tree: the man page and the changelog compressed.
set(TRAMIL_DEBIAN_CHANGELOG ${TRAMIL_CONFIGURED_DATA_DIR}/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianTree.cmake)
# The modes of the package's own members (debian-binary, control.tar.gz, data.tar.gz), which
# CPack takes from the umask.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianArchive.cmake)
set(CPACK_TRAMIL_DEBIAN_CHANGELOG ${TRAMIL_DEBIAN_CHANGELOG})
set(CPACK_TRAMIL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TRAMIL_MAN_DIR ${CMAKE_INSTALL_MANDIR})
# Read by cpack each time it packages: the time stamps inside the package are the last commit's.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageTime.cmake)
set(CPACK_TRAMIL_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)
