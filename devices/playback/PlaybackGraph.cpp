// The module "PlaybackGraph": the phone's in-process server of the filter graph class.
#include <atomic>
#include <new>

#include "FilterGraph.h"
#include "platform/module.h"

#define SERVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Locks taken minus locks given back through LockServer. DllCanUnloadNow answers S_OK only when
// this is zero and no graph is alive.
std::atomic<long> s_locks{0};

class GraphFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory is static: references do not count.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    playback::FilterGraph* graph = playback::FilterGraph::create();
    if (!graph) return E_OUTOFMEMORY;
    const HRESULT result = graph->QueryInterface(iid, object);
    // create hands over one reference and a successful QueryInterface adds the caller's own, so
    // this Release leaves the caller as sole owner. If the interface is refused, it gives up the
    // only reference, and no graph is left behind.
    graph->Release();
    return result;
  }
  HRESULT LockServer(BOOL lock) override {
    s_locks += lock ? 1 : -1;
    return S_OK;
  }
};

GraphFactory s_factory;

}  // namespace

SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The module serves this single class. For it the static factory is handed out, so asking twice
  // gives the same object and allocates nothing.
  if (!(clsid == CLSID_FilterGraph)) return CLASS_E_CLASSNOTAVAILABLE;
  return s_factory.QueryInterface(iid, object);
}

SERVER_EXPORT HRESULT DllCanUnloadNow() {
  return playback::FilterGraph::liveObjects() == 0 && s_locks.load() == 0 ? S_OK : S_FALSE;
}
