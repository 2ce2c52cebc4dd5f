/*
 * Joins the capture screens, the viewfinder widget and the application's data sources. A screen
 * drives the widget through this object, the user's choices on the widget travel back through it
 * to the attached owner, and the figures the widget displays are fetched from the settings, DCIM,
 * camera and GPS singletons at the moment they are asked for. No figure is cached here. When a
 * singleton is absent, a query answers with a fallback value, an error code or false.
 */
#include "ViewfinderAdapter.h"

#include <new>

#include "runtime/GPSController.h"
#include "camera/CameraManager.h"
#include "platform/cameradriver.h"
#include "settings/Settings.h"
#include "storage/DCIM.h"

ViewfinderAdapter::ViewfinderAdapter(uint32_t colourKey) : m_viewfinder(colourKey, this) {
  m_viewfinder.setModeListener(this);
}

ViewfinderControl* ViewfinderAdapter::create(uint32_t colourKey) {
  return new (std::nothrow) ViewfinderAdapter(colourKey);
}

void ViewfinderAdapter::setModeListener(ViewfinderOwner* owner) {
  m_owner = owner;
}

void ViewfinderAdapter::onModeSelected(UINT position) {
  // Without an attached owner, before setModeListener or after it was given null, the choice is
  // dropped.
  if (m_owner) m_owner->onModeSelected(position);
}

void ViewfinderAdapter::onTouchFocus(int x, int y) {
  if (m_owner) m_owner->onTouchFocusPoint(x, y);
}

uint32_t ViewfinderAdapter::sessionValue(uint32_t propertyId) {
  uint32_t value = 0;
  if (Settings* settings = Settings_Instance()) settings->getValue(propertyId, &value, PropertyScope::Session);
  return value;
}

uint32_t ViewfinderAdapter::cardStatus() {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return DCIM_FILE_ERROR;
  // With any save-to value except 1 the answer is 0 and the card is not queried.
  if (sessionValue(PROPERTY_GEN_SAVE_TO) != 1) return 0;
  return dcim->isCardPresent(DCIM_STORAGE_CARD);
}

bool ViewfinderAdapter::estimatePhotosLeft(uint32_t* left) {
  DCIM* dcim = DCIM::instance();
  return dcim && dcim->estimatePhotosLeft(left);
}

uint32_t ViewfinderAdapter::recordingCapacity(uint32_t parameter, uint32_t* seconds) {
  DCIM* dcim = DCIM::instance();
  if (!dcim) return DCIM_FILE_ERROR;
  return dcim->getCapacity(1, static_cast<int32_t>(parameter), seconds);
}

bool ViewfinderAdapter::freeKilobytes(uint32_t* kilobytes) {
  DCIM* dcim = DCIM::instance();
  return dcim && dcim->getFreeKB(dcim->getStorage(), kilobytes) == DCIM_OK;
}

bool ViewfinderAdapter::usedPercent(uint32_t* percent) {
  DCIM* dcim = DCIM::instance();
  return dcim && dcim->getUsedPercent(dcim->getStorage(), percent) == DCIM_OK;
}

uint32_t ViewfinderAdapter::recordingParameter() {
  // Resolution 0 selects the VGA rate, any other value the QVGA rate. A missing settings store
  // reads as 0, so the VGA branch is taken and its rate is 0 too.
  return sessionValue(sessionValue(PROPERTY_VIDEO_RESOLUTION) == 0 ? PROPERTY_VIDEO_VGA_KBYTE_RATE
                                                                   : PROPERTY_VIDEO_QVGA_KBYTE_RATE);
}

int32_t ViewfinderAdapter::exposureValue() {
  // Reported as it stands when there is no camera manager to overwrite it.
  int32_t property = 4;
  if (CameraManager* camera = CameraManager::Instance()) camera->getProperty(cameradriver::kPropertyExposure, &property);
  return property;
}

uint32_t ViewfinderAdapter::zoomSteps() {
  CameraManager* camera = CameraManager::Instance();
  return camera ? camera->getZoomSteps() : 0;
}

uint32_t ViewfinderAdapter::zoomLevel(uint32_t which) {
  CameraManager* camera = CameraManager::Instance();
  return camera ? camera->getZoom(which) : 0;
}

void ViewfinderAdapter::recordingFigures(uint32_t* recordedBytes, uint32_t* freeKilobytes) {
  *recordedBytes = 0;
  *freeKilobytes = 0;
  if (CameraManager* camera = CameraManager::Instance()) {
    camera->getRecordedSize(recordedBytes);
    camera->getFreeSpaceKB(freeKilobytes);
  }
}

int ViewfinderAdapter::gpsStatus() {
  GPSController* gps = GPSController::instance();
  return gps ? static_cast<int>(gps->status()) : -1;
}
