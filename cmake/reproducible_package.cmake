# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS, set
# in cmake/reproducible.cmake), before it copies them out and writes their
# checksums: writes each again with cmake/reproducible_package.py, which
# gives its entries the commit's time, no owner and the order of their names.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CPACK_ORVO_PYTHON}" "${CPACK_ORVO_SOURCE_DIR}/cmake/reproducible_package.py"
            --source "${CPACK_ORVO_SOURCE_DIR}" "${package}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${package} again with fixed times and owners")
  endif()
endforeach()
