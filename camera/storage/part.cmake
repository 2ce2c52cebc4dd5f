# DCIM storage: the DCF folders and names, free space, the card's comings and goings, the fallback file list.
tavelo_camera_part(storage
  SOURCES
    storage/DCIM.cpp
    storage/GalParserImpl.cpp
    storage/GalTiffParser.cpp
    storage/GalJPGParser.cpp
    storage/ClipInfo.cpp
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

# The corpus of the reader tests holds pictures of the camera's own encoder; this program writes them (run by
# storage/tests/corpus/make_corpus.sh, not by the build).
add_executable(storage_corpus_own_camera EXCLUDE_FROM_ALL storage/tests/corpus/OwnCameraPictures.cpp)
target_link_libraries(storage_corpus_own_camera PRIVATE camera_emulation_core platform_base)

# The picture and clip readers: the committed corpus against exiftool and ffprobe, hand-made files for the edge
# cases, and every fuzzer seed and finding replayed.
tavelo_add_gtest(camera_storage_reader_tests
  SOURCES
    storage/tests/StorageDevice.cpp
    storage/tests/ReaderCorpusTest.cpp
    storage/tests/ReaderEdgeCaseTest.cpp
    storage/tests/ReaderReplayTest.cpp
  LIBS camera_storage platform_internal
)
if(TARGET camera_storage_reader_tests)
  target_compile_definitions(camera_storage_reader_tests PRIVATE
    READER_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/storage/tests/corpus"
    READER_FUZZ_DIR="${CMAKE_SOURCE_DIR}/fuzz")
endif()
