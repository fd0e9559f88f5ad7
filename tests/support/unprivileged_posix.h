#pragma once

// POSIX test support: runs a check as an unprivileged user. Permission bits
// refuse nothing to root, which is who CI runs as, so a test of a refused
// read or listing runs its check in a child process that has dropped to the
// user "nobody" first. Not running as root, the check runs in a child as the
// current user. The check returns "" when it holds, else what went wrong.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace vs::test_support {

struct UnprivilegedOutcome {
  bool ran = false;      // false: the child could not be started or could not drop privileges
  std::string failure;   // the check's own report, or why it did not run; "" when it held
};

inline UnprivilegedOutcome run_unprivileged(const std::function<std::string()>& check) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {false, "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                             ::setuid(kNobody) != 0 || ::setuid(0) == 0)) {
      ::_exit(2);
    }
    const std::string failure = check();
    for (std::size_t written = 0; written < failure.size();) {
      const ssize_t n = ::write(pipe_ends[1], failure.data() + written, failure.size() - written);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) written += static_cast<std::size_t>(n);
    }
    ::_exit(failure.empty() ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  if (child < 0) {
    ::close(pipe_ends[0]);
    return {false, "fork failed"};
  }
  std::string report;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (n > 0) {
      report.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return {true, "the check's process ended abnormally"};
  if (WEXITSTATUS(status) == 2) return {false, "could not drop to the user nobody (65534)"};
  if (WEXITSTATUS(status) != 0 && report.empty()) report = "the check failed";
  return {true, report};
}

}  // namespace vs::test_support
