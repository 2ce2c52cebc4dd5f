# Helpers shared by every folder's build file.

# tavelo_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib... [THREADED] [LABELS l...])
# One GoogleTest program, registered test by test. THREADED marks the tests that also run under
# ThreadSanitizer. Which programs a build makes:
#   - the ThreadSanitizer build (TAVELO_THREADED_ONLY): only the THREADED ones;
#   - a build with TAVELO_UNIT_TESTS off: only those labelled no-sanitizer (the sanitizer build runs the rest);
#   - otherwise all of them.
# The others still exist as targets left out of the build, so build files may go on setting their properties.
function(tavelo_add_gtest name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(skip_test FALSE)
  if(TAVELO_THREADED_ONLY AND NOT T_THREADED)
    set(skip_test TRUE)
  endif()
  if(NOT TAVELO_UNIT_TESTS AND NOT "no-sanitizer" IN_LIST T_LABELS)
    set(skip_test TRUE)
  endif()
  if(skip_test)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavelo_test_main GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  if(skip_test)
    return()
  endif()
  # One label a test (the discovery step cannot carry a list): no-sanitizer, threaded, or the first label given.
  if("no-sanitizer" IN_LIST T_LABELS)
    set(label no-sanitizer)
  elseif(T_THREADED)
    set(label threaded)
  elseif(T_LABELS)
    list(GET T_LABELS 0 label)
  else()
    set(label unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "TAVELO_IMAGE_ROOT=${TAVELO_IMAGE_DIR}")
endfunction()

# tavelo_add_module(NAME FOLDER app|windows SOURCES ... LIBS ...)
# A shared library that the device loads by name with LoadLibraryW: libNAME.so in the image folder given.
function(tavelo_add_module name)
  cmake_parse_arguments(M "" "FOLDER" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  if(M_FOLDER STREQUAL "app")
    set(dir "${TAVELO_APP_DIR}")
  else()
    set(dir "${TAVELO_WINDOWS_DIR}")
  endif()
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${dir}" CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON BUILD_RPATH "${TAVELO_LIB_DIR}")
endfunction()

# tavelo_check_no_device_headers(TARGET)
# Tests that the target cannot include the device's own headers (platform_device_api): the system's code sees the
# phone's API only. Each header is compiled once with the target's include folders (which must fail) and once
# with the device API's folders added (which must succeed, so the first failure is the missing header and not
# the probe).
set(TAVELO_DEVICE_HEADERS platform/device.h platform/journal.h platform/planes.h platform/screen.h platform/clock.h
  platform/devicedrivers.h platform/surface.h platform/programmemory.h)
function(tavelo_check_no_device_headers target)
  set(probe ${PROJECT_SOURCE_DIR}/cmake/checks/DeviceHeaderProbe.cpp)
  set(target_includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(device_includes "$<TARGET_PROPERTY:platform_device_api,INTERFACE_INCLUDE_DIRECTORIES>")
  foreach(header ${TAVELO_DEVICE_HEADERS})
    string(MAKE_C_IDENTIFIER "${header}" name)
    add_test(NAME boundary_${target}_${name}
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only "-DPROBE_HEADER=\"${header}\""
        "-I$<JOIN:${target_includes},;-I>" ${probe}
      COMMAND_EXPAND_LISTS)
    set_tests_properties(boundary_${target}_${name} PROPERTIES WILL_FAIL TRUE LABELS no-sanitizer)
    add_test(NAME boundary_${target}_${name}_control
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only "-DPROBE_HEADER=\"${header}\""
        "-I$<JOIN:${target_includes},;-I>" "-I$<JOIN:${device_includes},;-I>" ${probe}
      COMMAND_EXPAND_LISTS)
    set_tests_properties(boundary_${target}_${name}_control PROPERTIES LABELS no-sanitizer)
  endforeach()
endfunction()
