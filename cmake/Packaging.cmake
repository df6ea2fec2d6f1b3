# Installation and the Debian package.
#
#   cmake --install build/release --prefix /usr/local    # qelt, its manual page, the demo
#   cpack --config build/release/CPackConfig.cmake -B out # out/qelt_<version>_<arch>.deb
include(GNUInstallDirs)

install(TARGETS qelt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page is written by hand in docs/qelt.1 and installed gzip-compressed, as
# Debian keeps them.
find_program(QELT_GZIP gzip REQUIRED)
set(QELT_MAN_PAGE ${PROJECT_BINARY_DIR}/qelt.1.gz)
add_custom_command(OUTPUT ${QELT_MAN_PAGE}
  COMMAND ${QELT_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/qelt.1 > ${QELT_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/qelt.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(qelt_man_page ALL DEPENDS ${QELT_MAN_PAGE})
install(FILES ${QELT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README with its pictures, which it links as docs/*.png.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES ${PROJECT_SOURCE_DIR}/docs/main-screen.png ${PROJECT_SOURCE_DIR}/docs/basic-lister.png
  ${PROJECT_SOURCE_DIR}/docs/screen-viewer.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/DEMO.SNA ${PROJECT_SOURCE_DIR}/examples/DEMO.Z80 ${PROJECT_SOURCE_DIR}/examples/DEMO.dsc
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelt)
set(CPACK_PACKAGE_VENDOR "qelt developers")
set(CPACK_PACKAGE_CONTACT "qelt developers <qelt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "examiner for 48K ZX Spectrum memory snapshots")
set(CPACK_PACKAGE_DESCRIPTION
  "qelt loads a .SNA or .Z80 snapshot of a 48K ZX Spectrum and shows its memory in a\n\
full-screen 80x25 text interface: Z80 disassembly with ROM routine names and your own\n\
labels, hex and character dumps, the BASIC program and its variables, the system\n\
variables and memory map, and the screen and UDGs as pictures. It searches, pokes and\n\
saves, and writes a complete disassembly report; from the command line it writes the\n\
report, prints listings and saves the pictures as PNG files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what the program is linked with, as dpkg-shlibdeps finds it (the C library;
# libstdc++ too in a sanitizer build), and the libraries it opens only when it unpacks gzip
# or zip data (zlib: a console font, a packed snapshot), draws a picture (libpng), imports a
# snapshot (libspectrum, and libbz2 for a bzip2 file) or runs a machine (libz80ex), which
# dpkg-shlibdeps cannot see, by name with the versions their shlibs files ask for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "zlib1g (>= 1:1.2.3.3.dfsg-1), libpng16-16 (>= 1.6.2-1), libspectrum8 (>= 1.5.0), libbz2-1.0, libz80ex1")
# The font that draws text on pictures; the program works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-setup-linux)
include(CPack)
