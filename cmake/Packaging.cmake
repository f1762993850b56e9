# The Debian package: `cpack -G DEB` in the build folder makes
# daduzo_<version>_amd64.deb with every installed program, the menu entry, the
# icon, the manual pages (gzip -9n, as Debian ships them), the copyright file
# and the changelog; dpkg-shlibdeps (dpkg-dev) finds the library dependencies.
# The preset "package" (CMakePresets.json) builds only what the package holds.
find_program(GZIP gzip REQUIRED)

# Compressed without name or time stamp, so that the same page gives the same bytes.
function(daduzo_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

set(_packaged)
file(GLOB _man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
foreach(page ${_man_pages})
  get_filename_component(name ${page} NAME)
  daduzo_gzip(${page} ${PROJECT_BINARY_DIR}/man/${name}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND _packaged ${PROJECT_BINARY_DIR}/man/${name}.gz)
endforeach()

set(DADUZO_PACKAGE_CONTACT "The Daduzo project <daduzo@daduzo.invalid>" CACHE STRING
  "The package's Maintainer field: the project, with the address that answers for it")

# A package whose version has no Debian revision is native: its changelog is
# changelog.gz, in Debian's format.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog
               @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright
               @ONLY)
daduzo_gzip(${PROJECT_BINARY_DIR}/doc/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
list(APPEND _packaged ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_target(daduzo_package_files ALL DEPENDS ${_packaged})
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian says that does not apply here, each with the reason beside it.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME daduzo)

# Stripped as dh_strip strips a Debian package's binaries: cpack strips them
# (CPACK_STRIP_FILES below), and the compiler's .comment section goes too. This
# runs after every install rule of src/ and tools/, which come first.
install(CODE "set(DADUZO_OBJCOPY \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB programs "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/daduzo*")
    foreach(program IN LISTS programs)
      file(READ ${program} magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${DADUZO_OBJCOPY}" --remove-section=.comment ${program}
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

set(CPACK_PACKAGE_NAME daduzo)
set(CPACK_PACKAGE_VENDOR "The Daduzo project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of a call-centre agent on Asterisk")
# Lines of at most 80 characters; an empty line is a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Daduzo shows the agent's call, call and pause clocks, login status and
waiting calls in one small window, and drives the call-centre web service
and the Asterisk manager interface (AMI): log into queues, pause, dial,
hang up, consult, transfer and hold.

The package also holds daduzo-check (checks a workstation before the
agent's first day), daduzo-credentials (makes the stored AMI user and
secret), daduzo-sim (a simulated call centre), daduzo-bridge (one AMI
session fanned out to many desks through a NATS broker) and daduzo-server
(the call-centre web service on a stock Asterisk, with its systemd unit).")
set(CPACK_PACKAGE_CONTACT "${DADUZO_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so dpkg-shlibdeps cannot see them: Qt draws the SVG icons with the
# plugins of libqt6svg6, the desktop opens screen-pop addresses with xdg-open,
# and the package's postinst makes daduzo-server's user with adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, xdg-utils, adduser")
# Makes daduzo-server's system user.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The broker of the many-desks mode, and the one daduzo-sim --nats starts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nats-server")
include(CPack)
