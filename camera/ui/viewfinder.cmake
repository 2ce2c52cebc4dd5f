# The viewfinder's layers: the focus frame with its brackets.
include_guard(GLOBAL)
target_sources(camera_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FocusIndicator.cpp)
