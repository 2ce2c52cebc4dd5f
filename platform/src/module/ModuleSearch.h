// Where modules live: the module folders of the device and the image, and the mapping between the names the
// phone's code uses ("Name", "Name.dll", "\Windows\Name.dll") and the files on the host.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ModuleFileKind { Code, Data };

class ModuleSearch {
 public:
  // $TAVELO_IMAGE_ROOT, else the folder above the directory holding libplatform.so.
  static std::filesystem::path imageRoot();
  // The module folders in search order.
  static std::vector<std::filesystem::path> moduleFolders();

  // The file a name refers to; nullopt when there is none, the name is hidden or malformed. A code module "Name"
  // is the file libName.so; a data file is the name itself.
  static std::optional<std::filesystem::path> find(const std::u16string& name, ModuleFileKind kind);

  // "Name" for "Name", "Name.dll", "\Windows\Name.dll" (the part a module is known by in GetModuleHandleW).
  static std::u16string baseName(const std::u16string& name);
  // True when the device value "modules.hidden" lists the module.
  static bool isHidden(const std::u16string& name);

  // The device path of a host file: "\Windows\Name.dll" for ".../Windows/libName.so" (and the same for other
  // module folders), "\Program Files\TaveloCamera\Snapstart.exe" for the program.
  static std::u16string devicePath(const std::filesystem::path& hostFile, ModuleFileKind kind);
  static std::u16string programDevicePath();
};

}  // namespace platform
