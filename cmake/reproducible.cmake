# Two builds of one commit give the same bytes, in any folder and on any
# day (tests/package/reproducible_build.py builds twice and compares):
#   - no path of the building machine: every C and C++ file of the project
#     compiles with the tree's folder written as "." (and a build folder
#     outside the tree as "build"), in the debug information and in what
#     __FILE__ and assert embed;
#   - no time of the link: a Windows file's header and export directory get
#     no time stamp (0);
#   - no time, owner or order of the packing: CPack's packages are written
#     again by cmake/reproducible_package.py, every entry dated at the
#     commit's time (SOURCE_DATE_EPOCH when it is set).
# Paths of the toolchain's own headers and libraries stay as they are: they
# are the same on every machine that builds with the same packages.

set(reproducible_languages "$<COMPILE_LANGUAGE:C,CXX>")
add_compile_options("$<${reproducible_languages}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" binary_dir_in_tree)
if(NOT binary_dir_in_tree)
  add_compile_options("$<${reproducible_languages}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
endif()

if(ORVO_WINDOWS)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
# objcopy and strip date the header of a Windows file they write at that
# moment, unless SOURCE_DATE_EPOCH gives the date: a command of the build
# that runs either on a built file puts this in front, for the 0 the link
# wrote.
set(ORVO_UNDATED ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)

# Read by CPack when it packs (include(CPack) in cmake/packaging.cmake
# writes every CPACK_ variable set by then into its configuration).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_package.cmake)
set(CPACK_ORVO_PYTHON ${Python3_EXECUTABLE})
set(CPACK_ORVO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
