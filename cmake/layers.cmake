# The program's layers, each a library of its own that sees only itself and
# the layers below it.
#
# A layer's sources are compiled with one include root of their own, a
# folder of links to the source folders of that layer and of the layers
# below it, and with no other path into src/. An include that runs up a
# layer (units/ including "conversion/...") then finds no such file and the
# build fails.

set(GRID2ASC_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)

# Makes the include root NAME holding the source folders LAYERS.
function(grid2asc_include_root name)
  set(root ${GRID2ASC_INCLUDE_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(layer IN LISTS ARGN)
    if(NOT EXISTS ${root}/${layer})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

# grid2asc_layer(NAME SOURCES file... [BELOW layer...])
# The library grid2asc_NAME from src/NAME's SOURCES, linking the layers
# BELOW it (which must be listed in full: the layers below those too).
function(grid2asc_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;BELOW" ${ARGN})
  grid2asc_include_root(${name} ${name} ${LAYER_BELOW})
  list(TRANSFORM LAYER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/${name}/)
  add_library(grid2asc_${name} STATIC ${LAYER_SOURCES})
  target_include_directories(grid2asc_${name} PRIVATE ${GRID2ASC_INCLUDE_ROOTS}/${name})
  target_compile_options(grid2asc_${name} PRIVATE ${GRID2ASC_WARNINGS})
  foreach(below IN LISTS LAYER_BELOW)
    target_link_libraries(grid2asc_${name} PUBLIC grid2asc_${below})
  endforeach()
endfunction()
