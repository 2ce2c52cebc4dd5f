/*
 * Holds a constant table of date and time pictures, day and month names and time markers, one row
 * per locale, and finds a row by its language id. The rows are plain data: formatDatePicture and
 * formatTimePicture interpret the pictures and index the name arrays with the fields of a
 * SYSTEMTIME. The order of the names is therefore part of the contract, with Sunday and January
 * first. Name lists that several rows share are macros, because an array member cannot be
 * initialised from another array.
 */
#include "locale/LocaleData.h"

namespace platform {
namespace {

// Index 0 must be Sunday, as wDayOfWeek counts from 0 on Sunday; a list starting on Monday would
// shift each name by a day.
#define EN_DAYS {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"}
#define EN_SHORT_DAYS {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"}
#define EN_MONTHS \
  {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September", u"October", \
   u"November", u"December"}
#define EN_SHORT_MONTHS \
  {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"}
// Shared by the rows 0x0804, 0x0404 and 0x0c04, so a change here reaches all three.
#define ZH_DAYS {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"}
#define ZH_SHORT_DAYS {u"周日", u"周一", u"周二", u"周三", u"周四", u"周五", u"周六"}
#define ZH_MONTHS \
  {u"一月", u"二月", u"三月", u"四月", u"五月", u"六月", u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"}
// These names already end in the month sign. The pictures in the rows that use them write a single
// M followed by a quoted sign instead; MMM with that quoted sign would print it twice.
#define NUMBER_MONTHS \
  {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"}
// Shared by 0x0416 and 0x0816, whose rows differ only in the separator of the short date.
#define PT_DAYS \
  {u"domingo", u"segunda-feira", u"terça-feira", u"quarta-feira", u"quinta-feira", u"sexta-feira", u"sábado"}
#define PT_SHORT_DAYS {u"dom", u"seg", u"ter", u"qua", u"qui", u"sex", u"sáb"}
#define PT_MONTHS \
  {u"janeiro", u"fevereiro", u"março", u"abril", u"maio", u"junho", u"julho", u"agosto", u"setembro", u"outubro", \
   u"novembro", u"dezembro"}
#define PT_SHORT_MONTHS \
  {u"jan", u"fev", u"mar", u"abr", u"mai", u"jun", u"jul", u"ago", u"set", u"out", u"nov", u"dez"}

// Values are positional and follow the field order of LocaleData: id, short date, long date, time,
// the two markers, then full and short days, full and short months. A list with too few names
// still compiles and leaves null pointers at its end, so count them when adding a row. A locale
// without markers has empty strings, not null, since formatTimePicture builds a string from them.
// Text such as ' de ' is quoted in the pictures because its d would otherwise be read as the day.
// Each id appears once.
const LocaleData kLocales[] = {
    {0x0409, u"M/d/yyyy", u"dddd, MMMM dd, yyyy", u"h:mm:ss tt", u"AM", u"PM", EN_DAYS, EN_SHORT_DAYS, EN_MONTHS,
     EN_SHORT_MONTHS},
    {0x0809, u"dd/MM/yyyy", u"dd MMMM yyyy", u"HH:mm:ss", u"AM", u"PM", EN_DAYS, EN_SHORT_DAYS, EN_MONTHS,
     EN_SHORT_MONTHS},
    {0x0407, u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"HH:mm:ss", u"", u"",
     {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"},
     {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"},
     {u"Januar", u"Februar", u"März", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
      u"November", u"Dezember"},
     {u"Jan", u"Feb", u"Mrz", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"}},
    {0x040c, u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", u"", u"",
     {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"},
     {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."},
     {u"janvier", u"février", u"mars", u"avril", u"mai", u"juin", u"juillet", u"août", u"septembre", u"octobre",
      u"novembre", u"décembre"},
     {u"janv.", u"févr.", u"mars", u"avr.", u"mai", u"juin", u"juil.", u"août", u"sept.", u"oct.", u"nov.",
      u"déc."}},
    {0x0c0a, u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss", u"", u"",
     {u"domingo", u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado"},
     {u"dom", u"lun", u"mar", u"mié", u"jue", u"vie", u"sáb"},
     {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto", u"septiembre", u"octubre",
      u"noviembre", u"diciembre"},
     {u"ene", u"feb", u"mar", u"abr", u"may", u"jun", u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"}},
    {0x0410, u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"HH:mm:ss", u"", u"",
     {u"domenica", u"lunedì", u"martedì", u"mercoledì", u"giovedì", u"venerdì", u"sabato"},
     {u"dom", u"lun", u"mar", u"mer", u"gio", u"ven", u"sab"},
     {u"gennaio", u"febbraio", u"marzo", u"aprile", u"maggio", u"giugno", u"luglio", u"agosto", u"settembre",
      u"ottobre", u"novembre", u"dicembre"},
     {u"gen", u"feb", u"mar", u"apr", u"mag", u"giu", u"lug", u"ago", u"set", u"ott", u"nov", u"dic"}},
    // The long date puts the day before the month, so the months are in the genitive.
    {0x0419, u"dd.MM.yyyy", u"d MMMM yyyy 'г.'", u"H:mm:ss", u"", u"",
     {u"воскресенье", u"понедельник", u"вторник", u"среда", u"четверг", u"пятница", u"суббота"},
     {u"Вс", u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб"},
     {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня", u"июля", u"августа", u"сентября", u"октября",
      u"ноября", u"декабря"},
     {u"янв", u"фев", u"мар", u"апр", u"май", u"июн", u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"}},
    {0x0415, u"yyyy-MM-dd", u"d MMMM yyyy", u"HH:mm:ss", u"", u"",
     {u"niedziela", u"poniedziałek", u"wtorek", u"środa", u"czwartek", u"piątek", u"sobota"},
     {u"N", u"Pn", u"Wt", u"Śr", u"Cz", u"Pt", u"So"},
     {u"stycznia", u"lutego", u"marca", u"kwietnia", u"maja", u"czerwca", u"lipca", u"sierpnia", u"września",
      u"października", u"listopada", u"grudnia"},
     {u"sty", u"lut", u"mar", u"kwi", u"maj", u"cze", u"lip", u"sie", u"wrz", u"paź", u"lis", u"gru"}},
    {0x041f, u"dd.MM.yyyy", u"dd MMMM yyyy dddd", u"HH:mm:ss", u"ÖÖ", u"ÖS",
     {u"Pazar", u"Pazartesi", u"Salı", u"Çarşamba", u"Perşembe", u"Cuma", u"Cumartesi"},
     {u"Paz", u"Pzt", u"Sal", u"Çar", u"Per", u"Cum", u"Cmt"},
     {u"Ocak", u"Şubat", u"Mart", u"Nisan", u"Mayıs", u"Haziran", u"Temmuz", u"Ağustos", u"Eylül", u"Ekim",
      u"Kasım", u"Aralık"},
     {u"Oca", u"Şub", u"Mar", u"Nis", u"May", u"Haz", u"Tem", u"Ağu", u"Eyl", u"Eki", u"Kas", u"Ara"}},
    {0x0416, u"dd/MM/yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"HH:mm:ss", u"", u"", PT_DAYS, PT_SHORT_DAYS, PT_MONTHS,
     PT_SHORT_MONTHS},
    {0x0816, u"dd-MM-yyyy", u"dddd, d' de 'MMMM' de 'yyyy", u"HH:mm:ss", u"", u"", PT_DAYS, PT_SHORT_DAYS, PT_MONTHS,
     PT_SHORT_MONTHS},
    {0x0411, u"yyyy/MM/dd", u"yyyy'年'M'月'd'日'", u"H:mm:ss", u"午前", u"午後",
     {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"},
     {u"日", u"月", u"火", u"水", u"木", u"金", u"土"}, NUMBER_MONTHS, NUMBER_MONTHS},
    {0x0804, u"yyyy/M/d", u"yyyy'年'M'月'd'日'", u"H:mm:ss", u"上午", u"下午", ZH_DAYS, ZH_SHORT_DAYS, ZH_MONTHS,
     NUMBER_MONTHS},
    {0x0404, u"yyyy/M/d", u"yyyy'年'M'月'd'日'", u"tt hh:mm:ss", u"上午", u"下午", ZH_DAYS, ZH_SHORT_DAYS, ZH_MONTHS,
     NUMBER_MONTHS},
    {0x0c04, u"d/M/yyyy", u"yyyy'年'M'月'd'日'", u"H:mm:ss", u"上午", u"下午", ZH_DAYS, ZH_SHORT_DAYS, ZH_MONTHS,
     NUMBER_MONTHS},
};

}  // namespace

// The result points into the constant table, so it stays valid for the life of the program and the
// caller must not free it.
const LocaleData* findLocale(LCID lcid) {
  // Keeps the low 16 bits: 0x00010407 becomes 0x0407 and finds the German row.
  LCID language = lcid & 0xFFFF;
  // The whole language id has to match; there is no fallback to a related row, so 0x0c07 finds
  // nothing although 0x0407 is present.
  for (const LocaleData& locale : kLocales)
    if (locale.lcid == language) return &locale;
  // Ids that stand for a default, such as 0 or 0x0400, match no row either, so the caller has to
  // turn them into a real locale first.
  return nullptr;
}

}  // namespace platform
