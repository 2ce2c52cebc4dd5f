// soundsynth DESCRIPTION OUTDIR: writes one WAV file (16-bit PCM mono, 22050 Hz) per described sound into OUTDIR,
// named NN-name.wav, and OUTDIR/sounds.manifest with the lines "ID<TAB>NN-name.wav" for the container packer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SoundDescription.h"
#include "Synthesizer.h"
#include "WavWriter.h"

namespace {

// Used both for rendering and for the WAV header; the two must agree or the sounds play at the
// wrong pitch and speed.
constexpr uint32_t kSampleRate = 22050;

// Returns 1 so that main can end with `return fail(...)`; wrong usage exits with 2 instead.
int fail(const std::string& message) {
  std::fprintf(stderr, "soundsynth: %s\n", message.c_str());
  return 1;
}

// Binary mode keeps sample bytes equal to a newline from being translated on Windows. If the open
// fails, the write does nothing and the result is false.
bool writeWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundsynth DESCRIPTION OUTDIR\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return fail(std::string("cannot read ") + argv[1]);
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<soundsynth::Sound> sounds;
  std::string error;
  if (!soundsynth::parseDescription(text.str(), &sounds, &error)) return fail(std::string(argv[1]) + ": " + error);

  const std::filesystem::path folder = argv[2];
  std::error_code made;
  // The error code overload does not throw; a folder that could not be made shows up as a failed
  // write below.
  std::filesystem::create_directories(folder, made);
  const soundsynth::Synthesizer synthesizer(kSampleRate);
  std::string manifest;
  for (const soundsynth::Sound& sound : sounds) {
    char name[96];
    std::snprintf(name, sizeof name, "%02u-%s.wav", sound.id, sound.name.c_str());
    if (!writeWhole(folder / name, soundsynth::wavImage(synthesizer.render(sound), kSampleRate)))
      return fail("cannot write " + (folder / name).string());
    // The ID is unpadded here but has at least two digits in the file name: sound 3 named beep
    // gives "3<TAB>03-beep.wav".
    manifest += std::to_string(sound.id) + "\t" + name + "\n";
  }
  // Written last, so a run that stops at a failed sound writes no new manifest.
  if (!writeWhole(folder / "sounds.manifest", manifest)) return fail("cannot write the manifest");
  return 0;
}
