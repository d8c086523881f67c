// The table-of-contents library: the table of installed items of one
// installation, loaded from its PRESENT file, asked, changed in memory and
// written back.
//
// A PRESENT file (format 1) is text, one record a line, fields separated by
// blanks or tabs, LF or CR LF line ends; empty lines and lines whose first
// non-blank character is '#' are passed over:
//   KOVINS-PRESENT 1                 the first line, exactly
//   toc GA <level>                   the general-availability table, exactly one, first
//   toc SP <n> <name>                a service-pack table at level n (1 to 999999),
//                                    each level once
//   toc HF <n> <name>                the installed hot fix at level n (1 to 255), at most one
//   item <kind> <name> [<product>]   an item of the table above it; only a package
//                                    names a product, and a hot fix holds packages only
// Kinds: component, product, config, package. Names, products and the GA level
// are 1 to 255 characters of A-Z a-z 0-9 . _ + - not beginning with '.'; names
// (of items and of SP and HF tables) are unique within the file. Lines have at
// most 4096 characters and no NUL byte.
//
// A file that cannot be read gives GetNbToc() == -1 and no message. Any fault
// in a file that was read leaves the information message
// "<file>:<line>: <what>\n" and a table that answers like an empty one
// (GetNbToc() 0, levels 0, texts null). The first fault ends the load.
//
// Trouble while loading or removing is reported through one information
// message per process (sResetInfoMsg, sGetInfoMsg, sClearInfoMsg), guarded by
// a mutex; callers reset it before the call, fetch it after, and clear it when
// done. The sequence must not interleave with another thread's.
//
// Texts handed out (GA level, hot-fix name) belong to the table and stay valid
// as long as the table object lives, also after Remove took their record out.
#ifndef KOVINSTOC_H
#define KOVINSTOC_H

#include <iosfwd>
#include <memory>
#include <string>

#include "INVENTA_export.h"
#include "KOVINSStockNameInst.h"

// Item kinds.
enum KOVINSPkg {
  KOVINSPkgComponent = 1,
  KOVINSPkgProduct = 2,
  KOVINSPkgConfig = 4,
  KOVINSPkgPackage = 8,
};

// Item filters: 0 every item; 1 items of SP and HF tables (delivered); 4 items
// of GA and SP tables (released). Another value matches nothing.
enum KOVINSType {
  KOVINSTypeAll = 0,
  KOVINSTypeDelivered = 1,
  KOVINSTypeReleased = 4,
};

class INVENTA_EXPORT KOVINSToc {
 public:
  KOVINSToc();
  virtual ~KOVINSToc();
  KOVINSToc(const KOVINSToc&) = delete;
  KOVINSToc& operator=(const KOVINSToc&) = delete;

  // The process's information message.
  static void sResetInfoMsg();
  // Sets `text` to the message, or leaves it as it is when there is none. The
  // text belongs to the library until sClearInfoMsg or sResetInfoMsg.
  static void sGetInfoMsg(char*& text);
  static void sClearInfoMsg();

  // The number of tables of contents in the table; -1 when the file could not
  // be read.
  int GetNbToc() const;
  // The GA level text, or null without a GA table. Owned by the table.
  char* GetGALevel() const;
  // With 1 (any non-zero value) the current service-pack level: the highest
  // level among the SP tables, 0 when none; with 0 the last one: the highest
  // among the others, 0 when none. Both follow Remove.
  int GetSPKLevel(int current) const;
  // The name of the SP table at `level`, or at level 0 the GA level text
  // (what a hot fix names as the level it was made against); null when the
  // table has none at that level. Owned by the table.
  char* GetSPKName(int level) const;
  // The hot fix's level (0 without one) and name (null without one).
  int GetHFXLevel() const;
  char* GetHFXName() const;

  // 1 when the table holds an item `name` that the filter (KOVINSType)
  // covers, else 0. Tables of contents are no items.
  int IsInstalled(const char* name, int type) const;
  // Appends to `list` the names of the items of `kind` (one KOVINSPkg value)
  // that the filter covers, in table order. A null list asks for nothing.
  // Returns the number added. `reserved` is not looked at.
  int GetPackageInst(int kind, int type, KOVINSStockNameInst* list, int reserved) const;

  // Takes the item `name` out when the filter covers its table, or, for the
  // name of an SP or HF table, that whole table when the filter covers it (1:
  // SP and HF, 4: SP, 0: both). A table left without items goes too; the GA
  // table never goes. A name in the table that the filter does not cover
  // leaves an information message; a name not in the table (or already
  // removed) changes nothing and leaves none. Returns 1 when something was
  // taken out, 0 otherwise. Costs O(1) on average.
  int Remove(const char* name, int type);

  // Checks the installation folder against the table; writes one line per
  // finding to `out`. 0: the folder, its control folder, or a .toc file is
  // missing (<name>.toc in control for every item of the GA and SP tables, and
  // <hot-fix name>.toc; a path that does not fit counts as missing); else 2:
  // some product is below the current service-pack level (a product's level
  // is the highest of its own table's, GA counting 0, and of the SP tables
  // holding a package for it); else 1, with nothing written. Every `mode`
  // checks the same; `reserved` is not looked at.
  int CheckIntegrity(std::ostream& out, const char* folder, int mode, int reserved) const;

  // Writes the table in the canonical PRESENT form: records in table order,
  // one blank between fields, each record ended by "\n" (a text-mode stream
  // makes it the platform's line end), removed records left out. Reading a
  // canonical file and writing it gives back the same bytes. A table without
  // a GA table (a failed or unreadable load) writes nothing and sets the
  // stream's failbit.
  friend INVENTA_EXPORT std::ostream& operator<<(std::ostream& out, KOVINSToc& toc);

  struct Table;  // the loaded records

 protected:
  // Replaces the table with the records of `text`, the content of the file
  // `fileName` (named in messages). The second form keeps `text` itself as
  // the table's storage instead of a copy of it.
  void LoadFromText(const char* fileName, const std::string& text);
  void LoadFromText(const char* fileName, std::string&& text);
  // Replaces the table with an empty one whose file could not be read.
  void MarkUnreadable();

 private:
  std::unique_ptr<Table> table_;
};

// The table of one installation, loaded from its PRESENT file through the
// current KOVFileSystem. The path itself is named in messages.
class INVENTA_EXPORT KOVINSInstToc : public KOVINSToc {
 public:
  explicit KOVINSInstToc(const char* presentPath);
  ~KOVINSInstToc() override;
};

INVENTA_EXPORT std::ostream& operator<<(std::ostream& out, KOVINSToc& toc);

#endif  // KOVINSTOC_H
