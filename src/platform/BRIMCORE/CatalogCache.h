// The process-wide cache of read catalogs, so that a message fetched again and
// again does not read and parse its catalog file each time.
//
// An entry is keyed by the catalog file's path and holds while the file's size
// and modification time are those it was read with; a changed file is read
// again. Safe to use from several threads.
#ifndef KOV_BRIMCORE_CATALOGCACHE_H
#define KOV_BRIMCORE_CATALOGCACHE_H

#include <memory>
#include <string>

#include "KOVFileSystem.h"
#include "KOVMsgCatalog.h"

namespace kovcatalog {

// The entries of the catalog file `path`, whose Stat gave `info`: from the
// cache when the file is unchanged, else read through the current file system
// and parsed. Null when the file cannot be read; the table is shared and never
// changed, so it stays valid for as long as the caller holds it.
std::shared_ptr<const KOVMsgCatalog::Table> CachedCatalog(const std::string& path,
                                                          const KOVFileInfo& info);

}  // namespace kovcatalog

#endif  // KOV_BRIMCORE_CATALOGCACHE_H
