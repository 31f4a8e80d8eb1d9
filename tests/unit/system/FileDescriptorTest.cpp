#include "system/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace vintrel::system {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(FileDescriptor, EachDescriptorIsClosedOnceByItsLastOwner) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const int readEnd = pipe[0], writeEnd = pipe[1];
  {
    TFileDescriptor first(readEnd);
    TFileDescriptor second(writeEnd);
    first = std::move(second);  // gives up the read end, takes the write end
    EXPECT_FALSE(IsOpen(readEnd));
    EXPECT_FALSE(second.Valid());
    second.Close();  // owns nothing: must not close the write end
    {
      TFileDescriptor third(std::move(first));
      EXPECT_FALSE(first.Valid());
    }
    EXPECT_FALSE(IsOpen(writeEnd));
  }
}

// A signal that meets a write blocked on a full pipe ends it early: with part
// of the bytes written (a short write) or, when none went out yet, with EINTR.
// The program gets signals (quit keys, its helper programs ending) while it
// writes its log, so WriteAll must carry on in both cases.
std::atomic<bool> signalHandled{false};
void NoteSignal(int) { signalHandled = true; }

class TInterruptedWrite : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = NoteSignal;  // no SA_RESTART: the write returns to WriteAll
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_), 0);
    signalHandled = false;
  }
  void TearDown() override { ::sigaction(SIGUSR1, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// The thread's system call when it is blocked in one ("running" otherwise).
std::string CurrentSyscall(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
  std::string number;
  file >> number;
  return number;
}

TEST_P(TInterruptedWrite, WriteAllDeliversEveryByteInOrder) {
  const bool pipeFullBeforeTheWrite = GetParam();
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  TFileDescriptor readEnd(pipe[0]), writeEnd(pipe[1]);
  ::fcntl(writeEnd.Get(), F_SETPIPE_SZ, 4096);
  const int capacity = ::fcntl(writeEnd.Get(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);

  const std::string filler(pipeFullBeforeTheWrite ? capacity : 0, '-');
  if (!filler.empty()) {
    ASSERT_TRUE(WriteAll(writeEnd.Get(), filler));
  }
  std::string bytes;
  for (int i = 0; bytes.size() < 2 * static_cast<std::size_t>(capacity); ++i) bytes += std::to_string(i) + ',';

  std::promise<std::pair<pthread_t, pid_t>> writerIds;
  auto written = std::async(std::launch::async, [&] {
    writerIds.set_value({::pthread_self(), static_cast<pid_t>(::syscall(SYS_gettid))});
    const bool whole = WriteAll(writeEnd.Get(), bytes);
    writeEnd.Close();
    return whole;
  });
  const auto [writer, writerId] = writerIds.get_future().get();

  // Wait until the write is blocked with the pipe full: after part of the
  // bytes, or before the first one.
  const std::string blockedInWrite = std::to_string(SYS_write);
  for (;;) {
    int queued = 0;
    ASSERT_EQ(::ioctl(readEnd.Get(), FIONREAD, &queued), 0);
    if (queued == capacity && CurrentSyscall(writerId) == blockedInWrite) break;
    std::this_thread::yield();
  }
  ASSERT_EQ(::pthread_kill(writer, SIGUSR1), 0);
  // The handler runs once the interrupted write has returned; reading only
  // then keeps the write from going on into the room that reading makes.
  while (!signalHandled) std::this_thread::yield();

  std::string received;
  char buffer[1024];
  for (ssize_t n; (n = ::read(readEnd.Get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    received.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(written.get());
  EXPECT_EQ(received, filler + bytes);
}

INSTANTIATE_TEST_SUITE_P(FileDescriptor, TInterruptedWrite, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BeforeAnyByte" : "AfterPartOfTheBytes"; });

TEST(FileDescriptor, WriteAllFailsWhenTheWriteFails) {
  const TFileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.Valid());
  EXPECT_FALSE(WriteAll(full.Get(), "entry\r\n"));
}

}  // namespace
}  // namespace vintrel::system
