/*
 * Keeps finished read replies for one version of one database file. Serve and Keep each find the
 * watch with WatchOf, read the file's version now with CurrentVersion, and build the key with
 * FullKey. A version that differs from the cached one empties the cache through TakeVersion. ages_
 * holds each key of entries_ once, in insertion order, and Evict keeps bytes_ equal to the sum of
 * the kept entries' Bytes.
 */
#include "dispatch/ReplyCache.h"

#include <iterator>

#include "db/DatabaseFileWatch.h"
#include "dispatch/reply/ReplyCompression.h"

namespace vintrel::dispatch {

namespace {

// What an entry costs beyond its bytes: the map's and the list's nodes,
// the shared entry, the strings' own sizes.
constexpr std::size_t kEntryOverheadBytes = 256;

web::TDataVersion ToDataVersion(const db::TFileVersion& version) {
  return {version.Device, version.Inode, version.ChangeTimeNanoseconds, version.ChangeCounter};
}

}  // namespace

TReplyCache::TReplyCache(std::size_t budgetBytes, bool compressionEnabled, TLog log)
    : budgetBytes_(budgetBytes), compressionEnabled_(compressionEnabled), log_(std::move(log)) {}

TReplyCache::~TReplyCache() = default;

// The first caller opens the watch under watchMutex_, and the release store pairs with the acquire
// load so later callers skip the mutex. A failed Open leaves watch_ empty, so a later call tries
// again.
const db::TDatabaseFileWatch* TReplyCache::WatchOf(const std::string& databasePath) {
  const db::TDatabaseFileWatch* watch = boundWatch_.load(std::memory_order_acquire);
  if (watch == nullptr) {
    const std::lock_guard lock(watchMutex_);
    if (!watch_) {
      watch_ = db::TDatabaseFileWatch::Open(databasePath);
      if (!watch_) return nullptr;
      boundWatch_.store(watch_.get(), std::memory_order_release);
    }
    watch = watch_.get();
  }
  return watch->Path() == databasePath ? watch : nullptr;
}

std::optional<web::TDataVersion> TReplyCache::CurrentVersion(const db::TDatabaseFileWatch& watch) {
  const std::optional<db::TFileVersion> version = watch.Current();
  if (version) return ToDataVersion(*version);
  if (watch.Replaced() && log_ && !replacedLogged_.exchange(true)) {
    log_("The database file " + watch.Path() +
         " was replaced or removed while the server ran: replies are no longer kept");
  }
  return std::nullopt;
}

// The encoding comes first and a newline separates it from the key, so the same key under two
// encodings gives two entries.
std::string TReplyCache::FullKey(const web::THttpRequest& request, const std::string& key) const {
  std::string full(ChosenEncoding(request, compressionEnabled_));
  full.push_back('\n');
  full.append(key);
  return full;
}

void TReplyCache::TakeVersion(const std::optional<web::TDataVersion>& version) {
  // An equal version, including both being empty, leaves the entries alone; emptyings_ counts only
  // the clearing of a non-empty cache.
  if (version_ == version) return;
  if (!entries_.empty()) {
    emptyings_.fetch_add(1, std::memory_order_relaxed);
    entries_.clear();
    ages_.clear();
    bytes_ = 0;
  }
  version_ = version;
}

void TReplyCache::Evict(std::unordered_map<std::string, TSlot>::iterator slot) {
  bytes_ -= slot->second.Entry->Bytes;
  ages_.erase(slot->second.Age);
  entries_.erase(slot);
}

bool TReplyCache::Serve(const web::THttpRequest& request, const std::string& databasePath, const std::string& key,
                        web::THttpReply& reply) {
  if (!Enabled()) return false;
  const db::TDatabaseFileWatch* watch = WatchOf(databasePath);
  if (watch == nullptr) return false;
  const std::optional<web::TDataVersion> current = CurrentVersion(*watch);
  const std::string fullKey = FullKey(request, key);

  std::shared_ptr<const TEntry> entry;
  bool sameVersion = false;
  {
    // A lookup is made only when the versions match and the file's version is known; with no
    // readable version nothing is served.
    const std::shared_lock lock(mutex_);
    sameVersion = version_ == current;
    if (sameVersion && current) {
      if (const auto slot = entries_.find(fullKey); slot != entries_.end()) entry = slot->second.Entry;
    }
  }
  if (!sameVersion) {
    // Another thread may have taken the new version between the two locks; TakeVersion then finds
    // it equal and does nothing.
    const std::unique_lock lock(mutex_);
    TakeVersion(current);
  }
  if (!entry) {
    misses_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  hits_.fetch_add(1, std::memory_order_relaxed);
  reply.ContentType = entry->ContentType;
  reply.MutableBody() = entry->Body;
  for (const auto& [name, value] : entry->Headers) reply.SetHeader(name, value);
  return true;
}

void TReplyCache::Keep(const web::THttpRequest& request, const web::THttpReply& reply) {
  if (!Enabled() || !reply.KeepTicket || reply.Status != 200 || reply.CostlyStep) return;
  const web::TKeepTicket& ticket = *reply.KeepTicket;
  const db::TDatabaseFileWatch* watch = WatchOf(ticket.DatabasePath);
  if (watch == nullptr) return;
  // Made from the file as it is now, not only as the cache last saw it.
  if (CurrentVersion(*watch) != ticket.Version) return;

  std::string fullKey = FullKey(request, ticket.Key);
  auto entry = std::make_shared<TEntry>();
  entry->ContentType = reply.ContentType;
  entry->Body = reply.Body();
  entry->Headers = reply.Headers;
  // The key counts twice because the map and ages_ each hold it. A 10-byte key, a 9-byte type, a
  // 1000-byte body and one 4+15-byte header give 256+20+9+1000+19 = 1304.
  entry->Bytes = kEntryOverheadBytes + 2 * fullKey.size() + entry->ContentType.size() + entry->Body.size();
  for (const auto& [name, value] : entry->Headers) entry->Bytes += name.size() + value.size();
  // An entry larger than the whole budget is refused before the lock; otherwise the loop below
  // would empty the cache and the entry would still not fit.
  if (entry->Bytes > budgetBytes_) return;

  const std::unique_lock lock(mutex_);
  // This is checked again under the exclusive lock, because the cache may have moved to another
  // version since the file was read.
  if (version_ != ticket.Version) return;
  if (const auto existing = entries_.find(fullKey); existing != entries_.end()) Evict(existing);
  while (bytes_ + entry->Bytes > budgetBytes_ && !ages_.empty()) Evict(entries_.find(ages_.front()));
  bytes_ += entry->Bytes;
  ages_.push_back(fullKey);
  entries_.emplace(std::move(fullKey), TSlot{std::move(entry), std::prev(ages_.end())});
}

TReplyCacheFigures TReplyCache::Figures() const {
  TReplyCacheFigures figures;
  figures.Hits = hits_.load(std::memory_order_relaxed);
  figures.Misses = misses_.load(std::memory_order_relaxed);
  figures.Emptyings = emptyings_.load(std::memory_order_relaxed);
  const std::shared_lock lock(mutex_);
  figures.Entries = entries_.size();
  figures.Bytes = bytes_;
  return figures;
}

}  // namespace vintrel::dispatch
