/*
 * Compresses a reply body with zlib when the request accepts gzip or deflate and the reply is a
 * large enough 200 with a text type. ChosenEncoding picks the coding from Accept-Encoding.
 * CompressReplyIfWorthIt checks the reply, takes this thread's stream for that wrapper, and swaps
 * in the compressed body only when zlib finishes. Each thread keeps its own pair of streams, set
 * up on first use and reset for each later reply.
 */
#include "dispatch/reply/ReplyCompression.h"

#include <zlib.h>

#include <climits>

#include "text/TextUtil.h"

namespace vintrel::dispatch {

using text::ToLowerAscii;
using text::EqualsIgnoreCase;
using text::ContainsIgnoreCase;

namespace {

constexpr int kCompressionLevel = Z_DEFAULT_COMPRESSION;
constexpr int kMemoryLevel = 8;
constexpr int kZlibWindowBits = 15;       // zlib wrapper: what "deflate" means on the wire
// Adding 16 to the 15-bit window makes zlib write a gzip header and trailer instead of the zlib
// ones.
constexpr int kGzipWindowBits = 15 + 16;  // gzip wrapper

// One deflate stream, set up on first use and reset between replies: a fresh
// deflateInit2/deflateEnd per reply costs far more than the compression of a
// small body.
class TDeflateStream {
 public:
  explicit TDeflateStream(int windowBits) : windowBits_(windowBits) {}
  ~TDeflateStream() {
    if (ready_) deflateEnd(&stream_);
  }
  TDeflateStream(const TDeflateStream&) = delete;
  TDeflateStream& operator=(const TDeflateStream&) = delete;

  // The compressed form of `input`, or false when zlib fails (the caller
  // then sends the body as it is).
  bool Compress(const std::string& input, std::string& output) {
    // avail_in is a uInt, so a larger body would be cut short by the cast; such a body is sent
    // uncompressed.
    if (!Prepare() || input.size() > UINT_MAX) return false;
    // deflateBound gives the most that deflate can write for this input size, so a single Z_FINISH
    // call can end the stream and Z_STREAM_END is the only success. total_out counts from the last
    // reset, so it is this reply's length.
    output.resize(deflateBound(&stream_, static_cast<uLong>(input.size())));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = reinterpret_cast<Bytef*>(output.data());
    stream_.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream_, Z_FINISH);
    output.resize(stream_.total_out);
    return result == Z_STREAM_END;
  }

 private:
  bool Prepare() {
    // When deflateInit2 fails, ready_ stays false and the next use tries again. Zeroing the stream
    // first leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    if (ready_) return deflateReset(&stream_) == Z_OK;
    stream_ = z_stream{};
    ready_ =
        deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, windowBits_, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    return ready_;
  }

  int windowBits_;
  bool ready_ = false;
  z_stream stream_{};
};

// Each worker thread compresses with its own streams.
struct TThreadStreams {
  TDeflateStream Gzip{kGzipWindowBits};
  TDeflateStream Zlib{kZlibWindowBits};
};

TThreadStreams& StreamsOfThisThread() {
  thread_local TThreadStreams streams;
  return streams;
}

bool IsCompressibleType(std::string_view contentType) {
  const std::string mediaType = ToLowerAscii(text::MediaTypeOf(contentType));
  return mediaType.starts_with("text/") || mediaType == "application/x-javascript";
}

bool HasHeader(const web::THttpReply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.Headers) {
    if (EqualsIgnoreCase(key, name)) return true;
  }
  return false;
}

}  // namespace

std::string_view ChosenEncoding(const web::THttpRequest& request, bool enabled) {
  if (!enabled) return {};
  const std::string acceptEncoding = request.Header("Accept-Encoding");
  // The match is on substrings. "x-gzip" contains "gzip", so this test covers both, and gzip wins
  // over deflate in any order: "deflate, x-gzip" gives "x-gzip".
  if (ContainsIgnoreCase(acceptEncoding, "gzip")) {
    return ContainsIgnoreCase(acceptEncoding, "x-gzip") ? "x-gzip" : "gzip";
  }
  if (ContainsIgnoreCase(acceptEncoding, "deflate")) {
    return ContainsIgnoreCase(acceptEncoding, "x-deflate") ? "x-deflate" : "deflate";
  }
  return {};
}

void CompressReplyIfWorthIt(const web::THttpRequest& request, web::THttpReply& reply, bool enabled,
                            std::size_t minimumSize) {
  if (!enabled || reply.Status != 200 || reply.Body().size() < minimumSize) return;
  if (!IsCompressibleType(reply.ContentType) || HasHeader(reply, "Content-Encoding")) return;

  const std::string_view encoding = ChosenEncoding(request, enabled);
  if (encoding.empty()) return;
  // "gzip" and "x-gzip" take the gzip wrapper; "deflate" and "x-deflate" take the zlib wrapper.
  TDeflateStream* stream =
      encoding.ends_with("gzip") ? &StreamsOfThisThread().Gzip : &StreamsOfThisThread().Zlib;

  std::string compressed;
  if (!stream->Compress(reply.Body(), compressed)) return;
  // On failure the body is left untouched. On success, swap hands over the compressed bytes
  // without a copy, and Vary tells caches that the body depends on Accept-Encoding.
  reply.MutableBody().swap(compressed);
  reply.SetHeader("Content-Encoding", std::string(encoding));
  reply.SetHeader("Vary", "Accept-Encoding");
}

}  // namespace vintrel::dispatch
