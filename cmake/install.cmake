# Installation and packaging.
#
#   cmake --install <build> --prefix <dir>   the program and its manual page
#   cpack --config <build>/CPackConfig.cmake  a Debian package (a zip for a
#                                             Windows build) from the same rules
#
# POSIX: bin/grid2asc and bin/grid2asc-batch, their manual pages
# share/man/man1/grid2asc.1.gz and grid2asc-batch.1.gz (plain when gzip is
# missing), and the README, the user's guide, the file formats, the install
# page, the number-formatting page and the licence (as `copyright`, the name
# Debian gives it) under share/doc/grid2asc; the Python package grid2asc
# (python/grid2asc) with its dist-info, whose entry point registers the
# xarray backend, in lib/python3/dist-packages, where Debian's python3 finds
# it; and its readers' file again as share/grid2asc/ascii_grid.py, for
# scripts that put that folder on sys.path.
# Windows: grid2asc.exe and grid2asc-batch.exe with the files of
# cmake/windows_package.cmake (the manual for Windows users, grid2asc-batch's
# manual, README, guide, formats, install page, number formatting, licence
# and Python reader as Windows text files, and the sample grid), all side by
# side.

include(GNUInstallDirs)

# The manual pages, one per program: docs/<program>.1.
set(GRID2ASC_MANUAL_PAGES grid2asc grid2asc-batch)
# The documents for users, side by side in the installed documentation
# folder (the zip has them as Windows text files, windows_package.cmake).
set(GRID2ASC_DOC_FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/guide.md
    ${PROJECT_SOURCE_DIR}/docs/formats.md ${PROJECT_SOURCE_DIR}/INSTALL.md
    ${PROJECT_SOURCE_DIR}/docs/number_format.md)
set(GRID2ASC_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(GRID2ASC_PYTHON_PACKAGE ${PROJECT_SOURCE_DIR}/python/grid2asc)
set(GRID2ASC_PYTHON_READER ${GRID2ASC_PYTHON_PACKAGE}/ascii_grid.py)
set(GRID2ASC_INSTALL_PYTHONDIR lib/python3/dist-packages
    CACHE STRING "Where the Python package grid2asc is installed, below the prefix (Debian's python3 looks there)")
set(GRID2ASC_PACKAGE_MAINTAINER "grid2asc maintainers <maintainers@users.noreply.c-seed-a464be79.example>"
    CACHE STRING "Maintainer named in the packages")

if(NOT WIN32)
  install(TARGETS grid2asc grid2asc-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Manual pages are installed compressed; -n keeps the file name and time
  # out of the gzip header, so the same page always gives the same bytes.
  find_program(GRID2ASC_GZIP gzip)
  set(GRID2ASC_MANUALS)
  foreach(page IN LISTS GRID2ASC_MANUAL_PAGES)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page}.1)
    if(GRID2ASC_GZIP)
      set(manual ${PROJECT_BINARY_DIR}/docs/${page}.1.gz)
      add_custom_command(
        OUTPUT ${manual}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
        COMMAND ${GRID2ASC_GZIP} -9 -n -c ${source} > ${manual}
        DEPENDS ${source}
        COMMENT "Compressing the manual page ${page}(1)"
        VERBATIM)
    else()
      set(manual ${source})
    endif()
    list(APPEND GRID2ASC_MANUALS ${manual})
  endforeach()
  add_custom_target(grid2asc_manual ALL DEPENDS ${GRID2ASC_MANUALS})
  install(FILES ${GRID2ASC_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${GRID2ASC_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${GRID2ASC_PYTHON_READER} DESTINATION ${CMAKE_INSTALL_DATADIR}/grid2asc)
  include(${PROJECT_SOURCE_DIR}/cmake/python_package.cmake)

  # The licence as Debian's copyright file, in the machine-readable form:
  # the copyright line and the licence text are taken from LICENSE, so the
  # two always say the same.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GRID2ASC_LICENSE})
  file(READ ${GRID2ASC_LICENSE} grid2asc_license_text)
  if(NOT grid2asc_license_text MATCHES "Copyright \\(c\\) ([^\n]+)\n")
    message(FATAL_ERROR "LICENSE holds no line 'Copyright (c) YEAR HOLDER'")
  endif()
  set(grid2asc_copyright_line "${CMAKE_MATCH_1}")
  string(FIND "${grid2asc_license_text}" "Permission is hereby granted" grid2asc_license_start)
  if(grid2asc_license_start LESS 0)
    message(FATAL_ERROR "LICENSE holds no MIT licence text")
  endif()
  string(SUBSTRING "${grid2asc_license_text}" ${grid2asc_license_start} -1 grid2asc_license_body)
  string(STRIP "${grid2asc_license_body}" grid2asc_license_body)
  # A licence paragraph: every line indented by one blank, an empty line as " .".
  string(REPLACE "\n\n" "\n.\n" grid2asc_license_body "${grid2asc_license_body}")
  string(REPLACE "\n" "\n " grid2asc_license_body "${grid2asc_license_body}")
  set(GRID2ASC_DEBIAN_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
  file(WRITE ${GRID2ASC_DEBIAN_COPYRIGHT}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: grid2asc\n"
    "\n"
    "Files: *\n"
    "Copyright: ${grid2asc_copyright_line}\n"
    "License: Expat\n"
    " ${grid2asc_license_body}\n")
  install(FILES ${GRID2ASC_DEBIAN_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  # A zip to unpack anywhere: no directory layout of its own.
  install(TARGETS grid2asc grid2asc-batch RUNTIME DESTINATION .)
  include(${PROJECT_SOURCE_DIR}/cmake/windows_package.cmake)
endif()

# Packages.
set(CPACK_PACKAGE_NAME grid2asc)
set(CPACK_PACKAGE_VENDOR "grid2asc maintainers")
set(CPACK_PACKAGE_CONTACT "${GRID2ASC_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a binary grid file into an ASCII grid file")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "grid2asc reads a binary grid file of fixed 1848-byte records (a header\n"
  "record, then one record of float32 values per row) and writes the ASCII\n"
  "grid file: CR LF text lines, two for the header and then the values of\n"
  "each row, six to a line in fixed 12-character fields. The conversion is\n"
  "exact: every byte of the output, the console dialogue, the error reports\n"
  "and the exit status are fixed, so the files it writes can be compared\n"
  "byte for byte with files converted before.\n"
  "grid2asc-batch converts many files with the same conversion, each output\n"
  "byte for byte grid2asc's, several at once, with its progress shown.")
set(CPACK_RESOURCE_FILE_LICENSE ${GRID2ASC_LICENSE})
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRID2ASC_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Only the Python package needs them: numpy its readers, xarray its
  # backend, matplotlib its pictures.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-numpy, python3-xarray, python3-matplotlib")
  # The dependencies come from the built program itself when dpkg-shlibdeps
  # (and file, which CPack uses to find the programs to examine) are there;
  # otherwise they are those of a build on Debian 12.
  find_program(GRID2ASC_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(GRID2ASC_FILE file)
  if(GRID2ASC_DPKG_SHLIBDEPS AND GRID2ASC_FILE AND NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)")
  endif()
else()
  set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
