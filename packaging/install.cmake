# The files installed beside the program: the desktop entry, the icon, the AppStream metainfo
# with this version's release, the man page (compressed), and the documentation a package
# carries: the copyright file (machine-readable, from LICENSE) and a change log of the version.
# The version, its date, the homepage and the maintainer are set at the top of CMakeLists.txt.

find_program(OXE_GZIP gzip)
if(NOT OXE_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the man page and the change log")
endif()

set(OXE_GENERATED "${CMAKE_CURRENT_BINARY_DIR}/packaging")

# The release date as RFC 2822 wants it ("Tue, 22 Dec 2026 00:00:00 +0000"), from YYYY-MM-DD.
function(oxe_rfc2822_date iso out)
  if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "OXE_RELEASE_DATE is not YYYY-MM-DD: ${iso}")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  # Days since 1970-01-01 (a Thursday), counting years from March so that leap days come last.
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR mp "${m} + 9")
  else()
    math(EXPR mp "${m} - 3")
  endif()
  math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${mp} + 2) / 5 + ${d} - 1 - 719468")
  math(EXPR weekday "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} wname)
  math(EXPR mi "${m} - 1")
  list(GET months ${mi} mname)
  set(${out} "${wname}, ${CMAKE_MATCH_3} ${mname} ${CMAKE_MATCH_1} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
oxe_rfc2822_date("${OXE_RELEASE_DATE}" OXE_RELEASE_DATE_RFC2822)

# A copy compressed as Debian wants it: the most compression and no name or time stamp inside.
function(oxe_gzip file)
  execute_process(COMMAND "${OXE_GZIP}" -9nkf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

# The screenshot's size for the metainfo, from its PNG header (width and height at byte 16).
file(READ packaging/screenshots/oxe-main.png OXE_PNG_SIZE OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${OXE_PNG_SIZE}" 0 8 OXE_SCREENSHOT_WIDTH)
string(SUBSTRING "${OXE_PNG_SIZE}" 8 8 OXE_SCREENSHOT_HEIGHT)
math(EXPR OXE_SCREENSHOT_WIDTH "0x${OXE_SCREENSHOT_WIDTH}")
math(EXPR OXE_SCREENSHOT_HEIGHT "0x${OXE_SCREENSHOT_HEIGHT}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/screenshots/oxe-main.png)

configure_file(packaging/org.oxe_editor.oxe.metainfo.xml.in "${OXE_GENERATED}/org.oxe_editor.oxe.metainfo.xml" @ONLY)
configure_file(packaging/oxe.1.in "${OXE_GENERATED}/oxe.1" @ONLY)
oxe_gzip("${OXE_GENERATED}/oxe.1")
configure_file(packaging/changelog.in "${OXE_GENERATED}/changelog" @ONLY)
oxe_gzip("${OXE_GENERATED}/changelog")

# The copyright file in the machine-readable format: LICENSE's copyright line, and its text after
# that line, each line indented by one space and an empty one written " .".
file(READ LICENSE OXE_LICENSE)
if(NOT OXE_LICENSE MATCHES "Copyright \\(c\\) ([^\n]*)\n")
  message(FATAL_ERROR "LICENSE holds no copyright line")
endif()
set(OXE_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n" "" OXE_LICENSE_TEXT "${OXE_LICENSE}")
string(STRIP "${OXE_LICENSE_TEXT}" OXE_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" OXE_LICENSE_TEXT "${OXE_LICENSE_TEXT}")
string(REPLACE "\n" "\n " OXE_LICENSE_TEXT "${OXE_LICENSE_TEXT}")
configure_file(packaging/copyright.in "${OXE_GENERATED}/copyright" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

install(FILES packaging/oxe.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/oxe.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES "${OXE_GENERATED}/org.oxe_editor.oxe.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${OXE_GENERATED}/oxe.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${OXE_GENERATED}/copyright" "${OXE_GENERATED}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
