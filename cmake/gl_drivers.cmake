# The OpenGL implementations the real-OpenGL tests run on. Mesa picks one
# from the environment when a program starts, natively and under Wine:
#   llvmpipe  Mesa's usual software rasterizer;
#   softpipe  its reference rasterizer: slow, and rounds its own way;
#   zink      OpenGL over Vulkan on lavapipe (package mesa-vulkan-drivers),
#             which presents a swapped frame from a thread of its own. Mesa
#             wants XDG_RUNTIME_DIR to be a folder of mode 0700 for it.
# A picture that holds on all three leans on no one rasterizer's rounding.
#
#   orvo_gl_driver_environment(DRIVER VAR)
#     sets VAR to the environment list (for CTest's ENVIRONMENT property)
#     that selects DRIVER, with ORVO_TEST_DRIVER=DRIVER, which the tests
#     compare with GL_RENDERER so that a fallback to another driver fails.
include_guard(DIRECTORY)

set(ORVO_GL_DRIVERS llvmpipe softpipe zink)

function(orvo_gl_driver_environment driver out)
  if(driver STREQUAL "llvmpipe" OR driver STREQUAL "softpipe")
    set(environment GALLIUM_DRIVER=${driver})
  elseif(driver STREQUAL "zink")
    # Not GALLIUM_DRIVER=zink: with software rendering asked for, Mesa then
    # names zink but loads its plain software driver, which shows nothing.
    set(runtime_dir ${CMAKE_BINARY_DIR}/zink-runtime)
    file(MAKE_DIRECTORY ${runtime_dir})
    file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(environment MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1
                    XDG_RUNTIME_DIR=${runtime_dir})
  else()
    message(FATAL_ERROR "orvo_gl_driver_environment: no such driver '${driver}'")
  endif()
  list(APPEND environment ORVO_TEST_DRIVER=${driver})
  set(${out} "${environment}" PARENT_SCOPE)
endfunction()

# The drivers each build's real-OpenGL tests run on. The sanitizer and SOIL
# builds test what they change, on llvmpipe alone; under Wine zink is not
# there (no 32-bit Vulkan driver is installed).
if(ORVO_WINDOWS)
  set(ORVO_GL_TEST_DRIVERS llvmpipe softpipe)
elseif(ORVO_SANITIZE OR ORVO_SYSTEM_SOIL)
  set(ORVO_GL_TEST_DRIVERS llvmpipe)
else()
  set(ORVO_GL_TEST_DRIVERS ${ORVO_GL_DRIVERS})
endif()

# gtest_discover_tests hands its PROPERTIES on value by value, so an
# environment of more than one variable does not pass through it whole.
#   orvo_set_discovered_environment(LIST_VAR ENVIRONMENT...)
# gives the tests it found, named in its TEST_LIST variable LIST_VAR, that
# environment instead, from a script CTest reads after the discovered tests.
function(orvo_set_discovered_environment list_var)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_environment.cmake)
  file(WRITE ${script}
       "if(${list_var})\n"
       "  set_tests_properties(\${${list_var}} PROPERTIES ENVIRONMENT [==[${ARGN}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
