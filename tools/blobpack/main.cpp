// blobpack OUT.blob MANIFEST: packs the files a manifest names into one resource container.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BlobWriter.h"

namespace {

bool readWhole(const std::filesystem::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  // Inserting an empty buffer sets the fail bit on bytes, not the bad bit on in, so an empty file
  // counts as read and gives an empty string. The caller has to check for that itself.
  bytes << in.rdbuf();
  if (in.bad()) return false;
  *out = bytes.str();
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "blobpack: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, failures reported through fail() with 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: blobpack OUT.blob MANIFEST\n");
    return 2;
  }
  std::filesystem::path output = argv[1];
  std::filesystem::path manifestPath = argv[2];
  std::string manifest;
  if (!readWhole(manifestPath, &manifest)) return fail("cannot read " + manifestPath.string());

  std::vector<blobpack::ManifestEntry> entries;
  std::string error;
  if (!blobpack::parseManifest(manifest, &entries, &error)) return fail(manifestPath.string() + ": " + error);

  // Entry paths are taken from the manifest's folder, not the working directory; an absolute path
  // replaces the folder when joined with /.
  std::filesystem::path folder = manifestPath.parent_path();
  std::vector<std::pair<uint32_t, std::string>> payloads;
  for (const blobpack::ManifestEntry& entry : entries) {
    std::filesystem::path source = folder / entry.path;
    std::string bytes;
    if (!readWhole(source, &bytes)) return fail("cannot read " + source.string());
    if (bytes.empty()) return fail(source.string() + " is empty");
    // 8 bytes are two pixels and pass; 10 bytes are refused.
    if (entry.rawArgb && bytes.size() % 4 != 0)
      return fail(source.string() + ": a raw ARGB block must be whole 32-bit pixels");
    // Payloads keep the manifest's order, which becomes the order of the index.
    payloads.emplace_back(entry.id, std::move(bytes));
  }

  std::string container;
  if (!blobpack::buildContainer(payloads, &container, &error)) return fail(manifestPath.string() + ": " + error);

  // Written beside the target and renamed, so an interrupted build never leaves half a container.
  std::filesystem::path temporary = output;
  // += extends the file name without a separator: out.blob becomes out.blob.part in the same
  // folder, so the rename does not cross file systems.
  temporary += ".part";
  {
    // The stream lives only in this block, so the file is closed before it is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + temporary.string());
    out.write(container.data(), static_cast<std::streamsize>(container.size()));
    if (!out) return fail("cannot write " + temporary.string());
  }
  std::error_code renameError;
  std::filesystem::rename(temporary, output, renameError);
  if (renameError) return fail("cannot replace " + output.string() + ": " + renameError.message());
  return 0;
}
