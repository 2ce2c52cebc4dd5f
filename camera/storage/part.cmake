# DCIM storage: the DCF folders and names, free space, the card's comings and goings, the fallback file list.
tavelo_camera_part(storage
  SOURCES
    storage/DCIM.cpp
  DEPS runtime settings resources
)

tavelo_add_gtest(camera_storage_tests
  SOURCES
    storage/tests/StorageDevice.cpp
    storage/tests/DcimNumberingTest.cpp
    storage/tests/DcimStorageTest.cpp
    storage/tests/DcimFileListTest.cpp
  LIBS camera_storage platform_internal
  THREADED
)
