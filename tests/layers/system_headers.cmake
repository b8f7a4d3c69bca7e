# cmake -DSOURCE_DIR=src -P system_headers.cmake
# Fails when a source outside src/platform/ includes a header of the system:
# any <name> with a dot or a slash in it, the compiler's own vector
# intrinsics (<*intrin.h>, <arm_neon.h>) apart. The C++ library's headers
# have neither.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^platform/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]*[./][^>]*>")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^<]*<([^>]*)>.*$" "\\1" header "${line}")
    if(header MATCHES "intrin\\.h$" OR header STREQUAL "arm_neon.h")
      continue()
    endif()
    string(APPEND found "  ${source}: <${header}>\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "system headers outside src/platform/:\n${found}")
endif()
