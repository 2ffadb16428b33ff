# Strips a shipped binary after it is linked and keeps its debug information
# beside it as <file>.debug, tied to it by a debug link (and the build id
# natively), so that gdb and scripts/crash_address.py find the symbols of a
# crash report again. The .debug files of the shipped binaries make the
# symbols package (cmake/symbols_package.cmake).
#
#   orvo_strip_keeping_debug_file(TARGET [KEEP_IN_PLACE] [NOT_SHIPPED])
#     KEEP_IN_PLACE  for a debug build: the file keeps its debug information
#                    and symbols, and gets a copy of them as <file>.debug
#                    with the link, like the stripped files
#     NOT_SHIPPED    a test's file: stripped the same way, but its .debug
#                    file stays out of the symbols package
#
# The stripped file is the one every test runs and every package holds.
# Builds meant for debugging (Debug, the sanitizers) keep their symbols in
# place, and so does anything built without debug information.

# A Release build compiles without debug information, which the .debug
# files are for. It changes no instruction: the stripped files are what they
# were without it.
if(NOT ORVO_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  add_compile_options(-g)
endif()

function(orvo_strip_keeping_debug_file target)
  cmake_parse_arguments(PARSE_ARGV 1 kept "KEEP_IN_PLACE;NOT_SHIPPED" "" "")
  if(ORVO_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "RelWithDebInfo|Release|MinSizeRel")
    return()
  endif()
  set(file $<TARGET_FILE:${target}>)
  if(kept_KEEP_IN_PLACE)
    set(strip)
  else()
    set(strip COMMAND ${ORVO_UNDATED} ${CMAKE_STRIP} --strip-all ${file})
  endif()
  # The link names the .debug file without a folder, so the debugger looks
  # beside the file and in its own debug folders.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ORVO_UNDATED} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    ${strip}
    COMMAND ${ORVO_UNDATED} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  if(NOT kept_NOT_SHIPPED)
    set_property(GLOBAL APPEND PROPERTY ORVO_SHIPPED_DEBUG_FILES ${file}.debug)
  endif()
endfunction()
