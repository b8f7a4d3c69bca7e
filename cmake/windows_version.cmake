# Version information for a Windows program: a version resource made from
# the project version and compiled into the program (windres, from
# mingw-w64, when cross-building), so that Properties, Details shows the
# program's name, description, version and copyright.
#
#   grid2asc_version_resource(<target> "<description>")

enable_language(RC)

function(grid2asc_version_resource target description)
  set(GRID2ASC_RESOURCE_NAME ${target})
  set(GRID2ASC_RESOURCE_FILE ${target}.exe)
  set(GRID2ASC_RESOURCE_DESCRIPTION "${description}")
  # The copyright line of LICENSE: the one place it is written.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyright REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
  if(NOT copyright)
    message(FATAL_ERROR "LICENSE holds no line 'Copyright (c) YEAR HOLDER'")
  endif()
  set(GRID2ASC_RESOURCE_COPYRIGHT "${copyright}")
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
