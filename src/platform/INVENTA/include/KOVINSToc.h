// The table-of-contents library: the table of installed items of one
// installation, loaded from its PRESENT file, asked, changed in memory and
// written back.
//
// A PRESENT file (format 1) is text, one record a line:
//   KOVINS-PRESENT 1
//   toc GA <level>            the general-availability table, exactly one, first
//   toc SP <n> <name>         a service-pack table at level n (1 to 999999)
//   toc HF <n> <name>         the installed hot fix at level n (1 to 255), at most one
//   item <kind> <name> [<product>]   an item of the table above it
// Kinds: component, product, config, package. Names are 1 to 255 characters of
// A-Z a-z 0-9 . _ + - not beginning with '.', unique within the file.
//
// Trouble while loading or removing is reported through one information
// message per process (sResetInfoMsg, sGetInfoMsg, sClearInfoMsg); callers
// reset it before the call, fetch it after, and clear it when done.
#ifndef KOVINSTOC_H
#define KOVINSTOC_H

#include <iosfwd>
#include <string>
#include <memory>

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

  // The number of tables of contents; -1 when the file could not be opened.
  int GetNbToc() const;
  // The GA level text, or null without a GA table. Owned by the table.
  char* GetGALevel() const;
  // With 1 the current service-pack level (highest SP level, 0 when none);
  // with 0 the last one (highest among the others, 0 when none).
  int GetSPKLevel(int current) const;
  // The hot fix's level (0 without one) and name (null without one).
  int GetHFXLevel() const;
  char* GetHFXName() const;

  // Non-zero when an item `name` matches the filter.
  int IsInstalled(const char* name, int type) const;
  // Adds to `list` the names of the items of `kind` that match the filter, in
  // table order. A null list asks for nothing. Returns the number added.
  int GetPackageInst(int kind, int type, KOVINSStockNameInst* list, int reserved) const;

  // Takes the item `name` out, or the whole SP or HF table of that name, when
  // the filter matches it (see the file format notes in the README). Returns 1
  // when something was taken out, 0 otherwise.
  int Remove(const char* name, int type);

  // Checks the installation folder against the table; writes one line per
  // finding to `out`. 0: the folder, its control folder or a .toc file is
  // missing; 2: some product is not at the current service-pack level; 1: all
  // is well.
  int CheckIntegrity(std::ostream& out, const char* folder, int mode, int reserved) const;

  // Writes the table in the PRESENT format.
  friend INVENTA_EXPORT std::ostream& operator<<(std::ostream& out, KOVINSToc& toc);

  struct Table;  // the loaded records

 protected:
  // Parses `text` (the content of file `fileName`, named in messages).
  void LoadFromText(const char* fileName, const std::string& text);
  void MarkUnreadable();

 private:
  std::unique_ptr<Table> table_;
};

// The table of one installation, loaded from its PRESENT file through the
// current KOVFileSystem.
class INVENTA_EXPORT KOVINSInstToc : public KOVINSToc {
 public:
  explicit KOVINSInstToc(const char* presentPath);
  ~KOVINSInstToc() override;
};

INVENTA_EXPORT std::ostream& operator<<(std::ostream& out, KOVINSToc& toc);

#endif  // KOVINSTOC_H
