#include "CatalogCache.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "CatalogParser.h"

namespace kovcatalog {
namespace {

// More distinct catalog files than this in one process is no use we know of;
// past it the cache starts afresh rather than grow without end.
constexpr std::size_t kMaxEntries = 64;

struct Entry {
  std::uint64_t size;
  std::int64_t modified_ns;
  std::shared_ptr<const KOVMsgCatalog::Table> table;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: usable until the process ends
  return *cache;
}

}  // namespace

std::shared_ptr<const KOVMsgCatalog::Table> CachedCatalog(const std::string& path,
                                                          const KOVFileInfo& info) {
  Cache& cache = TheCache();
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.entries.find(path);
    if (it != cache.entries.end() && it->second.size == info.size &&
        it->second.modified_ns == info.modified_ns) {
      return it->second.table;
    }
  }
  // Read and parse without the lock: other catalogs stay available meanwhile.
  std::string content;
  if (KOVReadWholeFile(path.c_str(), &content) != 0) return nullptr;
  auto table = std::make_shared<KOVMsgCatalog::Table>();
  ParseCatalog(content, table.get(), nullptr);

  std::lock_guard<std::mutex> lock(cache.mutex);
  if (cache.entries.size() >= kMaxEntries && cache.entries.count(path) == 0) {
    cache.entries.clear();
  }
  cache.entries[path] = Entry{info.size, info.modified_ns, table};
  return table;
}

}  // namespace kovcatalog
