# stb_image, which the plug-in's image adapter compiles in: a header of the
# build machine's (its folder holds nothing else, so the cross build can take
# it too). The adapter's checks before decoding (src/orvo_ogl/image/
# soil_over_stb.cpp) answer the faults of one version of the decoder, so the
# build stops on any other version rather than ship checks that may no longer
# fit it. Sets STB_IMAGE_DIR; adds no target.
#
# Also a script, for the check's own tests:
#   cmake -DSTB_IMAGE_HEADER=FILE -P cmake/stb_image.cmake
# fails with the same message as the configure step would for FILE.

# The version the adapter's checks were written and tested against.
set(ORVO_STB_IMAGE_VERSION 2.27)

# Stops configuring unless `header` is stb_image of ORVO_STB_IMAGE_VERSION.
# The header's first line names its version ("stb_image - v2.27 - ...");
# its STBI_VERSION macro stays 1 across releases and says nothing.
function(orvo_require_stb_image_version header)
  file(STRINGS "${header}" version_line LIMIT_COUNT 1 LIMIT_INPUT 4096
       REGEX "stb_image - v[0-9]+\\.[0-9]+")
  set(found "")
  if(version_line MATCHES "stb_image - v([0-9]+\\.[0-9]+)")
    set(found "${CMAKE_MATCH_1}")
  endif()
  if(found STREQUAL ORVO_STB_IMAGE_VERSION)
    return()
  endif()
  if(found STREQUAL "")
    set(found "of no version this build can read (no line \"stb_image - vX.Y\")")
  else()
    set(found "version ${found}")
  endif()
  message(FATAL_ERROR
    "${header} is stb_image ${found}, but the image adapter's checks before decoding "
    "(src/orvo_ogl/image/soil_over_stb.cpp) were written for stb_image "
    "${ORVO_STB_IMAGE_VERSION}. Install stb_image ${ORVO_STB_IMAGE_VERSION} (Debian 12's "
    "libstb-dev), or review those checks against the new decoder and its tests in "
    "tests/image before changing ORVO_STB_IMAGE_VERSION in cmake/stb_image.cmake.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  orvo_require_stb_image_version("${STB_IMAGE_HEADER}")
  return()
endif()

find_path(STB_IMAGE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)
orvo_require_stb_image_version("${STB_IMAGE_DIR}/stb_image.h")
