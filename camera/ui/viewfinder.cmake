# The viewfinder and its layers: the focus frame and indicator, the status icons, the capture progress.
include_guard(GLOBAL)
target_sources(camera_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FocusFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FocusIndicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Viewfinder.cpp)
