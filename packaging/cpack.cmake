# The Debian package: `cpack -G DEB` in a build directory gives oxe_VERSION_ARCH.deb with the
# install above under /usr and its library dependencies found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME "oxe")
set(CPACK_PACKAGE_VENDOR "OXE Editor")
set(CPACK_PACKAGE_CONTACT "OXE Editor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The summary above is the package's first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "OXE Editor is a single-window text editor with a modal command language:\nin COMMAND mode every key is a command (counts, motions, operators, named\nbuffers, marks, searches, colon commands), in INSERT mode the keys type text.\nLarge files are held as a table of chunks, one shown at a time.")
# The dependencies are the packages of the libraries the binary and its printer module link (Qt 6
# Widgets, Gui with its X11 platform plugin, PrintSupport, the C++ run time), as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/;\\\\.swp$")
include(CPack)
