# The application object, its boot helpers, the library's exports and the first screen.
tavelo_camera_part(app
  SOURCES
    app/AppHandler.cpp
    app/BootHelpers.cpp
  DEPS runtime states settings resources ui camera storage)

# The exports and the library entry point belong to the module itself.
set(TAVELO_CAMERA_EXPORTS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/Exports.cpp)

tavelo_add_gtest(camera_exports_tests
  SOURCES app/tests/ExportsTest.cpp
  LIBS platform platform_internal)
if(TARGET camera_exports_tests AND TARGET ConcurrenceMgr)
  add_dependencies(camera_exports_tests TaveloCamera ConcurrenceMgr)
endif()

tavelo_add_gtest(camera_app_tests
  SOURCES app/tests/AppHandlerTest.cpp
  LIBS camera_app)

# The hand-over worker, a library of its own: the send screen uses it and the application part uses the screens.
tavelo_camera_part(launcher
  SOURCES app/ApplicationLauncher.cpp
  DEPS runtime)

tavelo_add_gtest(camera_launcher_tests
  SOURCES app/tests/ApplicationLauncherTest.cpp
  LIBS camera_launcher platform_internal
  THREADED)
