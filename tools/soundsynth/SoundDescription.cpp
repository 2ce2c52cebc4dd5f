/*
 * Parses the sound text into a list of sounds with their parts. parseDescription splits it into
 * lines and acts on the first word: "sound" opens a new entry, while "tone" and "noise" go through
 * readPart and join the entry opened last, so the order of lines matters. Every number passes
 * through toNumber and then a range check. The first fault ends the parse with an empty list and a
 * message that starts with the line number.
 */
#include "SoundDescription.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace soundsynth {
namespace {

// The whole text must be used up, so "5ms" fails. strtod also accepts "nan" and "inf"; the range
// checks of the callers turn those away.
bool toNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double result = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  *value = result;
  return true;
}

// False for NaN as well, since both comparisons fail.
bool inRange(double value, double low, double high) { return value >= low && value <= high; }

// Reads the key=value words of a part into the part; the message says which key was wrong.
bool readPart(std::istringstream& words, SoundPart* part, std::string* problem) {
  std::string word;
  // The defaults in SoundPart cannot show whether a key was given: at=0 looks the same as no at=
  // at all. These flags can.
  bool haveAt = false, haveDuration = false, haveFrequency = false, haveEnd = false;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) {
      *problem = "expected key=value, got '" + word + "'";
      return false;
    }
    const std::string key = word.substr(0, equals), text = word.substr(equals + 1);
    // Handled before the conversion below because its value is a word, not a number.
    if (key == "wave" && part->kind == PartKind::Tone) {
      static const std::map<std::string, Wave> waves = {
          {"sine", Wave::Sine}, {"square", Wave::Square}, {"triangle", Wave::Triangle}};
      const auto found = waves.find(text);
      if (found == waves.end()) {
        *problem = "unknown wave '" + text + "'";
        return false;
      }
      part->wave = found->second;
      continue;
    }
    double value = 0;
    if (!toNumber(text, &value)) {
      *problem = "'" + text + "' is not a number";
      return false;
    }
    // Each branch stores the value first and checks it after; a part that fails is dropped by the
    // caller, so the bad value goes no further.
    bool ok = true;
    if (key == "at") {
      part->atMs = value;
      ok = inRange(value, 0, 5000);
      haveAt = true;
    } else if (key == "dur") {
      part->durationMs = value;
      ok = inRange(value, 0.1, 5000);
      haveDuration = true;
    } else if (key == "amp") {
      part->amplitude = value;
      ok = inRange(value, 0, 1);
    } else if (key == "attack") {
      part->attackMs = value;
      ok = inRange(value, 0, 5000);
    } else if (key == "release") {
      part->releaseMs = value;
      ok = inRange(value, 0, 5000);
    } else if (key == "decay") {
      part->decayMs = value;
      ok = inRange(value, 0, 5000);
    } else if (key == "freq" && part->kind == PartKind::Tone) {
      // Keys are tied to the kind: freq= on a noise part falls through to the unknown key message.
      part->frequency = value;
      ok = inRange(value, 20, 11000);
      haveFrequency = true;
    } else if (key == "to" && part->kind == PartKind::Tone) {
      part->frequencyEnd = value;
      ok = inRange(value, 20, 11000);
      haveEnd = true;
    } else if (key == "filter" && part->kind == PartKind::Noise) {
      part->filter = value;
      // 0 is excluded because the low-pass in the synthesizer would then never move from 0 and the
      // noise would be silent.
      ok = value > 0 && value <= 1;
    } else {
      *problem = "unknown key '" + key + "'";
      return false;
    }
    if (!ok) {
      *problem = "value of '" + key + "' out of range";
      return false;
    }
  }
  if (!haveAt || !haveDuration || (part->kind == PartKind::Tone && !haveFrequency)) {
    *problem = part->kind == PartKind::Tone ? "a tone needs at=, dur= and freq=" : "noise needs at= and dur=";
    return false;
  }
  // Without to= the end equals the start, so the glide formula in the synthesizer yields a
  // constant frequency.
  if (!haveEnd) part->frequencyEnd = part->frequency;
  return true;
}

}  // namespace

bool parseDescription(const std::string& text, std::vector<Sound>* sounds, std::string* error) {
  sounds->clear();
  std::istringstream lines(text);
  std::string line;
  std::set<uint32_t> seen;
  int number = 0;
  // Clears the list so that a caller never sees half a description, and returns false so that each
  // check can return it directly.
  auto fail = [&](const std::string& message) {
    *error = "line " + std::to_string(number) + ": " + message;
    sounds->clear();
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "sound") {
      // A sound is known to be complete only when the next one starts, so the message carries the
      // line of that next sound. The last sound is checked after the loop.
      if (!sounds->empty() && sounds->back().parts.empty()) return fail("sound " + sounds->back().name + " has no parts");
      Sound sound;
      std::string idText, extra;
      double id = 0;
      // The range check must come before the casts, as converting a double outside the range of
      // uint32_t is undefined. The last comparison refuses fractions: 1.5 becomes 1 and differs.
      if (!(words >> idText >> sound.name) || !toNumber(idText, &id) || !inRange(id, 0, 65535) || id != uint32_t(id))
        return fail("expected 'sound ID NAME'");
      sound.id = uint32_t(id);
      // The name becomes part of a file name.
      if (sound.name.size() > 40 || sound.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
        return fail("a sound name is up to 40 of a-z, 0-9 and '-'");
      if (!seen.insert(sound.id).second) return fail("sound id " + idText + " given twice");
      while (words >> extra) {
        // The prefix is 7 characters long. length=0 is refused, as 0 in lengthMs means that the
        // length follows from the parts. If length= is repeated, the last one counts.
        if (extra.rfind("length=", 0) != 0 || !toNumber(extra.substr(7), &sound.lengthMs) ||
            !inRange(sound.lengthMs, 1, 5000))
          return fail("expected length=MS, got '" + extra + "'");
      }
      sounds->push_back(sound);
    } else if (keyword == "tone" || keyword == "noise") {
      if (sounds->empty()) return fail("a part before the first sound");
      SoundPart part;
      part.kind = keyword == "tone" ? PartKind::Tone : PartKind::Noise;
      std::string problem;
      if (!readPart(words, &part, &problem)) return fail(problem);
      sounds->back().parts.push_back(part);
    } else {
      return fail("unknown keyword '" + keyword + "'");
    }
  }
  // Text without any sound is accepted and gives an empty list.
  if (!sounds->empty() && sounds->back().parts.empty()) return fail("sound " + sounds->back().name + " has no parts");
  return true;
}

}  // namespace soundsynth
