# The packages: `cpack -G DEB` or `cpack -G RPM` in a build directory gives oxe_VERSION_ARCH.deb or
# oxe-VERSION-1.ARCH.rpm with the install under /usr and the libraries it needs found by
# dpkg-shlibdeps or rpm. Configure the build with -DCMAKE_INSTALL_PREFIX=/usr, as a distribution
# does: on a multiarch system the printer module then lives in the architecture's library folder
# (/usr/lib/x86_64-linux-gnu/oxe), which needs no ldconfig in the maintainer scripts.
set(CPACK_PACKAGE_NAME "oxe")
set(CPACK_PACKAGE_VENDOR "The OXE Editor authors")
set(CPACK_PACKAGE_CONTACT "${OXE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# The summary above is the package's first line; this is the text below it.
set(OXE_PACKAGE_DESCRIPTION
    "OXE Editor is a single-window text editor with a modal command language:\nin COMMAND mode every key is a command (counts, motions, operators, named\nbuffers, marks, searches, colon commands), in INSERT mode the keys type text.\nLarge files are held as a table of chunks, one shown at a time.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${OXE_PACKAGE_DESCRIPTION}")
# The dependencies are the packages of the libraries the binary and its printer module link (Qt 6
# Widgets, Gui with its X11 platform plugin, PrintSupport, the C++ run time), as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "MIT")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Editors")
set(CPACK_RPM_PACKAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${OXE_PACKAGE_DESCRIPTION}")
# The packager named as in the Debian package; no links of build ids beside the files, so that
# both packages install the same files.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${OXE_MAINTAINER}\n%define _build_id_links none")
# The folders the system's own packages hold are not claimed by this one.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
    /usr/share/icons/hicolor/scalable/apps /usr/share/metainfo /usr/share/man /usr/share/man/man1
    /usr/share/doc "/usr/${CMAKE_INSTALL_LIBDIR}")

set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/;/\\\\.git/;\\\\.swp$")
include(CPack)
