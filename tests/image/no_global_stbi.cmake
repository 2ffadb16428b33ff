# Fails when an object file defines a global stbi_* symbol.
# cmake -DOBJECTS=<files, ;-separated> -DNM=<nm> -P no_global_stbi.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only ${OBJECTS}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECTS}")
endif()
string(REGEX MATCHALL "[^\n]* stbi[^\n]*" global_stbi "${symbols}")
if(global_stbi)
  message(FATAL_ERROR "stb_image is not internal; global symbols:\n${global_stbi}")
endif()
string(REGEX MATCHALL "[^\n]* SOIL_[^\n]*" entry_points "${symbols}")
list(LENGTH entry_points entry_point_count)
# The two the renderer decodes with, and SOIL_last_result for its reports.
if(NOT entry_point_count EQUAL 3)
  message(FATAL_ERROR "expected the three SOIL entry points, found:\n${entry_points}")
endif()
message(STATUS "global symbols:\n${symbols}")
