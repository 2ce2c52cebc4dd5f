// The library's entry point and its six exports.
#include <windows.h>

#include <cstring>
#include <new>

#include "AppHandler.h"
#include "AppMessages.h"
#include "runtime/Log.h"
#include "runtime/MemoryManager.h"

// extern "C" keeps the plain function name in the export table, so a host can look it up by that
// name.
#define CAMERA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Plain counters are enough: the loader runs DllMain calls one at a time, and they change nowhere
// else.
LONG s_processCount = 0;
LONG s_threadCount = 0;
// The event is never signalled or waited for. Its name alone matters: while one process holds it,
// a second one finds that it exists.
HANDLE g_hUnique = nullptr;

// Upper limit for folder and file name together, in UTF-16 units: 200 + 56 passes, 200 + 57 is
// turned down.
constexpr size_t kMaxCaptureNameLength = 256;

// One row of the message table. The first matching row wins, so a row for a particular
// sub-language must stand before the -1 row of its language, or it would never be reached.
struct UnableToStartText {
  WORD primary;
  int subLanguage;  // -1: any
  const WCHAR* title;
  const WCHAR* text;
};

// Built in: this box shows when nothing else could be started, the language resources included.
constexpr UnableToStartText kUnableToStart[] = {
    {0x04, 2, u"错误", u"无法启动。请退出一些正在运行的应用程序，然后重试。"},
    {0x04, 3, u"錯誤", u"未能開始,結束一些執行中的應用程式後再試。"},
    {0x04, -1, u"錯誤", u"無法啟動。請先結束某些執行中的應用程式後再試。"},
    {0x06, -1, u"Fejl", u"Kan ikke starte. Afslut nogle af de kørende programmer, og prøv igen."},
    {0x07, -1, u"Fehler", u"Starten nicht möglich. Beenden Sie einige aktive Anwendungen und versuchen Sie es erneut."},
    {0x0A, -1, u"Error", u"No se ha podido iniciar. Cierre algunas aplicaciones activas e inténtelo de nuevo."},
    {0x0B, -1, u"Virhe", u"Ei voitu käynnistää. Lopeta joitakin käynnissä olevista sovelluksista ja yritä uudelleen."},
    {0x0C, -1, u"Erreur", u"Impossible de démarrer. Quittez des applications en cours et réessayez."},
    {0x10, -1, u"Errore", u"Impossibile avviare. Chiudere alcune applicazioni aperte e riprovare."},
    {0x13, -1, u"Fout", u"Kan niet starten. Sluit actieve toepassingen en probeer opnieuw."},
    {0x14, -1, u"Feil", u"Kan ikke starte. Avslutt noen aktive programmer og prøv på nytt."},
    {0x16, 1, u"Erro", u"Não foi possível iniciar. Feche alguns aplicativos e tente novamente."},
    {0x16, -1, u"Erro", u"Não foi possível iniciar. Termine algumas aplicações em execução e tente novamente."},
    {0x19, -1, u"Ошибка", u"Запуск невозможен. Закройте часть активных приложений и повторите."},
    {0x1D, -1, u"Fel", u"Kunde inte startas. Avsluta några program som körs och försök igen."},
};

// Shows the start failure in the system's language, in English when the table has no row for it,
// and returns once the user has closed the box.
void ShowUnableToStart() {
  LANGID language = GetSystemDefaultUILanguage();
  // A LANGID holds the language in its low 10 bits and the sub-language above them. 0x0416 gives
  // 0x16 and 1, the first Portuguese row; 0x0816 gives 0x16 and 2, which falls through to the -1
  // row.
  WORD primary = language & 0x3FF;
  int subLanguage = language >> 10;
  const WCHAR* title = u"Error";
  const WCHAR* text = u"Unable to start. Exit some running applications and try again.";
  for (const UnableToStartText& entry : kUnableToStart) {
    if (entry.primary == primary && (entry.subLanguage < 0 || entry.subLanguage == subLanguage)) {
      title = entry.title;
      text = entry.text;
      break;
    }
  }
  MessageBoxW(nullptr, text, title, MB_ICONHAND);
}

// DllMain sets the pool up without looking at the outcome, so the exports that start the
// application ask here first.
bool poolReady() {
  MemoryManager* memory = MemoryManager::GetInstance();
  return memory && memory->isPoolReady();
}

size_t lengthOf(const WCHAR* text) { return text ? w16len(text) : 0; }

// A default file name comes from another program: only a plain name in the folder it names is accepted.
bool isPlainFileName(const WCHAR* name) {
  // No name at all is accepted, but an empty one is not. "photo.jpg" passes, while "a\b.jpg" fails
  // at the backslash and "c:x" at the colon.
  if (!name) return true;  // absent
  if (!*name) return false;
  if (w16cmp(name, u".") == 0 || w16cmp(name, u"..") == 0) return false;
  for (const WCHAR* p = name; *p; ++p) {
    WCHAR c = *p;
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return false;
  }
  return true;
}

}  // namespace

CAMERA_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      ++s_processCount;
      g_hUnique = CreateEventW(nullptr, FALSE, FALSE, u"TaveloCameraApplication");
      // Must be read straight after CreateEventW: the logging calls below could change the last
      // error.
      DWORD error = GetLastError();
      if (!g_hUnique || error == ERROR_ALREADY_EXISTS) {
        Trace(__FILE__, __LINE__, LOG_ERROR, "!!!! MULTIPLE ATTACH, FAILING FOR SELF PRESERVERATION REASONS !!!!");
        Log(__FILE__, __LINE__, LOG_ERROR, "TaveloCamera::DLLMAIN -- GetLastError = 0x%X\n; g_hUnique = 0x%X\n", error,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_hUnique)));
        // An event that already existed still comes with a handle of our own, which has to be
        // closed.
        if (g_hUnique) CloseHandle(g_hUnique);
        g_hUnique = nullptr;
        // Brings the count back to 0. Should a detach call follow the failed attach, it counts
        // down to -1 and skips the teardown below.
        --s_processCount;
        return FALSE;
      }
      MemoryManager::create();
      // The attach succeeds even if the pool does not come up, which leaves InitializeCustomItem
      // able to show its message box.
      if (MemoryManager* memory = MemoryManager::GetInstance()) memory->initPool();
      Log(__FILE__, __LINE__, LOG_INFO, "===== Process DLL Attach 0x%08x (Process count %d)\n", GetCurrentThreadId(),
          s_processCount);
      return TRUE;
    }
    case DLL_PROCESS_DETACH:
      Log(__FILE__, __LINE__, LOG_INFO, "===== Process DLL Detach 0x%08x (Process count %d)\n", GetCurrentThreadId(),
          s_processCount);
      // The memory manager goes only with the last detach, and after the check for an application
      // object that is still loaded.
      if (--s_processCount == 0) {
        if (g_theApp) Trace(__FILE__, __LINE__, LOG_ERROR, "   WARNING! Main app still loaded!");
        if (MemoryManager* memory = MemoryManager::GetInstance()) memory->Release();
        MemoryManager::destroy();
        if (s_threadCount != 0) Log(__FILE__, __LINE__, LOG_ERROR, "Warning, %d threads still running!\n", s_threadCount);
        if (g_hUnique) CloseHandle(g_hUnique);
        g_hUnique = nullptr;
      }
      return TRUE;
    case DLL_THREAD_ATTACH:
      Log(__FILE__, __LINE__, LOG_INFO, "===== Thread DLL Attach 0x%08x\n", GetCurrentThreadId());
      ++s_threadCount;
      return TRUE;
    case DLL_THREAD_DETACH:
      Log(__FILE__, __LINE__, LOG_INFO, "===== Thread DLL Detach 0x%08x\n", GetCurrentThreadId());
      --s_threadCount;
      return TRUE;
    default:
      return TRUE;
  }
}

// Creates the application and its window for the host, or returns null with nothing left behind. A
// null record is allowed and means mode 0 and no module handle.
CAMERA_EXPORT HWND InitializeCustomItem(CustomItemRecord* record, HWND) {
  if (!poolReady()) {
    ShowUnableToStart();
    return nullptr;
  }
  // One application per process: a repeated call gets the existing window, and its record is not
  // looked at.
  if (g_theApp) return g_theApp->window();
  DWORD mode = (record && record->launchMode == 1) ? 1 : 0;
  g_theApp = new (std::nothrow) AppHandler(mode);
  if (!g_theApp) return nullptr;
  HWND window = g_theApp->CreateAppWindow(record ? record->moduleHandle : nullptr, nullptr);
  // Without a window the object is of no use, and leaving g_theApp set would make the next call
  // return that missing window instead of trying again.
  if (!window) {
    delete g_theApp;
    g_theApp = nullptr;
  }
  return window;
}

// Deletes the application if there is one. Clearing the pointer makes a second call harmless and
// lets InitializeCustomItem start afresh.
CAMERA_EXPORT DWORD ReleaseCustomItem(DWORD) {
  Log(__FILE__, __LINE__, LOG_INFO, "ReleaseCustomItem() called, g_theApp is 0x%08x\n",
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_theApp)));
  if (g_theApp) {
    delete g_theApp;
    g_theApp = nullptr;
  }
  return 0;
}

// Runs the camera for another program and returns only when its window is done. S_OK means szFile
// holds a name, S_FALSE that it stayed empty; bad arguments are refused before anything is written
// to the record.
CAMERA_EXPORT HRESULT OEMCameraCapture(SHCAMERACAPTURE* request) {
  if (!request) return E_INVALIDARG;
  // A shorter record than the standard one would be read and written past its end.
  if (request->cbSize < kCameraCaptureStandardSize) return E_INVALIDARG;
  if (request->pszInitialDir) {
    // The folder the caller names must exist and be a folder.
    DWORD attributes = GetFileAttributesW(request->pszInitialDir);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return E_INVALIDARG;
  }
  if (lengthOf(request->pszInitialDir) + lengthOf(request->pszDefaultFileName) > kMaxCaptureNameLength)
    return E_INVALIDARG;
  if (!isPlainFileName(request->pszDefaultFileName)) return E_INVALIDARG;
  if (request->pszInitialDir) Log(__FILE__, __LINE__, LOG_INFO, u"SHCameraCapture: Directory = \"%s\"\n", request->pszInitialDir);
  if (request->pszDefaultFileName)
    Log(__FILE__, __LINE__, LOG_INFO, u"SHCameraCapture: Filename = \"%s\"\n", request->pszDefaultFileName);
  if (!poolReady()) return E_OUTOFMEMORY;

  // The empty name stands for "no picture" and is what the last line tests. It is cleared before
  // the copy is made so that the copy starts empty too.
  request->szFile[0] = 0;
  SHCAMERACAPTURE* working = request;
  SHCAMERACAPTURE* copy = nullptr;
  // Only a record of exactly the extended size is used in place. For any other size the standard
  // part is copied into a zeroed full record, so the fields beyond it do not come from the
  // caller's memory.
  if (request->cbSize != kCameraCaptureExtendedSize) {
    copy = new (std::nothrow) SHCAMERACAPTURE();
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, request, kCameraCaptureStandardSize);
    copy->MessageSizeLimit = 0;
    working = copy;
  }

  // When the application is already running, no second one is started and the answer is S_FALSE.
  if (!g_theApp) {
    g_theApp = new (std::nothrow) AppHandler(0);
    if (g_theApp) {
      HWND window = g_theApp->CreateAppWindow(GetModuleHandleW(nullptr), working);
      if (window) {
        ShowWindow(window, SW_SHOW);
        // Sent, not posted, so the boot message has been handled before the loop starts.
        SendMessageW(window, WM_APP_CAPTURE_BOOT, 0, 0);
        // The loop takes messages for this window only. It ends on the quit message (0) and also
        // on -1, which GetMessageW returns once the window handle is no longer valid.
        MSG message;
        while (GetMessageW(&message, window, 0, 0) > 0) DispatchMessageW(&message);
        Trace(__FILE__, __LINE__, LOG_INFO, "Exited OEM msg loop");
      }
      delete g_theApp;
      g_theApp = nullptr;
    }
  }

  // The application wrote its result into the copy. It must go back before szFile is tested, and
  // only the standard part, since the caller's record may be no longer than that.
  if (copy) {
    std::memcpy(request, copy, kCameraCaptureStandardSize);
    delete copy;
  }
  return request->szFile[0] ? S_OK : S_FALSE;
}

CAMERA_EXPORT HRESULT GenerateScreenshot() { return E_FAIL; }

// FALSE from a dialog procedure means that the message was not handled.
CAMERA_EXPORT BOOL CustomItemOptionDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A class without data whose assignment operator the library exports.
class __attribute__((visibility("default"))) CNimboCameraDLL {
 public:
  // Defined outside the class so that the compiler emits the function even though nothing here
  // calls it; an unused inline one would leave nothing to export.
  CNimboCameraDLL& operator=(const CNimboCameraDLL& other);
};

CNimboCameraDLL& CNimboCameraDLL::operator=(const CNimboCameraDLL&) { return *this; }
