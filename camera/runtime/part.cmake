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
set(TAVELO_CAMERA_OPERATOR_NEW_SOURCE ${CMAKE_CURRENT_LIST_DIR}/OperatorNew.cpp)
