# Runtime services: diagnostics, mutexes and the thread base, the memory manager and its protector, the event
# manager, the key manager and the GPS controller.
tavelo_camera_part(runtime
  SOURCES
    runtime/Log.cpp
    runtime/Mutex.cpp
    runtime/MutexLock.cpp
    runtime/ThreadHelper.cpp
    runtime/MemoryManager.cpp
    runtime/MemoryProtector.cpp
)
# A new-expression of the library yields null when its pool is exhausted, as the library's code expects.
target_compile_options(camera_runtime PUBLIC -fcheck-new)

# The library's own operator new and delete, routed to the memory manager. Not part of camera_runtime: only the
# TaveloCamera module links this source (hidden there), so the pool serves that library alone.
# The module also carries its own copy of the C++ library, so that the library's out-of-line code (string growth,
# for example) allocates and frees through the same operators as the module's inline code:
#   target_sources(TaveloCamera PRIVATE ${TAVELO_CAMERA_OPERATOR_NEW_SOURCE})
#   target_link_options(TaveloCamera PRIVATE ${TAVELO_CAMERA_OPERATOR_NEW_LINK_OPTIONS})
set(TAVELO_CAMERA_OPERATOR_NEW_SOURCE ${CMAKE_CURRENT_LIST_DIR}/OperatorNew.cpp)
set(TAVELO_CAMERA_OPERATOR_NEW_LINK_OPTIONS -static-libstdc++ -Wl,--exclude-libs,libstdc++.a)

# Tests: diagnostics, mutex, thread base, memory manager and protector, and a probe library that links the
# operators as the module does.
add_library(camera_runtime_pool_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/tests/probe/PoolProbe.cpp
  ${TAVELO_CAMERA_OPERATOR_NEW_SOURCE})
target_link_libraries(camera_runtime_pool_probe PRIVATE camera_runtime)
target_link_options(camera_runtime_pool_probe PRIVATE ${TAVELO_CAMERA_OPERATOR_NEW_LINK_OPTIONS})
set_target_properties(camera_runtime_pool_probe PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/probe)

tavelo_add_gtest(camera_runtime_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/LogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MutexTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ThreadHelperTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MemoryManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MemoryProtectorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/OperatorNewTest.cpp
  LIBS camera_runtime platform_internal ${CMAKE_DL_LIBS}
  THREADED)
if(TARGET camera_runtime_tests)
  target_compile_definitions(camera_runtime_tests PRIVATE POOL_PROBE="$<TARGET_FILE:camera_runtime_pool_probe>")
  add_dependencies(camera_runtime_tests camera_runtime_pool_probe)
endif()
