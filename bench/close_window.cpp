// How long a program lives on after its window has gone: runs two programs
// alternately with "--close" (see CloseOnRequest.h), many times, and reports
// for each the median and the longest time from the window's hiding to the
// end of the process. Alternating keeps machine noise the same for both.
// Usage: close_window RUNS PROGRAM FLOOR_PROGRAM
// Prints: "<program median ms> <program max ms> <floor median ms> <floor max ms>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Spawn.h"

namespace {

bool runOnce(const char* program, std::vector<double>& into) {
  char close[] = "--close";
  char* argv[] = {const_cast<char*>(program), close, nullptr};
  const std::optional<bench::Spawned> child = bench::SpawnWithOutput(argv);
  if (!child)
    return false;
  std::string said;
  char chunk[256];
  ssize_t n = 0;
  while ((n = ::read(child->output, chunk, sizeof chunk)) > 0)
    said.append(chunk, size_t(n));
  ::close(child->output);
  int status = 0;
  const bool ended = ::waitpid(child->pid, &status, 0) == child->pid;
  const auto end = std::chrono::steady_clock::now().time_since_epoch();
  const auto at = said.find("hidden ");
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
    std::fprintf(stderr, "%s failed\n", program);
    return false;
  }
  const long long hidden = std::atoll(said.c_str() + at + 7);
  into.push_back(double(std::chrono::nanoseconds(end).count() - hidden) / 1e6);
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double longest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM FLOOR_PROGRAM\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<double> program, floor;
  for (int i = 0; i < runs; ++i) {
    if (!runOnce(argv[2], program) || !runOnce(argv[3], floor))
      return 1;
  }
  std::printf("%.2f %.2f %.2f %.2f\n", median(program), longest(program), median(floor), longest(floor));
  return 0;
}
