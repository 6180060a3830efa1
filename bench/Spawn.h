// Starting a program with its standard output on a pipe, for the benchmarks
// that time a whole process by what it says there.
#pragma once

#include <cstdio>
#include <optional>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace bench {

struct Spawned {
  pid_t pid = 0;
  int output = -1;  // the read end of the child's standard output; the caller closes it
};

// Starts argv[0] with argv; nothing (and the reason on standard error) when
// it could not be started.
inline std::optional<Spawned> SpawnWithOutput(char* const argv[]) {
  int out[2];
  if (::pipe(out) != 0) {
    std::perror("pipe");
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only the child writes: its end closing is how the reader sees it end.
  ::close(out[1]);
  if (spawned != 0) {
    std::perror(argv[0]);
    ::close(out[0]);
    return std::nullopt;
  }
  return Spawned{pid, out[0]};
}

}  // namespace bench
