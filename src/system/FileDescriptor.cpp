/*
 * Implements moving and closing for the owning descriptor wrapper, plus a loop that writes a whole
 * buffer.
 */
#include "system/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vintrel::system {

TFileDescriptor::TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  // Guards against self-move, which would otherwise close the very descriptor it is about to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void TFileDescriptor::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin forever.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace vintrel::system
