// Runs one command and prints its exit status, its processor time in ms
// (user + system, with the children it waited for) and its peak resident
// memory in KiB, from wait4(). A small program of its own because a child's
// peak memory starts at what its parent held when it forked: spawned from
// Python, every figure would start at Python's 14 MiB.
// Usage: bench_spawn_usage PROGRAM [ARGUMENTS...]
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: bench_spawn_usage PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
    return 1;
  const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::printf("%d %.3f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ms,
              usage.ru_maxrss);
  return 0;
}
