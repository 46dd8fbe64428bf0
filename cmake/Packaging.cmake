# cpack -G DEB: tavrinth_<version>_<arch>.deb with the installed files, its library dependencies
# found by dpkg-shlibdeps, and the licence.
set(CPACK_PACKAGE_NAME tavrinth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tavrinth developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop pager with nine virtual screens for X11")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# No mail address is published for the project yet; a packager sets their own.
set(TAVRINTH_MAINTAINER "The Tavrinth developers <maintainers@tavrinth.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRINTH_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit loads its X11 platform plugin at run time, which the library scan cannot see;
# "start FILE" lines open files through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The summary above is the first line; CPack indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tavrinth gives you nine virtual screens in a 3x3 grid without creating
desktops of its own: it moves other programs' windows by fixed distances,
so that the windows of the chosen screen lie on the display and all others
lie far outside it. A small always-on-top pager holds the screen buttons
and a clock and widens into a window list. Closing it brings every window
back onto the display.")
include(CPack)
