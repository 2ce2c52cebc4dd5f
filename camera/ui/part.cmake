# The user interface toolkit: the UI manager, the drawing primitives and common widgets, the display overlay
# controller and the start-up splash.
tavelo_camera_part(ui
  SOURCES
    ui/UiResources.cpp
    ui/Drawing.cpp
    ui/MDPControl.cpp
    ui/UI_Manager.cpp
    ui/CentredImageScreen.cpp
    ui/ImageButton.cpp
    ui/DialogBox.cpp
    ui/BusyIndicator.cpp
    ui/CornerButtons.cpp
    ui/ModeSelector.cpp
    ui/StartupSplash.cpp
  DEPS runtime resources
)

include(${CMAKE_CURRENT_LIST_DIR}/tests/tests.cmake OPTIONAL)
# The menus and the frozen picture of the capture screens, with their tests.
include(${CMAKE_CURRENT_LIST_DIR}/menus.cmake OPTIONAL)
