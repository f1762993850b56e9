# The Debian package: `cpack -G DEB` in the build folder makes
# daduzo_<version>_amd64.deb with every installed program, the menu entry, the
# icon and the manual pages; dpkg-shlibdeps (dpkg-dev) finds the library
# dependencies.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        FILES_MATCHING PATTERN "*.1")

set(CPACK_PACKAGE_NAME daduzo)
set(CPACK_PACKAGE_VENDOR "Daduzo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop companion of a call-centre agent on Asterisk")
set(CPACK_PACKAGE_DESCRIPTION "Shows the agent's call, clocks, login status and waiting calls, \
and drives the call-centre web service and the Asterisk manager interface. With \
daduzo-check (a workstation check), daduzo-credentials, daduzo-sim (a simulated \
call centre), daduzo-bridge (one AMI session fanned out to many desks through NATS) \
and daduzo-server (the call-centre web service on a stock Asterisk, with its systemd unit).")
set(CPACK_PACKAGE_CONTACT "Daduzo maintainers <daduzo@localhost>")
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
