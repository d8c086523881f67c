// Rewrites an installation's PRESENT file from a table of contents without
// ever leaving it half-written.
#ifndef KOV_TRANSACTIONS_PRESENTWRITER_H
#define KOV_TRANSACTIONS_PRESENTWRITER_H

class KOVINSToc;
class KOVINSInstToc;

namespace kovtxn {

// Writes `table` in the PRESENT format to `tempPath` (a file of the same
// control folder `controlFolder` whose name no list name can take), flushes it
// to the disk, resets the attributes of `presentPath` and renames the new file
// over it in one move, then makes the folder's entries durable.
//
// 0 on success. Otherwise the errno value of the step that failed (EINVAL for
// a table that was never read, which would write an empty PRESENT); the old
// PRESENT is then as it was and the temporary file is gone. A table that knows
// its file's bytes (LoadedTable) takes the written ones.
int WritePresent(KOVINSToc& table, const char* presentPath, const char* tempPath,
                 const char* controlFolder);

// The table of `presentPath` loaded anew in place of `held` when the file's
// bytes are no longer those `held` was loaded from (or last wrote): another
// process has rewritten it. Null when `held` still holds what the file says,
// when `held` is null (no table was loaded, and none is made up) or when the
// file does not read or load cleanly (the held table then stays). The caller
// owns the new table.
KOVINSInstToc* FreshTable(const KOVINSToc* held, const char* presentPath);

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_PRESENTWRITER_H
