#pragma once

#include <string_view>

namespace vintrel::system {

// Owns one open file descriptor (or none: -1) and closes it when it goes.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& other) noexcept;
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all of `bytes` to `fd`, again after each short write or signal;
// false when a write fails or writes nothing.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace vintrel::system
