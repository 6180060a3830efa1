// Whole-process figures: runs two programs alternately, many times, and
// reports for each the median wall time from spawn until the program says
// on standard output that its window is shown and idle, and the median peak
// resident memory of the whole run. Alternating keeps machine noise the
// same for both.
// Usage: startup RUNS [--via LAUNCHER] PROGRAM FLOOR_PROGRAM
// With --via, both programs are started through LAUNCHER (for Windows
// programs, the script that runs them under Wine); it must exec the program
// in its own process, so that the figures are the program's.
// Prints: "<program ms> <program KiB> <floor ms> <floor KiB>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Spawn.h"

namespace {

struct Sample {
  std::vector<double> ms;
  std::vector<long> kib;
};

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char* g_launcher = nullptr;

bool runOnce(const char* program, Sample& into) {
  char* direct[] = {const_cast<char*>(program), nullptr};
  char* launched[] = {const_cast<char*>(g_launcher), const_cast<char*>(program), nullptr};
  char** argv = g_launcher ? launched : direct;
  const auto start = std::chrono::steady_clock::now();
  const std::optional<bench::Spawned> child = bench::SpawnWithOutput(argv);
  if (!child)
    return false;
  // The first byte on standard output marks "shown and idle".
  char byte = 0;
  const bool saidIdle = ::read(child->output, &byte, 1) == 1;
  const auto idle = std::chrono::steady_clock::now();
  ::close(child->output);
  int status = 0;
  rusage usage{};
  if (wait4(child->pid, &status, 0, &usage) != child->pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !saidIdle) {
    std::fprintf(stderr, "%s failed\n", program);
    return false;
  }
  into.ms.push_back(std::chrono::duration<double, std::milli>(idle - start).count());
  into.kib.push_back(usage.ru_maxrss);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 6 && std::string_view(argv[2]) == "--via") {
    g_launcher = argv[3];
    argv[2] = argv[4];
    argv[3] = argv[5];
    argc = 4;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s RUNS [--via LAUNCHER] PROGRAM FLOOR_PROGRAM\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  Sample program, floor;
  // One warm-up each, so the first run's disk cache misses do not count.
  if (!runOnce(argv[2], program) || !runOnce(argv[3], floor))
    return 1;
  program = {};
  floor = {};
  for (int i = 0; i < runs; ++i) {
    if (!runOnce(argv[2], program) || !runOnce(argv[3], floor))
      return 1;
  }
  std::printf("%.2f %ld %.2f %ld\n", median(program.ms), median(program.kib), median(floor.ms), median(floor.kib));
  return 0;
}
