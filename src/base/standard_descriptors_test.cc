#include "base/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace pr {
namespace {

// What one descriptor refers to, as (device, inode) of the file or the character device number.
bool SameFile(int fd, const struct stat& want) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino;
}

// Runs OpenStandardDescriptors in a child whose descriptors in `closed` (a mask of bits 0-2)
// are closed and the others are a pipe. The child's exit status: 0 when every closed one is
// /dev/null afterwards, every other one still the pipe, and the next open() gets 3 or above;
// else the number of the first check that failed.
int RunWithClosed(int closed) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    struct stat null_st, pipe_st;
    if (::stat("/dev/null", &null_st) != 0 || ::fstat(pipe_fds[1], &pipe_st) != 0) _exit(10);
    for (int fd = 0; fd <= 2; ++fd) {
      if (closed & (1 << fd)) {
        ::close(fd);
      } else if (::dup2(pipe_fds[1], fd) != fd) {
        _exit(11);
      }
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (!OpenStandardDescriptors().ok()) _exit(12);
    for (int fd = 0; fd <= 2; ++fd) {
      if (!SameFile(fd, (closed & (1 << fd)) ? null_st : pipe_st)) _exit(20 + fd);
    }
    if (::open("/dev/null", O_RDONLY) < 3) _exit(30);
    _exit(0);
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(OpenStandardDescriptorsTest, FillsOnlyTheClosedOnesWithDevNull) {
  for (int closed = 0; closed < 8; ++closed) {
    SCOPED_TRACE("closed mask " + std::to_string(closed));
    EXPECT_EQ(RunWithClosed(closed), 0);
  }
}

}  // namespace
}  // namespace pr
