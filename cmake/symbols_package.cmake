# Run by CPack once it has made the package (CPACK_POST_BUILD_SCRIPTS, set
# in cmake/packaging.cmake): makes the symbols package of the same release
# beside it, <package>-symbols.zip on Windows and <package>-symbols.tar.gz
# natively, with its .sha256 in the format `sha256sum -c` reads. It unpacks
# into one folder of its name, holding the .debug file of every shipped
# binary (the list the build wrote), crash_address.py and README.md.
#
# The archive is written again as the packages are
# (cmake/reproducible_package.py): entries in the order of their names,
# dated at the commit's time, no owners, and a gzip header without name or
# time, so that two builds of one commit give the same bytes.

if(NOT CPACK_PACKAGE_FILES)
  message(FATAL_ERROR "symbols package: CPack made no package to put it beside")
endif()
# The packages are still in CPack's own folder here; they go to
# CPACK_PACKAGE_DIRECTORY (cpack -B) once this has run.
set(out ${CPACK_PACKAGE_DIRECTORY})

set(name ${CPACK_PACKAGE_FILE_NAME}-symbols)
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(archive ${name}.zip)
  set(format zip)
else()
  set(archive ${name}.tar.gz)
  set(format gnutar)
endif()

file(STRINGS ${CPACK_ORVO_SYMBOLS_LIST} debug_files)
if(NOT debug_files)
  message(FATAL_ERROR "symbols package: ${CPACK_ORVO_SYMBOLS_LIST} lists no .debug file "
                      "(a build without debug information, or a sanitized one)")
endif()

set(staging ${CPACK_TOPLEVEL_DIRECTORY}/symbols)
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${staging}/${name})
foreach(debug_file ${debug_files} ${CPACK_ORVO_SYMBOLS_SCRIPT})
  if(NOT EXISTS ${debug_file})
    message(FATAL_ERROR "symbols package: ${debug_file} is missing")
  endif()
  file(COPY ${debug_file} DESTINATION ${staging}/${name})
endforeach()
set(PACKAGE ${CPACK_PACKAGE_FILE_NAME})
configure_file(${CPACK_ORVO_SYMBOLS_README} ${staging}/${name}/README.md @ONLY)

file(GLOB_RECURSE entries RELATIVE ${staging} ${staging}/${name}/*)
list(SORT entries)
file(REMOVE ${out}/${archive})
# The tar is gzipped apart, with -n: cmake -E tar's own compression would
# write the time into the gzip header.
if(format STREQUAL "zip")
  set(made ${out}/${archive})
else()
  set(made ${staging}/${name}.tar)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${made} --format=${format}
          "--mtime=2000-01-01 00:00:00 UTC" ${entries}
  WORKING_DIRECTORY ${staging}
  RESULT_VARIABLE failed)
if(NOT failed AND NOT format STREQUAL "zip")
  execute_process(COMMAND gzip -n -9 ${made} RESULT_VARIABLE failed)
  file(RENAME ${made}.gz ${out}/${archive})
endif()
if(NOT failed)
  execute_process(
    COMMAND "${CPACK_ORVO_PYTHON}" "${CPACK_ORVO_SOURCE_DIR}/cmake/reproducible_package.py"
            --source "${CPACK_ORVO_SOURCE_DIR}" "${out}/${archive}"
    RESULT_VARIABLE failed)
endif()
if(failed)
  message(FATAL_ERROR "symbols package: ${archive} could not be made")
endif()

file(SHA256 ${out}/${archive} sum)
file(WRITE ${out}/${archive}.sha256 "${sum}  ${archive}\n")
message(STATUS "symbols package: ${out}/${archive} generated.")
