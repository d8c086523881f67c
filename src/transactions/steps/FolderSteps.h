// FolderSteps: the renames and deletions of the passes over the entries of
// control lists, each taken in the folder of its files.
//
// A list's entries come folder by folder (a thousand files to a folder), so
// at the second step in a row in one folder the folder is opened (KOVFolder)
// and the next steps in it do not walk the folder's path again: on POSIX a
// rename relative to the open folder costs a third of one given two whole
// paths. A step in another folder lets it go; where a folder cannot be
// opened, its steps are the path calls themselves. Each call answers as the framework's
// function of the same name (KOVDeleteFile, KOVRenameFile,
// KOVResetFileAttributes) would on the same paths.
//
// Steps of a transaction are contained: made with a base folder, each folder
// is opened beneath it at its first step (a link on the way may lead
// elsewhere inside, never out), and every step goes through that folder,
// never the path; Admit says first whether an entry's files may be touched.
//
// The steps' renames and deletions are durable only once their folders are
// flushed: the steps note each folder they changed (a rename's target
// folder too) in a TouchedFolders, which the transaction flushes, each
// folder once, before its record goes, so that a power cut after the
// record is gone cannot bring back what the passes changed. One flush per
// folder, not per file; above a few folders, one flush of the file system
// that holds them (where the platform can), which on a disk costs about what
// one folder's flush does.
#ifndef KOV_TRANSACTIONS_FOLDERSTEPS_H
#define KOV_TRANSACTIONS_FOLDERSTEPS_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KOVFileSystem.h"

namespace kovtxn {

// The folders whose entries a transaction's steps changed, for one flush of
// each before its record goes.
class TouchedFolders {
 public:
  // Above this many folders, Flush flushes their file systems as a whole.
  enum { kFoldersFlushedOneByOne = 8 };

  void Add(std::string folder);
  // Adds the folders of `other` (a worker's), which is left empty.
  void Take(TouchedFolders& other);
  // Makes the entries of every folder added durable: each folder once, or,
  // above `one_by_one` folders, each file system holding them once (each
  // folder once where the platform cannot). 0, or the errno value of the
  // first failure, whose folder goes into `*failed` when it is not null
  // (one by one, every folder is still flushed).
  int Flush(std::string* failed = nullptr, std::size_t one_by_one = kFoldersFlushedOneByOne);

 private:
  std::vector<std::string> folders_;  // in order, repeats dropped at Flush
};

// Where the steps of a transaction may go: below its base folder, each
// folder reached without leaving it. The installation folders are the
// administrator's layout, trusted as they are: the one that holds the
// transaction's control lists, and the other installation's (for the main
// installation, whose base is the parent folder, the SDK beside it). A
// folder below one of them is opened beneath it, so that an installation
// folder that is a link (the product moved to another disk) works as a real
// one, while everything below it is resolved beneath it as below the base.
class Containment {
 public:
  // `base`; the installation folder is the parent of the control folder
  // holding `listPath`; `other` the other installation's folder (null or
  // empty for none).
  Containment(const char* base, const char* listPath, const char* other);

  const std::string& base() const { return base_; }
  // Holds the folder `folder` (as composed) open: beneath the installation
  // folder that holds it, else beneath the base. EXDEV for a folder that
  // lies below neither, or that a link on its way leads out of; 0 or
  // another errno value as KOVOpenFolderBeneath answers.
  int Open(const std::string& folder, std::unique_ptr<KOVBeneathFolder>* opened) const;

 private:
  std::string base_;
  std::vector<std::string> installs_;  // without "." steps
};

// A key for the folder `folder` that two spellings of one folder share: its
// identity when it opens within `contained`, else its path without "."
// steps.
std::string FolderKey(const Containment& contained, const std::string& folder);

// The control folders of a transaction's installations, each known by its
// identity (by its path where the file system has none), so that a folder
// reached through a link inside the tree is told as the control folder it
// is. Everything below a control folder is control too (the records of
// installed files in control/.kovhash among it).
class ControlFolders {
 public:
  ControlFolders() = default;
  // The control folder that holds the list `listPath`, and that of the
  // installation folder `other` (null or empty for none), opened within
  // `within`.
  ControlFolders(const Containment& within, const char* listPath, const char* other);

  // Whether `folder` (as composed), held open as `opened` (null when it
  // could not be), is a control folder or lies below one: it and each
  // folder above it below the base of `within` are compared, each folder
  // above opened once for all calls.
  bool Holds(const Containment& within, const std::string& folder, KOVBeneathFolder* opened);

 private:
  // Whether the folder `plain` (without "." steps), held open as `opened`
  // (null when it could not be), is a control folder or lies below one by
  // its path.
  bool IsControl(const std::string& plain, KOVBeneathFolder* opened) const;
  // Notes the control folder `path` (as composed) with its identity.
  void Add(const Containment& within, std::string path);
  // Notes the folders below the control folders, links left out, by their
  // identities: a folder reached through a link into one is told by its
  // identity alone, not by a path above it. Once, at the first need.
  void AddFoldersBelow(const Containment& within);

  struct Control {
    std::string path;  // as composed, without "." steps
    std::uint64_t id[2] = {};
    bool known = false;  // id holds its identity
  };
  std::vector<Control> controls_;  // the list's control folder, the other's, then below
  bool below_ = false;             // the folders below them are noted
  // The folders above held ones (without "." steps) already compared, and
  // whether each is control.
  std::unordered_map<std::string, bool> above_;
};

class FolderSteps {
 public:
  enum { kStepsBeforeOpening = 2, kEntriesBeforeListing = 2 };

  // Steps on the paths as given, for a caller that names no base folder.
  // The folders a step changes go into `touched` (not owned; null for none).
  explicit FolderSteps(TouchedFolders* touched = nullptr) : touched_(touched) {}
  // Steps on files below `base` only, none on a file of the control folder
  // that holds the list `listPath` but the list's own entry, nor on one of
  // the control folder of the installation folder `other` (the other
  // installation; null for none). The folders a step changes go into
  // `touched` (not owned; null for none).
  FolderSteps(const char* base, const char* listPath, TouchedFolders* touched,
              const char* other = nullptr);

  // Why the entry whose listed file is `listed`, with `backup` and
  // `displaced` (null for none) in the same folder, must be left alone: its
  // folder lies out of the base folder, it is the control folder, or one of
  // its files is a folder or no regular file. Null when it may be touched.
  const char* Admit(const char* listed, const char* backup, const char* displaced, bool self);

  int Remove(const char* path);
  // A rename within one folder goes through it; any other is the path call.
  int Rename(const char* from, const char* to);
  int ResetAttributes(const char* path);
  // Resets the file's attributes to normal, then deletes it (ResetAndDelete).
  int ResetAndDelete(const char* path);

 private:
  // The name of `path` in its folder, which is then the one held; null when
  // the step must be the path call.
  const char* Enter(const char* path);

  // Whether the held folder is a control folder or lies below one: by
  // identity, or by path where there is none.
  bool IsControlFolder();
  // Notes that a step changes the entries of `folder`.
  void Touch(const std::string& folder);

  std::string folder_;                   // the folder of the last step
  int steps_ = 0;                        // steps in a row in it
  std::unique_ptr<KOVFolder> held_;      // open, or null
  KOVBeneathFolder* beneath_ = nullptr;  // held_, when opened beneath the base
  // Its names that are no regular files, from one listing; else each name's
  // type is asked.
  std::unordered_map<std::string, KOVEntryType> others_;
  bool listed_ = false;
  int admitted_ = 0;        // entries admitted in a row in the held folder
  int isControl_ = -1;      // whether the held folder is the control folder; -1 not yet known
  bool contained_ = false;  // made with a base folder
  int openError_ = 0;       // why the held folder could not be opened
  Containment within_{"", "", nullptr};
  ControlFolders controls_;
  TouchedFolders* touched_ = nullptr;  // not owned; null when no one flushes
};

}  // namespace kovtxn

#endif  // KOV_TRANSACTIONS_FOLDERSTEPS_H
