/*
 * Keeps a registry of stream devices by folded name and opens them as kernel handles. Registering
 * puts a shared device in the map, opening wraps it in a handle object, and DeviceIoControl finds
 * that object again from the handle and passes the call on.
 */
#include "files/StreamDevices.h"

#include <map>
#include <mutex>

#include "files/Paths.h"
#include "internal/KernelObject.h"
#include "kernel/Trace.h"
#include "platform/devicedrivers.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "registry/RegistryStore.h"

namespace platform {
namespace {

class StreamDeviceObject : public KernelObject {
 public:
  explicit StreamDeviceObject(std::shared_ptr<StreamDevice> device) : m_device(std::move(device)) {}
  const char* kindName() const override { return "device"; }
  StreamDevice& device() const { return *m_device; }

 private:
  // Shared with the registry, so an open handle keeps its device alive after it is unregistered.
  std::shared_ptr<StreamDevice> m_device;
};

struct Devices {
  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<StreamDevice>> byName;  // by folded name
};

Devices& devices() {
  static Devices* s_devices = new Devices();
  return *s_devices;
}

}  // namespace

bool isStreamDeviceName(std::u16string_view name) {
  if (name.size() < 3 || name.size() > 6 || name.back() != u':') return false;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    char16_t c = name[i];
    bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    bool digit = c >= u'0' && c <= u'9';
    // A digit may stand only right before the colon: "BKL1:" passes, "B1K:" does not, and "BKL:"
    // needs none.
    if (!letter && !(digit && i + 2 == name.size())) return false;
  }
  return true;
}

DWORD openStreamDevice(std::u16string_view name, HANDLE* handle) {
  std::shared_ptr<StreamDevice> device;
  {
    std::lock_guard<std::mutex> guard(devices().mutex);
    auto found = devices().byName.find(registryFold(name));
    if (found == devices().byName.end()) return ERROR_FILE_NOT_FOUND;
    // Taking a reference under the lock lets the handle be made outside it.
    device = found->second;
  }
  *handle = insertHandle(std::make_shared<StreamDeviceObject>(std::move(device)));
  return ERROR_SUCCESS;
}

void registerStreamDevice(const std::u16string& name, std::shared_ptr<StreamDevice> device) {
  std::lock_guard<std::mutex> guard(devices().mutex);
  // Registering a name again replaces the device for later opens; existing handles stay with the
  // earlier one.
  devices().byName[registryFold(name)] = std::move(device);
}

void unregisterStreamDevice(const std::u16string& name) {
  std::lock_guard<std::mutex> guard(devices().mutex);
  devices().byName.erase(registryFold(name));
}

}  // namespace platform

using namespace platform;

PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                  LPDWORD returned, LPOVERLAPPED overlapped) {
  if (overlapped) {
    traceUnsupported("DeviceIoControl", "overlapped I/O");
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::shared_ptr<StreamDeviceObject> object = lookupHandleAs<StreamDeviceObject>(device);
  if (!object) {
    // Tells a valid handle of another kind from one that is no handle at all.
    SetLastError(lookupHandle(device) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD ignored = 0;
  // Set beforehand so that a device failing without its own error code still leaves one; a code
  // set by the device stays.
  SetLastError(ERROR_GEN_FAILURE);
  BOOL ok = object->device().ioControl(code, in, inSize, out, outSize, returned ? returned : &ignored);
  if (ok) SetLastError(ERROR_SUCCESS);
  return ok;
}
