# Strips a shipped binary after it is linked and keeps its debug information
# beside it as <file>.debug, tied to it by a debug link (and the build id
# natively), so that gdb finds the symbols of a crash report again.
#
# The stripped file is the one every test runs and every package holds.
# Builds meant for debugging (Debug, the sanitizers) keep their symbols in
# place, and so does anything built without debug information.
function(orvo_strip_keeping_debug_file target)
  if(ORVO_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "RelWithDebInfo|Release|MinSizeRel")
    return()
  endif()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ORVO_UNDATED} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${ORVO_UNDATED} ${CMAKE_STRIP} --strip-all ${file}
    COMMAND ${ORVO_UNDATED} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
