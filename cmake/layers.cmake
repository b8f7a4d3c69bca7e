# The program's layers, each a library of its own that sees only itself and
# the layers below it.
#
# A layer's sources are compiled with one include root of their own, a
# folder of links to the source folders of that layer and of the layers
# below it, and with no other path into src/. An include that runs up a
# layer (units/ including "conversion/...") then finds no such file and the
# build fails.

set(GRID2ASC_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)

# Makes the include root NAME holding the source folders LAYERS. A layer may
# be a folder within another's ("batch/run", a floor of the batch): its
# link is made inside a folder of the root, unless the root already holds
# the whole folder above it.
function(grid2asc_include_root name)
  set(root ${GRID2ASC_INCLUDE_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(layer IN LISTS ARGN)
    if(NOT EXISTS ${root}/${layer})
      get_filename_component(parent ${root}/${layer} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC COPY_ON_ERROR)
    endif()
  endforeach()
endfunction()

# The library of the layer in src/FOLDER: grid2asc_FOLDER, its slashes
# made underscores (batch/run gives grid2asc_batch_run).
function(grid2asc_layer_target folder out)
  string(REPLACE "/" "_" target ${folder})
  set(${out} grid2asc_${target} PARENT_SCOPE)
endfunction()

# grid2asc_layer(FOLDER SOURCES file... [BELOW folder...])
# The library of the layer in src/FOLDER from its SOURCES, linking the
# layers BELOW it (which must be listed in full: the layers below those too).
function(grid2asc_layer name)
  cmake_parse_arguments(LAYER "" "" "SOURCES;BELOW" ${ARGN})
  grid2asc_layer_target(${name} target)
  string(REPLACE "/" "_" root_name ${name})
  grid2asc_include_root(${root_name} ${name} ${LAYER_BELOW})
  list(TRANSFORM LAYER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/${name}/)
  add_library(${target} STATIC ${LAYER_SOURCES})
  target_include_directories(${target} PRIVATE ${GRID2ASC_INCLUDE_ROOTS}/${root_name})
  target_compile_options(${target} PRIVATE ${GRID2ASC_WARNINGS})
  foreach(below IN LISTS LAYER_BELOW)
    grid2asc_layer_target(${below} below_target)
    target_link_libraries(${target} PUBLIC ${below_target})
  endforeach()
endfunction()
