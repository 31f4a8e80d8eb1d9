#include "staticfiles/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "staticfiles/FileCache.h"
#include "staticfiles/HttpDate.h"
#include "staticfiles/MimeTypes.h"
#include "system/FileDescriptor.h"
#include "web/Limits.h"

namespace vintrel::staticfiles {

namespace {

using system::TFileDescriptor;

void ReadWhole(int fd, std::size_t size, std::string& body) {
  body.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, body.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("The file could not be read.");
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  body.resize(done);
}

// The open file when it is a regular file, else an invalid descriptor.
TFileDescriptor OpenRegularFile(const std::filesystem::path& file, struct stat& info) {
  // O_NONBLOCK keeps a FIFO in the web root from blocking the open; it does
  // not affect regular files.
  TFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() >= 0 && (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))) return TFileDescriptor(-1);
  if (fd.Get() >= 0 && static_cast<std::size_t>(info.st_size) > web::kMaxServedFileBytes)
    throw std::runtime_error("The file is too large to be sent.");
  return fd;
}

// The reply's head for the file `info` describes (`lastModified`: its
// modification time as an HTTP date); true when the client's copy is current
// (304, no body needed).
bool AnswerHead(const std::filesystem::path& file, const struct stat& info, std::string lastModified,
                const web::THttpRequest& request, web::THttpReply& reply) {
  const std::time_t modified = info.st_mtime;
  reply.ContentType = ContentTypeFor(file.filename().native());
  reply.SetHeader("Last-Modified", std::move(lastModified));
  reply.AllowCaching = true;
  // HTTP dates carry whole seconds. Only the file's own time means the
  // client's copy is current: a file put back to an older version has an
  // older time than the client's copy and must be sent again.
  if (const auto since = ParseHttpDate(request.Header("If-Modified-Since")); since && *since == modified) {
    reply.Status = 304;
    reply.MutableBody().clear();
    return true;
  }
  reply.Status = 200;
  return false;
}

}  // namespace

bool ServeStaticFile(const std::filesystem::path& file, const web::THttpRequest& request, web::THttpReply& reply) {
  // A file this thread has read before and that has not changed since.
  TFileCache& cache = TFileCache::ForThisThread();
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (const TFileCache::TKeptFile* kept = cache.Find(file.native(), info)) {
      if (!AnswerHead(file, info, kept->LastModified, request, reply)) reply.MutableBody() = kept->Content;
      return true;
    }
  }
  const TFileDescriptor fd = OpenRegularFile(file, info);
  if (fd.Get() < 0) return false;
  if (AnswerHead(file, info, FormatHttpDate(info.st_mtime), request, reply)) return true;
  ReadWhole(fd.Get(), static_cast<std::size_t>(info.st_size), reply.MutableBody());
  cache.Keep(file.native(), info, reply.Body());
  return true;
}

bool ServePageFile(const std::filesystem::path& file, web::THttpReply& reply) {
  struct stat info {};
  const TFileDescriptor fd = OpenRegularFile(file, info);
  if (fd.Get() < 0) return false;
  reply.ContentType = ContentTypeFor(file.filename().native());
  ReadWhole(fd.Get(), static_cast<std::size_t>(info.st_size), reply.MutableBody());
  return true;
}

}  // namespace vintrel::staticfiles
