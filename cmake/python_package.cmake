# The Python package grid2asc installed as Debian installs one: its modules
# in GRID2ASC_INSTALL_PYTHONDIR/grid2asc and, beside them, the dist-info that
# Python's importlib.metadata reads, with the entry point of the xarray
# backend. The version and the entry point are read from the package's own
# files (python/grid2asc/__init__.py, python/pyproject.toml), so that pip's
# install and this one say the same. Included by install.cmake.

set(grid2asc_pyproject ${PROJECT_SOURCE_DIR}/python/pyproject.toml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${grid2asc_pyproject} ${GRID2ASC_PYTHON_PACKAGE}/__init__.py)

file(STRINGS ${GRID2ASC_PYTHON_PACKAGE}/__init__.py grid2asc_python_version REGEX "^__version__ = ")
string(REGEX REPLACE "^__version__ = \"([^\"]*)\".*" "\\1" grid2asc_python_version "${grid2asc_python_version}")
if(NOT grid2asc_python_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "python/grid2asc/__init__.py gives the version '${grid2asc_python_version}', "
                      "the project is ${PROJECT_VERSION}: make them agree")
endif()

file(READ ${grid2asc_pyproject} grid2asc_pyproject_text)
if(NOT grid2asc_pyproject_text MATCHES "\\[project\\.entry-points\\.\"xarray\\.backends\"\\]\ngrid2asc = \"([^\"]+)\"")
  message(FATAL_ERROR "${grid2asc_pyproject} registers no xarray backend grid2asc")
endif()
set(grid2asc_xarray_entry_point "${CMAKE_MATCH_1}")

file(GLOB grid2asc_python_modules CONFIGURE_DEPENDS ${GRID2ASC_PYTHON_PACKAGE}/*.py)
install(FILES ${grid2asc_python_modules} DESTINATION ${GRID2ASC_INSTALL_PYTHONDIR}/grid2asc)

set(grid2asc_dist_info ${PROJECT_BINARY_DIR}/python/grid2asc-${PROJECT_VERSION}.dist-info)
file(WRITE ${grid2asc_dist_info}/METADATA
  "Metadata-Version: 2.1\n"
  "Name: grid2asc\n"
  "Version: ${PROJECT_VERSION}\n"
  "Summary: Readers of grid2asc's binary and ASCII grid files, an xarray backend, pictures and a migration report page\n"
  "License: MIT\n"
  "Requires-Dist: numpy\n"
  "Provides-Extra: xarray\n"
  "Requires-Dist: xarray; extra == \"xarray\"\n"
  "Provides-Extra: pictures\n"
  "Requires-Dist: matplotlib; extra == \"pictures\"\n")
file(WRITE ${grid2asc_dist_info}/entry_points.txt
  "[xarray.backends]\n"
  "grid2asc = ${grid2asc_xarray_entry_point}\n")
file(WRITE ${grid2asc_dist_info}/top_level.txt "grid2asc\n")
install(DIRECTORY ${grid2asc_dist_info} DESTINATION ${GRID2ASC_INSTALL_PYTHONDIR})
