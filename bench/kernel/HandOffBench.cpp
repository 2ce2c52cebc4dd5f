// Round trips between two threads: the benchmark thread hands a token to a partner thread, which hands it
// straight back. Each round trip is two hand-offs. Printed: the kernel's events and waits, a plain condition
// variable, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel.h"

namespace {

void eventRoundTrip(benchmark::State& state) {
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread partner([&] {
    HANDLE handles[2] = {quit, ping};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) SetEvent(pong);
  });
  HANDLE waitOn[1] = {pong};
  for (auto _ : state) {
    SetEvent(ping);
    WaitForMultipleObjects(1, waitOn, FALSE, INFINITE);
  }
  SetEvent(quit);
  partner.join();
  CloseHandle(ping);
  CloseHandle(pong);
  CloseHandle(quit);
}

void conditionVariableRoundTrip(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable wake;
  bool pinged = false;
  bool ponged = false;
  bool quit = false;
  std::thread partner([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return pinged || quit; });
      if (quit) return;
      pinged = false;
      ponged = true;
      wake.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    pinged = true;
    wake.notify_all();
    wake.wait(lock, [&] { return ponged; });
    ponged = false;
  }
  {
    std::lock_guard<std::mutex> guard(mutex);
    quit = true;
  }
  wake.notify_all();
  partner.join();
}

BENCHMARK(eventRoundTrip)->UseRealTime();
BENCHMARK(conditionVariableRoundTrip)->UseRealTime();

// Prints as usual and keeps each benchmark's time per round trip for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) m_nsPerRoundTrip[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  double ns(const std::string& name) const {
    auto found = m_nsPerRoundTrip.find(name);
    return found == m_nsPerRoundTrip.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> m_nsPerRoundTrip;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double events = reporter.ns("eventRoundTrip/real_time");
  const double plain = reporter.ns("conditionVariableRoundTrip/real_time");
  if (events > 0 && plain > 0) {
    std::printf("event hand-off: %.0f ns, condition variable hand-off: %.0f ns, ratio %.2f\n", events / 2,
                plain / 2, events / plain);
  }
  benchmark::Shutdown();
  return 0;
}
