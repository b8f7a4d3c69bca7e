# What the Windows zip holds beside the programs, all side by side:
#
#   grid2asc.txt        the manual for Windows users (docs/grid2asc-windows.txt)
#   grid2asc-batch.txt  the manual page docs/grid2asc-batch.1 as plain text
#   README.txt          README.md
#   guide.txt           docs/guide.md
#   formats.txt         docs/formats.md
#   INSTALL.txt         INSTALL.md
#   number_format.txt   docs/number_format.md
#   LICENSE.txt         LICENSE
#   ascii_grid.py       python/grid2asc/ascii_grid.py (the readers, a file of their own)
#   KOLBANDE.94         the sample grid, written by gridgen from
#                       sample/KOLBANDE.grid
#
# Every text file gets CR LF line ends and ASCII only (windows_text.cmake;
# groff renders the manual page in ASCII, render_manual.cmake with CR LF).
# When the build is cross-built, the sample is written by a gridgen built
# for the build machine (host_gridgen/); otherwise by the build's own.
# Included by install.cmake for a Windows build.

set(GRID2ASC_WINDOWS_DIR ${PROJECT_BINARY_DIR}/windows)
file(MAKE_DIRECTORY ${GRID2ASC_WINDOWS_DIR})
set(GRID2ASC_WINDOWS_TEXT_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)

# source -> name in the zip
set(GRID2ASC_WINDOWS_TEXTS
  "docs/grid2asc-windows.txt=grid2asc.txt"
  "README.md=README.txt"
  "docs/guide.md=guide.txt"
  "docs/formats.md=formats.txt"
  "INSTALL.md=INSTALL.txt"
  "docs/number_format.md=number_format.txt"
  "LICENSE=LICENSE.txt"
  "python/grid2asc/ascii_grid.py=ascii_grid.py")

set(GRID2ASC_WINDOWS_FILES)
foreach(pair IN LISTS GRID2ASC_WINDOWS_TEXTS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(source ${PROJECT_SOURCE_DIR}/${source})
  set(output ${GRID2ASC_WINDOWS_DIR}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} -DVERSION=${PROJECT_VERSION}
            -P ${GRID2ASC_WINDOWS_TEXT_SCRIPT}
    DEPENDS ${source} ${GRID2ASC_WINDOWS_TEXT_SCRIPT}
    COMMENT "Windows text: ${name}"
    VERBATIM)
  list(APPEND GRID2ASC_WINDOWS_FILES ${output})
endforeach()

# grid2asc-batch's manual page, rendered on the build machine.
find_program(GRID2ASC_GROFF groff)
if(GRID2ASC_GROFF)
  set(source ${PROJECT_SOURCE_DIR}/docs/grid2asc-batch.1)
  set(output ${GRID2ASC_WINDOWS_DIR}/grid2asc-batch.txt)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${GRID2ASC_GROFF} -DSOURCE=${source} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
    COMMENT "Rendering the manual page as text: grid2asc-batch.txt"
    VERBATIM)
  list(APPEND GRID2ASC_WINDOWS_FILES ${output})
else()
  message(WARNING "groff not found (Debian package groff-base): "
                  "the Windows package goes out without grid2asc-batch's manual")
endif()

# The sample grid.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(GRID2ASC_HOST_GRIDGEN ${PROJECT_BINARY_DIR}/host_gridgen/gridgen/gridgen)
  ExternalProject_Add(host_gridgen
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host_gridgen
    BINARY_DIR ${PROJECT_BINARY_DIR}/host_gridgen
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DGRID2ASC_GRIDGEN_SOURCE=${PROJECT_SOURCE_DIR}/tools/gridgen
    BUILD_BYPRODUCTS ${GRID2ASC_HOST_GRIDGEN}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(GRID2ASC_SAMPLE_GENERATOR ${GRID2ASC_HOST_GRIDGEN})
  set(GRID2ASC_SAMPLE_GENERATOR_TARGET host_gridgen)
else()
  set(GRID2ASC_SAMPLE_GENERATOR $<TARGET_FILE:gridgen>)
  set(GRID2ASC_SAMPLE_GENERATOR_TARGET gridgen)
endif()
set(GRID2ASC_WINDOWS_SAMPLE ${GRID2ASC_WINDOWS_DIR}/KOLBANDE.94)
add_custom_command(
  OUTPUT ${GRID2ASC_WINDOWS_SAMPLE}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${GRID2ASC_WINDOWS_SAMPLE}
  COMMAND ${GRID2ASC_SAMPLE_GENERATOR} --out ${GRID2ASC_WINDOWS_SAMPLE}
          --description ${PROJECT_SOURCE_DIR}/sample/KOLBANDE.grid
  DEPENDS ${GRID2ASC_SAMPLE_GENERATOR_TARGET} ${PROJECT_SOURCE_DIR}/sample/KOLBANDE.grid
  COMMENT "Windows zip: the sample grid KOLBANDE.94"
  VERBATIM)
list(APPEND GRID2ASC_WINDOWS_FILES ${GRID2ASC_WINDOWS_SAMPLE})

add_custom_target(grid2asc_windows_files ALL DEPENDS ${GRID2ASC_WINDOWS_FILES})
install(FILES ${GRID2ASC_WINDOWS_FILES} DESTINATION .)
