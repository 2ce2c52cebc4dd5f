# The sound container: soundsynth turns the descriptions of sounds.txt into WAV files (16-bit PCM mono, 22050 Hz)
# with a manifest, and blobpack packs them into Resources/sounds.blob of the camera's installed tree.

set(TAVELO_SOUNDS_SOURCE "${CMAKE_CURRENT_LIST_DIR}/sounds.txt")
set(TAVELO_SOUNDS_WORK "${CMAKE_CURRENT_BINARY_DIR}/sounds")
set(TAVELO_SOUNDS_BLOB "${TAVELO_APP_DIR}/Resources/sounds.blob")
file(MAKE_DIRECTORY "${TAVELO_SOUNDS_WORK}" "${TAVELO_APP_DIR}/Resources")

add_custom_command(
  OUTPUT "${TAVELO_SOUNDS_WORK}/sounds.manifest"
  COMMAND soundsynth "${TAVELO_SOUNDS_SOURCE}" "${TAVELO_SOUNDS_WORK}"
  DEPENDS soundsynth "${TAVELO_SOUNDS_SOURCE}"
  COMMENT "Synthesising the camera sounds"
  VERBATIM)
add_custom_command(
  OUTPUT "${TAVELO_SOUNDS_BLOB}"
  COMMAND blobpack "${TAVELO_SOUNDS_BLOB}" "${TAVELO_SOUNDS_WORK}/sounds.manifest"
  DEPENDS blobpack "${TAVELO_SOUNDS_WORK}/sounds.manifest"
  COMMENT "Sound container sounds.blob"
  VERBATIM)
add_custom_target(camera_sounds ALL DEPENDS "${TAVELO_SOUNDS_BLOB}")
