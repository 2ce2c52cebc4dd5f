// One still picture from the request to the file, against a stand-in for the driver wrapper that records what
// the still path asks of the driver.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "camera/CameraDevice.h"
#include "camera/StillCapture.h"
#include "camera/StillCaptureCamera.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "storage/DCIM.h"

namespace {

// Takes StillCapture through single shots on the test's own thread, which plays both the driver
// and the camera thread. A shot starts with capturePhoto, gets the preview frame and then the raw
// frame through HandleImageData, and is encoded and written by SaveCaptureData; the order of the
// two frames matters. FakeStillCamera answers from fields a test sets beforehand and records what
// it is asked, while the StillShot fixture supplies the request, the three events and an empty
// picture folder. Results are read from the request, the events, the fake's records and the files
// on the device.
class FakeStillCamera : public StillCaptureCamera {
 public:
  uint32_t captureState() override { return state; }
  void setCaptureState(uint32_t value) override { state = value; }
  uint32_t focusState() override { return focus; }
  uint32_t sensor() override { return sensorValue; }
  bool widescreen() override { return wide; }
  uint32_t photoResolution() override { return resolution; }
  uint32_t photoZoomLevel() override { return zoom; }
  // Fixed at 640 x 480, which is why the fixture's preview frame and preview buffer hold 640 x 480
  // x 3 / 2 = 460800 bytes.
  void viewfinderSize(uint32_t* width, uint32_t* height) override {
    *width = 640;
    *height = 480;
  }
  uint32_t prepareCamera(uint32_t, uint32_t) override { return prepareResult; }
  uint32_t setCaptureGeometry(uint32_t, bool) override { return CAM_OK; }
  // A reference to the fake's own member, so what the still path fills in is still there when
  // CameraBegin is called.
  BeginParams& beginParams() override { return begin; }
  bool CameraBegin() override {
    ++begins;
    return beginSucceeds;
  }
  BOOL SafeCameraEnd() override {
    ++ends;
    return TRUE;
  }
  // The type behind `value` depends on the code: a DateStamp for the date stamp, a DWORD for the
  // rest. A property of another type needs a branch of its own. The values are copied, so the
  // records don't depend on the caller's storage after the call.
  bool setDriverProperty(DWORD code, void* value) override {
    if (code == StillCapture::kPropertyDateStamp) {
      auto* stamp = static_cast<DateStamp*>(value);
      dateStamp = std::u16string(stamp->text);
      stampColour = {stamp->red, stamp->green, stamp->blue};
    } else {
      properties.push_back({code, *static_cast<DWORD*>(value)});
    }
    return true;
  }
  bool encodeJpeg(EncodeParams* params) override {
    // Copied before the failure is decided and before the output is set, so the request is
    // recorded either way. The copy is shallow: `encoded.input` still points at the caller's
    // pixels, which lets a test compare addresses.
    encoded = *params;
    if (!encodeSucceeds) return false;
    *params->outputSize = static_cast<DWORD>(jpeg.size());
    // The output stays owned by the fake, so `jpeg` must not change until the file has been
    // written.
    params->output = jpeg.data();
    return true;
  }
  bool setExifInfo(ExifInfo* info) override {
    make = std::u16string(info->make);
    model = std::u16string(info->model);
    software = std::u16string(info->software);
    // Only the presence of a position is kept; the record behind the pointer is not copied.
    exifHadGps = info->gpsPosition != nullptr;
    return true;
  }
  bool readGpsPosition(BYTE* record) override {
    // No value stands for a device without a position, which differs from a position whose valid
    // fields are 0.
    if (!gpsValidFields) return false;
    GPS_POSITION position{};
    position.dwVersion = GPS_VERSION_1;
    position.dwSize = sizeof position;
    position.dwValidFields = *gpsValidFields;
    position.dblLatitude = gpsLatitude;
    position.dblLongitude = 2.2945;
    // `record` is a plain byte buffer, so the structure is copied in rather than written through a
    // cast pointer. The buffer has to hold a whole GPS_POSITION.
    std::memcpy(record, &position, sizeof position);
    return true;
  }
  void setIdle(bool value) override { idle = value; }
  // Counts the wake-up instead of passing it to a thread; shoot then calls SaveCaptureData itself.
  void signalSave() override { ++saveSignals; }

  // Shared by the steps of a shot through captureState and setCaptureState. It is 0 when no shot
  // is running, and the tests expect it back at 0 however the shot ended.
  uint32_t state = 0;
  uint32_t focus = FOCUS_NONE;
  uint32_t sensorValue = 0;
  bool wide = false;
  // A level, not a pixel count: 4 gives a 2048 x 1536 picture, 2 gives 1024 x 768 and 0 gives 320
  // x 240.
  uint32_t resolution = 4;
  uint32_t zoom = 0;
  uint32_t prepareResult = CAM_OK;
  bool beginSucceeds = true;
  bool encodeSucceeds = true;
  BeginParams begin{};
  int begins = 0;
  int ends = 0;
  int saveSignals = 0;
  // Starts as true, so a check after a shot means that it was either given back or never taken.
  bool idle = true;
  std::vector<std::pair<DWORD, DWORD>> properties;
  // Left without a value until a stamp is sent, so that no stamp can be told from an empty one.
  std::optional<std::u16string> dateStamp;
  std::vector<BYTE> stampColour;
  std::u16string make, model, software;
  bool exifHadGps = false;
  std::optional<DWORD> gpsValidFields;
  double gpsLatitude = 48.8584;
  EncodeParams encoded{};
  // Not a real JPEG. The bytes are only written out, so the file's size of 5000 is enough to
  // recognise them.
  std::vector<BYTE> jpeg = std::vector<BYTE>(5000, 0xAB);
};

// Gives each test a new StillCapture and fake camera, a free picture name and a request for the
// best-known case: a full-size raw picture at quality 90 with a preview. Tests change single
// fields before they start the shot.
class StillShot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    // The device folder is shared by the whole test program, so pictures left by an earlier test
    // go first. This has to happen before DCIM is created and asked for the next name.
    std::filesystem::remove_all(platform::deviceRoot() / "root" / "My Documents" / "My Pictures" / "Camera", ignored);
    DCIM::create();
    ASSERT_NE(DCIM::instance(), nullptr);
    WCHAR path[MAX_PATH] = {};
    ASSERT_EQ(DCIM::instance()->getNextFileName(0, path, MAX_PATH), DCIM_OK);
    fileName = path;
    // Manual-reset events, not set at first: looking at one with isSet doesn't clear it, and it
    // stays set into a second shot unless it is reset.
    for (HANDLE* event : {&exposed, &preview, &done}) *event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Points into `fileName`, so a test that assigns a new name has to set this pointer again.
    request.fileName = fileName.c_str();
    request.kind = cameradriver::kStillKindRaw;
    request.quality = 90;
    request.previewBuffer = previewBuffer.data();
    request.previewBufferSize = static_cast<DWORD>(previewBuffer.size());
  }
  void TearDown() override {
    for (HANDLE event : {exposed, preview, done}) CloseHandle(event);
    DCIM::destroy();
    // The limit belongs to the process-wide DeviceState. It is lifted here because TearDown runs
    // even when a test stops at a failed ASSERT.
    platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, std::nullopt);
  }

  static bool isSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
  static bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::u16string saveFolder() {
    std::u16string folder;
    DCIM::instance()->getSaveFolder(fileName.c_str(), &folder);
    return folder;
  }
  // A search that finds nothing counts as empty, and so does a folder that doesn't exist. This
  // relies on the search giving no "." or ".." entries.
  bool saveFolderIsEmpty() {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((saveFolder() + u"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    return false;
  }

  // capturePhoto, then the driver's two frames, then the camera thread's save.
  uint32_t shoot(size_t rawBytes = 2048 * 1536 * 3 / 2) {
    // Only a shot that doesn't start gives an error here. Once it has started the answer is CAM_OK
    // even if the picture is lost later, so tests must look at request.result for the outcome.
    uint32_t started = still.capturePhoto(camera, &request, exposed, preview, done);
    if (started != CAM_OK) return started;
    driverPreview.assign(640 * 480 * 3 / 2, 0x40);
    still.HandleImageData(camera, driverPreview.data(), static_cast<DWORD>(driverPreview.size()));
    // A member rather than a local: the pixels must outlive HandleImageData, because
    // SaveCaptureData encodes from them, and tests compare the address afterwards. The default
    // size is a full 2048 x 1536 frame, 4718592 bytes.
    raw.assign(rawBytes, 0x80);
    still.HandleImageData(camera, raw.data(), static_cast<DWORD>(raw.size()));
    still.SaveCaptureData(camera);
    return CAM_OK;
  }

  FakeStillCamera camera;
  StillCapture still;
  StillRequest request{};
  std::u16string fileName;
  // Zeros at first, so that the driver's 0x40 bytes show what was copied into it.
  std::vector<BYTE> previewBuffer = std::vector<BYTE>(640 * 480 * 3 / 2, 0);
  std::vector<BYTE> driverPreview;
  std::vector<BYTE> raw;
  HANDLE exposed = nullptr;
  HANDLE preview = nullptr;
  HANDLE done = nullptr;
};

TEST_F(StillShot, APictureIsEncodedWithItsExifAndWrittenUnderItsName) {
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_TRUE(isSet(exposed));
  EXPECT_TRUE(isSet(preview));
  EXPECT_TRUE(isSet(done));
  EXPECT_EQ(request.result, cameradriver::kStillSaved);
  EXPECT_EQ(camera.state, 0u);
  EXPECT_TRUE(camera.idle);
  EXPECT_EQ(camera.saveSignals, 1);
  EXPECT_EQ(camera.ends, 1);
  EXPECT_EQ(camera.make, u"Pelmora");
  EXPECT_EQ(camera.model, u"TAVELO T1");
  EXPECT_EQ(camera.software, u"TaveloCamera");
  EXPECT_FALSE(camera.exifHadGps);
  EXPECT_EQ(camera.encoded.flags, cameradriver::kEncodeMainSensor);
  EXPECT_EQ(camera.encoded.outputWidth, 2048u);
  EXPECT_EQ(camera.encoded.outputHeight, 1536u);
  EXPECT_EQ(camera.encoded.quality, 90u);
  // The same address: a picture that needs no scaling or cropping is encoded straight from the
  // driver's frame, without a copy.
  EXPECT_EQ(camera.encoded.input, raw.data());
  EXPECT_FALSE(camera.dateStamp.has_value());

  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 5000u);
  CloseHandle(file);
  // The temporary file must not remain beside the finished picture.
  EXPECT_TRUE(saveFolderIsEmpty());
  // The preview: the driver's preview frame, 640 x 480 for a 640-wide viewfinder.
  EXPECT_EQ(request.previewWidth, 640u);
  EXPECT_EQ(request.previewHeight, 480u);
  EXPECT_EQ(request.previewLayout, cameradriver::kPreviewLayoutYuv420);
  EXPECT_EQ(previewBuffer[0], 0x40);
}

TEST_F(StillShot, TheZoomIsTakenFromTheDriverForTheShotAndGivenBackAfter) {
  camera.zoom = 11;
  ASSERT_EQ(shoot(), CAM_OK);
  // Exactly two settings, in this order: 0 before the shot and 51 after it. The level 11 is thus
  // translated for the driver and not passed on as it is.
  ASSERT_EQ(camera.properties.size(), 2u);
  EXPECT_EQ(camera.properties[0], (std::pair<DWORD, DWORD>{35, 0}));
  EXPECT_EQ(camera.properties[1], (std::pair<DWORD, DWORD>{35, 51}));
  // The longest zoom on a full-size picture: the centred 640 x 480 of the frame, no upscaling.
  EXPECT_EQ(camera.encoded.outputWidth, 640u);
  EXPECT_EQ(camera.encoded.outputHeight, 480u);
  // The input size stays that of the whole frame, so the crop is left to the encoder.
  EXPECT_EQ(camera.encoded.inputWidth, 2048u);
  EXPECT_EQ(camera.encoded.inputHeight, 1536u);
}

// The first three values after the name are set on the camera; the last four are what the encoder
// must be given. Output is the size of the picture, input the size of the buffer it lies in. Equal
// sizes mean that the buffer holds just the picture; a smaller output means that the encoder takes
// a part of it, such as 1024 x 768 out of 1600 x 1200.
struct SizeCase {
  const char* name;
  uint32_t resolution;
  uint32_t zoom;
  bool widescreen;
  uint32_t outputWidth;
  uint32_t outputHeight;
  uint32_t inputWidth;
  uint32_t inputHeight;
};

// Joins the fixture with the table's parameter, so a case can use shoot() and GetParam() together.
class StillShotSizes : public StillShot, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StillShotSizes, TheEncoderGetsThePictureSizeAndWhereItLies) {
  const SizeCase& row = GetParam();
  camera.resolution = row.resolution;
  camera.zoom = row.zoom;
  camera.wide = row.widescreen;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillSaved);
  EXPECT_EQ(camera.encoded.outputWidth, row.outputWidth);
  EXPECT_EQ(camera.encoded.outputHeight, row.outputHeight);
  EXPECT_EQ(camera.encoded.inputWidth, row.inputWidth);
  EXPECT_EQ(camera.encoded.inputHeight, row.inputHeight);
  // In the 320 x 240 row this keeps the preview below the viewfinder's width of 640.
  EXPECT_LE(request.previewWidth, row.inputWidth);
  EXPECT_TRUE(isSet(done));
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// Each row starts from the same 2048 x 1536 raw frame; the widescreen row loses 256 of its 1536
// lines.
INSTANTIATE_TEST_SUITE_P(Cases, StillShotSizes,
                         ::testing::Values(SizeCase{"NoProcessing", 4, 0, false, 2048, 1536, 2048, 1536},
                                           SizeCase{"Downscale", 2, 0, false, 1024, 768, 1024, 768},
                                           SizeCase{"DownscaleOfTheZoomedCrop", 2, 3, false, 1024, 768, 1024, 768},
                                           SizeCase{"CropToThePictureSize", 2, 5, false, 1024, 768, 1024, 768},
                                           SizeCase{"WidescreenCrop", 4, 0, true, 2048, 1280, 2048, 1280},
                                           SizeCase{"CentreOfTheFullFrame", 4, 11, false, 640, 480, 2048, 1536},
                                           SizeCase{"CropPaddedIntoThePicture", 3, 5, false, 1024, 768, 1600, 1200},
                                           SizeCase{"SmallestPicture", 0, 0, false, 320, 240, 320, 240}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(StillShot, APreviewLargerThanThePictureTakesThePictureSize) {
  // The picture is now 320 x 240, smaller than the viewfinder, though the driver still delivers a
  // 640 x 480 preview frame.
  camera.resolution = 0;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.previewWidth, 320u);
  EXPECT_EQ(request.previewHeight, 240u);
  EXPECT_TRUE(isSet(preview));
}

TEST_F(StillShot, QualityAbove100IsEncodedWith100) {
  // A value out of range is lowered, not refused: the shot still succeeds.
  request.quality = 150;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(camera.encoded.quality, 100u);
}

TEST_F(StillShot, TheDateStampIsSentOnlyWhenAskedFor) {
  request.dateStamp = 1;
  ASSERT_EQ(shoot(), CAM_OK);
  ASSERT_TRUE(camera.dateStamp.has_value());
  // Only the shape of the text is checked, not the date itself: 1 to 19 characters with a space
  // among them. The colour is compared in the order red, green, blue.
  EXPECT_GT(camera.dateStamp->size(), 0u);
  EXPECT_LE(camera.dateStamp->size(), 19u);
  EXPECT_NE(camera.dateStamp->find(u' '), std::u16string::npos);
  EXPECT_EQ(camera.stampColour, (std::vector<BYTE>{0xFF, 0x22, 0x22}));
}

TEST_F(StillShot, APositionNeedsBothLatitudeAndLongitude) {
  // In GPS_POSITION, 0x2 marks the latitude as valid and 0x4 the longitude, so 0x6 has both.
  camera.gpsValidFields = 0x2;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_FALSE(camera.exifHadGps);
  // The second shot uses the same name, and a name already taken makes a shot fail.
  DeleteFileW(fileName.c_str());
  camera.gpsValidFields = 0x6;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_TRUE(camera.exifHadGps);
}

TEST_F(StillShot, AnImpossiblePositionIsNeverWrittenIntoThePicture) {
  camera.gpsValidFields = 0x6;
  // Both fields are marked valid, but a latitude ends at 90 degrees. The position is dropped and
  // the picture is still taken.
  camera.gpsLatitude = 91.0;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_FALSE(camera.exifHadGps);
}

TEST_F(StillShot, FocusStillRunningRefusesTheShot) {
  camera.focus = FOCUS_FOCUSING;
  EXPECT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_NOT_READY);
  // The refusal comes before the driver is started, so there is nothing to end. A cancelled focus
  // no longer holds the shot back.
  EXPECT_EQ(camera.begins, 0);
  camera.focus = FOCUS_CANCELLED;
  EXPECT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_OK);
}

TEST_F(StillShot, ADriverThatDoesNotBeginLeavesTheCameraIdle) {
  camera.beginSucceeds = false;
  // The failure is the answer of capturePhoto itself, with the state and the idle flag as they
  // were before the call.
  EXPECT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_FAILED);
  EXPECT_EQ(camera.state, 0u);
  EXPECT_TRUE(camera.idle);
}

TEST_F(StillShot, AFrameInTheWrongStateIsIgnored) {
  BYTE frame[16] = {};
  // No shot has begun, so the state is still 0: the frame is turned away and no save is signalled.
  EXPECT_EQ(still.HandleImageData(camera, frame, sizeof frame), static_cast<uint32_t>(CAM_BAD_ARGUMENT));
  EXPECT_EQ(camera.saveSignals, 0);
}

// Every failure ends the shot: result 3, idle, the done event set; and no file is left anywhere.
TEST_F(StillShot, AShortRawFrameFailsTheShotAndEndsIt) {
  // 1000 bytes where a full frame has 4718592. CAM_OK only says that the shot began; the failure
  // shows in request.result.
  ASSERT_EQ(shoot(1000), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  EXPECT_TRUE(isSet(done));
  EXPECT_TRUE(camera.idle);
  EXPECT_EQ(camera.state, 0u);
  EXPECT_FALSE(exists(fileName));
}

TEST_F(StillShot, AFailedEncodingEndsTheShotWithoutAFile) {
  // Here both frames arrive in full, so the shot fails only at the last step before the file is
  // written.
  camera.encodeSucceeds = false;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  EXPECT_TRUE(isSet(done));
  EXPECT_FALSE(exists(fileName));
}

TEST_F(StillShot, NoRawFrameEndsTheShot) {
  ASSERT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_OK);
  // Saving with no frame delivered is an error to the caller, but it still ends the shot: the
  // waiting side gets its event, and the temporary file made by capturePhoto is removed.
  EXPECT_EQ(still.SaveCaptureData(camera), static_cast<uint32_t>(CAM_NOT_READY));
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  EXPECT_TRUE(isSet(done));
  EXPECT_EQ(camera.state, 0u);
  EXPECT_TRUE(saveFolderIsEmpty());
}

// The temporary file is made while the driver exposes the frame; the picture then holds the driver's bytes.
TEST_F(StillShot, TheTemporaryFileIsMadeWhenTheShotBeginsAndBecomesThePicture) {
  // The pattern runs through all 256 byte values before it repeats, so misplaced or swapped bytes
  // would show, which a constant fill would hide.
  for (size_t i = 0; i < camera.jpeg.size(); ++i) camera.jpeg[i] = static_cast<BYTE>(i * 7);
  ASSERT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_OK);
  // Checked before any frame arrives: the temporary file is already there, while the final name is
  // still free.
  EXPECT_FALSE(saveFolderIsEmpty());
  EXPECT_FALSE(exists(fileName));
  driverPreview.assign(640 * 480 * 3 / 2, 0x40);
  still.HandleImageData(camera, driverPreview.data(), static_cast<DWORD>(driverPreview.size()));
  raw.assign(2048 * 1536 * 3 / 2, 0x80);
  still.HandleImageData(camera, raw.data(), static_cast<DWORD>(raw.size()));
  still.SaveCaptureData(camera);
  EXPECT_EQ(request.result, cameradriver::kStillSaved);
  EXPECT_TRUE(saveFolderIsEmpty());
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // One byte more than expected, so that a file that is too long reads as 5001 bytes and fails the
  // comparison.
  std::vector<BYTE> content(camera.jpeg.size() + 1);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr));
  CloseHandle(file);
  content.resize(read);
  EXPECT_EQ(content, camera.jpeg);
}

// However a shot ends without a picture, the file made for it goes.
TEST_F(StillShot, AShotThatEndsWithoutAPictureLeavesNoTemporaryFile) {
  ASSERT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_OK);
  // The first of two ways to end a shot early; abandonShot below is the other. No frame has been
  // delivered in either case.
  EXPECT_TRUE(still.captureTimedOut(camera));
  EXPECT_TRUE(isSet(done));
  EXPECT_TRUE(saveFolderIsEmpty());

  // The event is still set from the first shot. Without the reset, the check after abandonShot
  // would pass whatever that call did.
  ResetEvent(done);
  ASSERT_EQ(still.capturePhoto(camera, &request, exposed, preview, done), CAM_OK);
  still.abandonShot(camera);
  EXPECT_TRUE(isSet(done));
  EXPECT_TRUE(saveFolderIsEmpty());
  EXPECT_FALSE(exists(fileName));
}

TEST_F(StillShot, AFullVolumeLeavesNeitherThePictureNorATemporaryFile) {
  // 400 KB, about four times the room that the limit below leaves.
  camera.jpeg.assign(400 * 1024, 0x11);
  // A limit that leaves about 100 KB free on the phone memory.
  const uint64_t limitKB = 1000000;
  // A first, generous limit makes the used space measurable: it is the limit less what is reported
  // free.
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, limitKB);
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &freeToCaller, &total, &totalFree));
  // Keeps the unsigned subtraction below from wrapping round.
  ASSERT_LE(freeToCaller.QuadPart, limitKB * 1024);
  // Rounded up to at least the real use. With 999500 KB free the result is 501, the limit becomes
  // 601 KB, and 101 KB remain free; in general it is more than 100 KB and at most 101.
  uint64_t usedKB = (limitKB * 1024 - freeToCaller.QuadPart) / 1024 + 1;
  platform::DeviceState::instance().setFreeSpaceLimitKb(platform::Volume::PhoneMemory, usedKB + 100);
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  EXPECT_TRUE(isSet(done));
  EXPECT_FALSE(exists(fileName));
  EXPECT_TRUE(saveFolderIsEmpty());
}

TEST_F(StillShot, AnExistingFileIsNeverReplaced) {
  // The name is taken by other content after it was given out but before the shot starts.
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "old", 3, &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillFailed);
  file = CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Still the three bytes of "old"; a replaced file would have 5000.
  EXPECT_EQ(GetFileSize(file, nullptr), 3u);
  CloseHandle(file);
  EXPECT_TRUE(saveFolderIsEmpty());
}

// Any name within the path limit is saved: the temporary file has a short name of its own.
TEST_F(StillShot, ANameNearThePathLimitIsSaved) {
  const std::u16string folder = fileName.substr(0, fileName.find_last_of(u'\\') + 1);
  // MAX_PATH counts the closing zero, so the longest path has MAX_PATH - 1 = 259 characters. With
  // a folder part of 40 characters the name gets 215 letters and the 4 of the extension.
  fileName = folder + std::u16string(MAX_PATH - 1 - folder.size() - 4, u'n') + u".jpg";
  ASSERT_EQ(fileName.size(), static_cast<size_t>(MAX_PATH - 1));
  // The assignment may have moved the string's storage, so the pointer set in SetUp can't be kept.
  request.fileName = fileName.c_str();
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillSaved);
  EXPECT_TRUE(exists(fileName));
  EXPECT_TRUE(saveFolderIsEmpty());
  DeleteFileW(fileName.c_str());
}

TEST_F(StillShot, APreviewBufferTooSmallIsLeftAlone) {
  // Only the stated size shrinks; the buffer itself keeps its 460800 bytes. Byte 200 lies past the
  // stated 100 and can still be read, so it shows a write beyond the limit.
  request.previewBufferSize = 100;
  camera.resolution = 2;
  ASSERT_EQ(shoot(), CAM_OK);
  EXPECT_EQ(request.result, cameradriver::kStillSaved);
  EXPECT_EQ(previewBuffer[200], 0);
  // The event is set even without a preview, so a caller waiting for it goes on.
  EXPECT_TRUE(isSet(preview));
}

}  // namespace
