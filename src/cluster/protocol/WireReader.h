#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::cluster::protocol {

// Throws EClusterError(Protocol) with "malformed <what> from the cluster: <why>".
[[noreturn]] void ThrowMalformed(std::string_view what, std::string_view why);

// Reads the fields of one message body in order. Every read checks that the
// bytes are there first, so a short or lying body ends in a Protocol error,
// never in a read past its end; nothing is allocated for a length before
// the bytes it announces are seen to be present.
// Thread safety: one thread at a time; the body must outlive the reader.
class TWireReader {
 public:
  // `what` names the message in errors ("rows", "failure").
  TWireReader(std::string_view body, std::string_view what) : rest_(body), what_(what) {}

  std::uint64_t Uint64();
  std::int64_t Int64();
  double Double();
  std::uint32_t Uint32();
  // The next word without taking it.
  std::uint64_t PeekUint64() const;
  // Zero-terminated text and its padding to the next word.
  std::string Text();
  // A length word, the bytes and their padding.
  std::string Blob();
  // `count` bytes, then their padding to the next word.
  std::string_view Bytes(std::size_t count);
  // Skips the padding after a field of `fieldBytes` bytes (its content is
  // not checked: the engine leaves whatever its buffer held there).
  void SkipPadding(std::size_t fieldBytes);

  std::size_t Remaining() const { return rest_.size(); }
  bool AtEnd() const { return rest_.empty(); }
  // Refuses bytes left over after the last field.
  void ExpectEnd() const;
  [[noreturn]] void Fail(std::string_view why) const;

 private:
  void Need(std::size_t bytes) const;

  std::string_view rest_;
  std::string_view what_;
};

}  // namespace vintrel::cluster::protocol
