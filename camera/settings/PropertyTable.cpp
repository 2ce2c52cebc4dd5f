/*
 * Holds the fixed description of the numbered settings and the names of the two text settings, and
 * answers lookups by number. The tables are compile-time constants, so the pointers handed out
 * stay valid for the whole run and nobody frees them; Settings relies on that when it queues names
 * for a later write. Both lookups answer null for a number outside their table. The store walks
 * ids 0 to kPropertyCount - 1 and uses the answer without a null check, so each of those ids needs
 * its own filled entry.
 */
#include "PropertyTable.h"

namespace {

// As a maximum this means no upper limit. It has the same bits as kNoKeepSession, but the two sit
// in different columns: one bounds the value, the other says that no value keeps the session.
constexpr uint32_t kAny = 0xFFFFFFFFu;

// Index = property id. Ranges follow the options the setup and menu screens offer.
constexpr PropertyInfo s_properties[kPropertyCount] = {
    {u"PROPERTY_GEN_SELF_TIMER", nullptr, 0, 2, kNoKeepSession},
    {u"PROPERTY_GEN_AUTO_REVIEW", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_GEN_SAVE_TO", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_GEN_GPS", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_GEN_RESET_FILE_NUMBER", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_GEN_RESET", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_PHOTO_ASPECT_RATIO", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_PHOTO_PICTURE_SIZE", nullptr, 0, 4, kNoKeepSession},
    {u"PROPERTY_PHOTO_QUALITY", nullptr, 1, 2, kNoKeepSession},
    {u"PROPERTY_PHOTO_SCENES", u"PROPERTY_SESSION_PHOTO_SCENES", 0, 6, 6},
    {u"PROPERTY_PHOTO_FOCUS", u"PROPERTY_SESSION_PHOTO_FOCUS", 0, 4, 4},
    {u"PROPERTY_PHOTO_SHOOT_MODE", u"PROPERTY_SESSION_PHOTO_SHOOT_MODE", 0, 2, 2},
    {u"PROPERTY_PHOTO_LIGHT", nullptr, 0, 2, kNoKeepSession},
    {u"PROPERTY_PHOTO_WHITE_BALANCE", nullptr, 0, 4, kNoKeepSession},
    {u"PROPERTY_PHOTO_EFFECT", nullptr, 0, 4, kNoKeepSession},
    {u"PROPERTY_PHOTO_SHUTTER_SOUND", nullptr, 0, 3, kNoKeepSession},
    {u"PROPERTY_PHOTO_TIME_DATE", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_VIDEO_ASPECT_RATIO", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_VIDEO_EFFECT", nullptr, 0, 4, kNoKeepSession},
    {u"PROPERTY_VIDEO_RESOLUTION", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_VIDEO_WHITE_BALANCE", nullptr, 0, 4, kNoKeepSession},
    {u"PROPERTY_VIDEO_MIC", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_VIDEO_SCENE", u"PROPERTY_SESSION_VIDEO_SCENE", 0, 2, 2},
    {u"PROPERTY_VIDEO_SHOOT_MODE", u"PROPERTY_SESSION_VIDEO_SHOOT_MODE", 0, 2, 2},
    {u"PROPERTY_VIDEO_FOCUS", u"PROPERTY_SESSION_VIDEO_FOCUS", 0, 3, 3},
    {u"PROPERTY_VIDEO_LIGHT", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_INTERNAL_DCIM_NUM_PHOTOS", nullptr, 0, kAny, kNoKeepSession},
    {u"PROPERTY_INTERNAL_DCIM_NUM_VIDEOS", nullptr, 0, kAny, kNoKeepSession},
    {u"PROPERTY_EXTERNAL_DCIM_NUM", nullptr, 0, kAny, kNoKeepSession},
    {u"PROPERTY_MODE", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_SOURCE_CAMERA", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_PHOTO_MENU_LAST_ACCESS", u"PROPERTY_SESSION_PHOTO_MENU_LAST_ACCESS", 9, kPropertyCount - 1,
     kNoKeepSession},
    {u"PROPERTY_VIDEO_MENU_LAST_ACCESS", u"PROPERTY_SESSION_VIDEO_MENU_LAST_ACCESS", 22, kPropertyCount - 1,
     kNoKeepSession},
    {u"PROPERTY_EV", u"PROPERTY_SESSION_EV", 4, 8, kNoKeepSession},
    {u"PROPERTY_PHOTO_FRONT_CAMERA_PICTURE_SIZE", nullptr, 4, 4, kNoKeepSession},
    {u"PROPERTY_START_SETUP_STATE", u"PROPERTY_SESSION_START_SETUP_STATE", 3, kAny, kNoKeepSession},
    {u"PROPERTY_MAX_MMS_SIZE", nullptr, 613783, kAny, kNoKeepSession},
    {u"PROPERTY_MAX_MMS_LENGTH", nullptr, 0, kAny, kNoKeepSession},
    {u"PROPERTY_PHOTO_SCENE_FOCUS", nullptr, 5, 5, kNoKeepSession},
    {u"PROPERTY_VIDEO_SCENE_FOCUS", nullptr, 4, 4, kNoKeepSession},
    {u"PROPERTY_VIDEO_VGA_KBYTE_RATE", nullptr, 16, kAny, kNoKeepSession},
    {u"PROPERTY_VIDEO_QVGA_KBYTE_RATE", nullptr, 20, kAny, kNoKeepSession},
    {u"PROPERTY_VIDEO_FRAMERATE", nullptr, 0, 1, kNoKeepSession},
    {u"PROPERTY_MMS_RESTRICT_RESOLUTION", nullptr, 1, 1, kNoKeepSession},
};

// The order must follow TextPropertyId: 0 is the folder on phone memory, 1 the one on the card.
constexpr const WCHAR* s_textProperties[] = {
    u"PROPERTY_INTERNAL_CAMERA_DIRECTORY",
    u"PROPERTY_EXTERNAL_CAMERA_DIRECTORY",
};

}  // namespace

// A row left out at the end of the table would still compile, as a zeroed entry with a null name,
// so a new id needs its row as well as a higher kPropertyCount.
const PropertyInfo* propertyInfo(uint32_t id) { return id < kPropertyCount ? &s_properties[id] : nullptr; }

// The bound comes from the array itself, so a new name needs no second change here.
const WCHAR* textPropertyName(uint32_t index) {
  return index < sizeof(s_textProperties) / sizeof(s_textProperties[0]) ? s_textProperties[index] : nullptr;
}
