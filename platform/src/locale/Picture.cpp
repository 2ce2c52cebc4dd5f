/*
 * Formats dates and times from pictures such as "dd/MM/yyyy". walkPicture cuts a picture into
 * letter runs and literal text and hands them over in order through two callbacks. The date
 * formatter appends each part straight to its result, while the time formatter first collects
 * them, since its flags can remove a field together with neighbouring text. Names and markers come
 * from the LocaleData passed in.
 */
#include "locale/Picture.h"

#include <vector>

#include "platform/locale.h"

namespace platform {
namespace {

// Builds the digits from the last to the first. The width is a minimum: 7 with two digits gives
// "07", but 123 stays "123". The do loop runs once even for 0, which gives "0".
void appendNumber(std::u16string& out, unsigned value, int digits) {
  std::u16string text;
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  while (static_cast<int>(text.size()) < digits) text.insert(text.begin(), u'0');
  out += text;
}

// Splits a picture into fields (a run of one letter) and literal text, calling `field(letter, count)` or
// `literal(text)` in order.
template <class Field, class Literal>
void walkPicture(std::u16string_view picture, Field field, Literal literal) {
  size_t i = 0;
  while (i < picture.size()) {
    char16_t c = picture[i];
    // Tested before the single quote below, so a doubled quote outside quoted text yields one
    // quote character and does not open an empty quoted part.
    if (c == u'\'' && i + 1 < picture.size() && picture[i + 1] == u'\'') {
      literal(std::u16string(1, u'\''), true);
      i += 2;
      continue;
    }
    // Quoted text is taken as it stands, letters included: "d' de 'MMMM" gives field d, literal "
    // de ", field M with count 4. Without a closing quote it runs to the end of the picture.
    if (c == u'\'') {
      std::u16string text;
      ++i;
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          // Inside quotes a doubled quote stands for one quote and the text goes on: 'o''clock'
          // gives o'clock.
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            text += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += picture[i++];
      }
      literal(text, true);
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    // Any ASCII letter counts as a field, known or not; the callbacks decide what an unknown one
    // means. Other characters become one literal per run, so ", " arrives as two.
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      field(c, static_cast<int>(run));
    } else {
      literal(std::u16string(run, c), false);
    }
    i += run;
  }
}

}  // namespace

std::u16string formatDatePicture(std::u16string_view picture, const SYSTEMTIME& date, const LocaleData& locale) {
  std::u16string out;
  walkPicture(
      picture,
      [&](char16_t c, int count) {
        // Letters are case-sensitive. For d and M, one or two letters give the number, three the
        // short name and four or more the full name.
        switch (c) {
          case u'd':
            if (count <= 2) appendNumber(out, date.wDay, count);
            else if (count == 3) out += locale.abbreviatedDays[date.wDayOfWeek % 7];
            else out += locale.days[date.wDayOfWeek % 7];
            break;
          case u'M':
            if (count <= 2) appendNumber(out, date.wMonth, count);
            else if (count == 3) out += locale.abbreviatedMonths[(date.wMonth - 1) % 12];
            else out += locale.months[(date.wMonth - 1) % 12];
            break;
          case u'y':
            // For 2008, y gives "8", yy gives "08" and three or more give "2008".
            if (count <= 2) appendNumber(out, date.wYear % 100, count);
            else appendNumber(out, date.wYear, 4);
            break;
          // Accepted but prints nothing; without this case the letters would be copied by the
          // default.
          case u'g': break;
          default: out.append(static_cast<size_t>(count), c);
        }
      },
      [&](const std::u16string& text, bool) { out += text; });
  return out;
}

std::u16string formatTimePicture(std::u16string_view picture, const SYSTEMTIME& time, const LocaleData& locale,
                                 DWORD flags) {
  // Fields are collected first so a left-out field can take the separator before it along.
  struct Piece {
    std::u16string text;
    char16_t field;  // 0 for literal text
  };
  std::vector<Piece> pieces;
  walkPicture(
      picture,
      [&](char16_t c, int count) {
        std::u16string text;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        unsigned hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
        bool force24 = flags & TIME_FORCE24HOURFORMAT;
        switch (c) {
          case u'h': appendNumber(text, force24 ? time.wHour : hour12, count >= 2 ? 2 : 1); break;
          case u'H': appendNumber(text, time.wHour, count >= 2 ? 2 : 1); break;
          case u'm': appendNumber(text, time.wMinute, count >= 2 ? 2 : 1); break;
          case u's': appendNumber(text, time.wSecond, count >= 2 ? 2 : 1); break;
          case u't': {
            std::u16string marker = time.wHour < 12 ? locale.am : locale.pm;
            // A single t takes just the first character of the marker, and an empty marker stays
            // empty.
            text = count >= 2 ? marker : marker.substr(0, marker.empty() ? 0 : 1);
            break;
          }
          // An unknown letter is kept as literal text; clearing c marks it so, and it can then be
          // left out beside a dropped field like any other literal.
          default: text.assign(static_cast<size_t>(count), c); c = 0;
        }
        pieces.push_back({text, c});
      },
      [&](const std::u16string& text, bool) { pieces.push_back({text, 0}); });

  // Leaving out minutes also leaves out seconds, and the 24-hour flag removes the marker as well.
  auto dropped = [&](char16_t field) {
    if (field == u's') return (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0;
    if (field == u'm') return (flags & TIME_NOMINUTESORSECONDS) != 0;
    if (field == u't') return (flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) != 0;
    return false;
  };
  std::u16string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field && dropped(pieces[i].field)) continue;
    if (!pieces[i].field) {
      // Literal text before a dropped field goes with it ("h:mm:ss" without seconds is "h:mm"); a marker at the
      // start takes the text after it ("tt hh:mm" without the marker is "hh:mm").
      bool beforeDropped = i + 1 < pieces.size() && pieces[i + 1].field && dropped(pieces[i + 1].field);
      // Only the piece right after a leading field is tested. "tt hh:mm:ss" without marker and
      // seconds loses tt, the space, the second colon and ss, which leaves "hh:mm".
      bool afterLeadingDropped = i == 1 && pieces[0].field && dropped(pieces[0].field);
      if (beforeDropped || afterLeadingDropped) continue;
    }
    out += pieces[i].text;
  }
  return out;
}

}  // namespace platform
