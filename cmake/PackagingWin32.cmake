# cpack in the Windows build tree: tavrinth-<version>-win64.zip, one folder holding tavrinth.exe,
# tavrinth-watch.exe, README.md and LICENSE.txt. Unpack it anywhere and start tavrinth.exe; it
# needs no installer and no DLL beside it.
set(CPACK_PACKAGE_NAME tavrinth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tavrinth developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop pager with nine virtual screens for Windows")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME tavrinth-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs carry their debugging information otherwise (about 10 MB each).
set(CPACK_STRIP_FILES ON)
include(CPack)
