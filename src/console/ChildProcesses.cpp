#include "console/ChildProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/FileDescriptor.h"

extern char** environ;

namespace vintrel::console {
namespace {

// posix_spawn's two attribute objects, destroyed on every path.
class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
};

}  // namespace

TChildProcesses::~TChildProcesses() { ReapFinished(); }

int TChildProcesses::Start(const std::vector<std::string>& arguments, std::string_view input) {
  if (arguments.empty()) return EINVAL;
  TSpawnSetup setup;

  // The child's stdin: a socket rather than a pipe, so that writing to a
  // child that has already gone returns an error instead of raising SIGPIPE.
  system::TFileDescriptor ours, theirs;
  if (!input.empty()) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return errno;
    ours = system::TFileDescriptor(pair[0]);
    theirs = system::TFileDescriptor(pair[1]);
    posix_spawn_file_actions_adddup2(&setup.Actions, theirs.Get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&setup.Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.Actions, STDOUT_FILENO, STDERR_FILENO);

  // The server blocks its quit signals in every thread and may ignore
  // SIGPIPE; a helper must get neither of those.
  sigset_t emptyMask, defaults;
  sigemptyset(&emptyMask);
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&setup.Attributes, &emptyMask);
  posix_spawnattr_setsigdefault(&setup.Attributes, &defaults);
  posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0], &setup.Actions, &setup.Attributes, argv.data(), environ);
  if (error != 0) return error;
  running_.push_back({pid, arguments.front()});
  theirs.Close();

  while (!input.empty()) {
    ssize_t sent = ::send(ours.Get(), input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;  // the child is gone or reads nothing: it sees a short input
    input.remove_prefix(static_cast<std::size_t>(sent));
  }
  return 0;
}

std::vector<TFinishedChild> TChildProcesses::ReapFinished() {
  std::vector<TFinishedChild> finished;
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    pid_t result = ::waitpid(it->Pid, &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR)) {
      ++it;
      continue;
    }
    TFinishedChild child{it->Program};
    if (result > 0 && WIFSIGNALED(status)) {
      child.Signal = WTERMSIG(status);
    } else if (result > 0) {
      child.ExitCode = WEXITSTATUS(status);
    }
    // result < 0 (ECHILD): someone else reaped it; nothing more to learn.
    finished.push_back(std::move(child));
    it = running_.erase(it);
  }
  return finished;
}

}  // namespace vintrel::console
