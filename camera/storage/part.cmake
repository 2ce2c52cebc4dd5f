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
)

# The storage boot helper lives with the application object's boot helpers; the application's part is made
# after this one, so the link is added once the whole folder has been read.
function(tavelo_link_storage_into_app)
  if(TARGET camera_app)
    target_link_libraries(camera_app PUBLIC camera_storage)
  endif()
endfunction()
cmake_language(DEFER CALL tavelo_link_storage_into_app)
