# The application manifest of a Windows program, compiled into it as its
# resource 1 of type 24 (RT_MANIFEST), the one the system reads when it
# starts the program: long paths, no compatibility shims, run as invoked.
#
#   grid2asc_manifest(<target>)

function(grid2asc_manifest target)
  set(GRID2ASC_MANIFEST_FILE ${target}.exe)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_manifest.xml.in ${manifest} @ONLY)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  file(WRITE ${resource} "1 24 \"${manifest}\"\n")
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${resource})
endfunction()
