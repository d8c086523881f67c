// verify-payload: whether a payload is signed by a trusted key and whether its
// delivered files match its manifest, without installing anything: the
// manifest read as the install reads it (its bytes and their signature
// first, then its lines a piece at a time, never held whole), its files
// through the install's own reader.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "KOVInsSignature.h"
#include "KOVSystem.h"
#include "Texts.h"

namespace kovinst {

namespace {

// The answers as the JSON "result" names them.
const char* AnswerName(KOVInsTrust::Answer answer) {
  // Each answer has its own case and there is no default. Only kFailed breaks out to the last
  // return, which also covers a value outside the enumeration. These strings are the "result" a
  // script compares, so they are not passed through Say and stay the same in every language.
  switch (answer) {
    case KOVInsTrust::kVerified:
      return "verified";
    case KOVInsTrust::kUnsigned:
      return "unsigned";
    case KOVInsTrust::kUnknownKey:
      return "unknown-key";
    case KOVInsTrust::kBadSignature:
      return "bad-signature";
    case KOVInsTrust::kMalformedSignature:
      return "malformed-signature";
    case KOVInsTrust::kMalformedKey:
      return "malformed-key";
    case KOVInsTrust::kFailed:
      break;
  }
  return "failed";
}

// What the signature check found, in one line.
std::string SayTrust(const KOVInsTrust& trust, const std::string& folder) {
  // The same split as in AnswerName, but for people: the text goes through Say. Which fields of
  // trust are used depends on the answer: the key's id and file when a trusted key was found, the
  // id alone for an unknown key, and the reason for malformed or failed checks.
  switch (trust.answer) {
    case KOVInsTrust::kVerified:
      return Say("Verify.Verified", "Signed by the trusted key {1} ({2})",
                 {trust.key_id, trust.key_file});
    case KOVInsTrust::kUnsigned:
      return Say("Verify.Unsigned", "Not signed: {1} holds no {2}",
                 {folder, KOVINS_PAYLOAD_SIGNATURE});
    case KOVInsTrust::kUnknownKey:
      return Say("Verify.UnknownKey", "Signed by the key {1}, which is not a trusted key",
                 {trust.key_id});
    case KOVInsTrust::kBadSignature:
      return Say("Verify.BadSignature",
                 "Bad signature: the trusted key {1} ({2}) did not sign this manifest",
                 {trust.key_id, trust.key_file});
    case KOVInsTrust::kMalformedSignature:
      return Say("Verify.MalformedSignature", "The signature file is not one: {1}", {trust.reason});
    case KOVInsTrust::kMalformedKey:
      return Say("Verify.MalformedKey", "A trusted key file is not a key: {1}", {trust.reason});
    case KOVInsTrust::kFailed:
      break;
  }
  return Say("Verify.Failed", "The signature could not be checked: {1}", {trust.reason});
}

// The separator is added only once the text holds something, so {"a", "b"} gives "a; b", one part
// gives just itself, and no parts give an empty string.
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

Outcome RunVerifyPayload(const Options& options) {
  const std::string& folder = options.payload.folder;
  Outcome out = NewOutcome(options.command);
  out.json["folder"] = folder;
  auto noPayload = [&](const std::string& why) {
    out.json["result"] = "no-payload";
    out.json["meaning"] = Say("Result.VerifyPayload.NoPayload", "the folder holds no payload");
    return out.Fail(kExitFailed, options.command + ": " + why);
  };

  // As the install reads it: the manifest's bytes first, bounded and
  // hashed, and the signature checked over them before any line is parsed.
  char path[4096];
  if (KOVComposePath(path, sizeof path, "%s%c%s", folder.c_str(), KOVPathSeparator,
                     KOVINS_PAYLOAD_MANIFEST) != 1) {
    return noPayload(Say("Verify.NoManifest", "{1} is no payload: cannot read {2}: {3}",
                         {folder, KOVINS_PAYLOAD_MANIFEST, KOVErrorText(ENAMETOOLONG)}));
  }
  KOVInsManifestReader reader(path, true);
  if (const int code = reader.Hash()) {
    return noPayload(
        code == EFBIG || reader.read_error() == 0
            ? Say("Verify.NoPayload", "{1} is no payload: {2}", {folder, reader.error().reason})
            : Say("Verify.NoManifest", "{1} is no payload: cannot read {2}: {3}",
                  {folder, KOVINS_PAYLOAD_MANIFEST, KOVErrorText(code)}));
  }
  const KOVInsTrust trust = KOVInsCheckPayloadDigestSignature(folder.c_str(), reader.digest());
  const bool verified = trust.answer == KOVInsTrust::kVerified;
  const bool unsigned_payload = trust.answer == KOVInsTrust::kUnsigned;

  // Only a manifest that an install would go on with is parsed: one signed
  // by a trusted key, or an unsigned one (as --allow-unsigned would), and
  // its files are checked as the install checks them, a line at a time.
  std::vector<std::string> findings;
  std::size_t files = 0;
  const bool parsed = verified || unsigned_payload;
  if (parsed) {
    KOVInsDeliveredFiles delivered(folder);
    KOVInsDeliveredFiles deltas(folder, KOVINS_PAYLOAD_DELTAS);
    KOVInsManifestReader::Item item = KOVInsManifestReader::kUnreadable;
    std::string why;
    if (reader.Start() == 0) {
      while ((item = reader.Next()) == KOVInsManifestReader::kFile) {
        ++files;
        // A file made from a delta: the delta under deltas/, and the whole
        // file too where the payload carries it.
        const KOVInsPayloadDelta* delta = reader.delta();
        if (delta) {
          KOVInsPayloadFile listed;
          listed.path = delta->path;
          listed.size = delta->delta_size;
          listed.sha256 = delta->delta_sha256;
          if (deltas.Check(listed, &why) != 0) {
            findings.push_back(reader.file().path + Say("Verify.DeltaFinding", " (its delta)") +
                               ": " + why);
          }
        }
        if ((!delta || delta->whole) && delivered.Check(reader.file(), &why) != 0) {
          findings.push_back(reader.file().path + ": " + why);
        }
      }
    }
    if (item == KOVInsManifestReader::kMalformed) {
      return noPayload(Say("Verify.BadManifest", "{1} is no payload: {2} line {3}: {4}",
                           {folder, KOVINS_PAYLOAD_MANIFEST, std::to_string(reader.error().line),
                            reader.error().reason}));
    }
    if (item != KOVInsManifestReader::kEnd) {
      return noPayload(
          Say("Verify.NoPayload", "{1} is no payload: {2}", {folder, reader.error().reason}));
    }
  }

  const std::vector<std::string> folders = KOVInsTrustedKeyFolders();
  // What the check passed over among the trusted keys, whatever it answered.
  out.warning = Joined(KOVInsTrustedKeyWarnings());
  out.lines.push_back(SayTrust(trust, folder));
  if (trust.answer != KOVInsTrust::kVerified) {
    out.lines.push_back(Say("Verify.Folders", "  trusted keys from {1}", {Joined(folders)}));
  }
  if (!parsed) {
    out.lines.push_back(
        Say("Verify.NotParsed", "The manifest is not read further: nobody vouches for it"));
  } else if (findings.empty()) {
    out.lines.push_back(files == 1
                            ? Say("Verify.FileMatches", "The 1 delivered file matches the manifest")
                            : Say("Verify.FilesMatch", "All {1} delivered files match the manifest",
                                  {std::to_string(files)}));
  } else {
    out.lines.push_back(Say("Verify.FilesDiffer",
                            "{1} of {2} delivered files do not match the manifest:",
                            {std::to_string(findings.size()), std::to_string(files)}));
    for (const std::string& finding : findings) out.lines.push_back("  " + finding);
  }

  out.json["result"] = AnswerName(trust.answer);
  out.json["signed"] = !unsigned_payload;
  out.json["key_id"] =
      trust.key_id.empty() ? nlohmann::json(nullptr) : nlohmann::json(trust.key_id);
  out.json["key_file"] =
      trust.key_file.empty() ? nlohmann::json(nullptr) : nlohmann::json(trust.key_file);
  out.json["reason"] = trust.reason;
  out.json["trusted_key_folders"] = folders;
  out.json["files"] = parsed ? nlohmann::json(files) : nlohmann::json(nullptr);
  out.json["files_match"] = parsed ? nlohmann::json(findings.empty()) : nlohmann::json(nullptr);
  out.json["findings"] = findings;

  if (verified && findings.empty()) {
    out.json["meaning"] =
        Say("Result.VerifyPayload.Verified", "signed by a trusted key, and every file matches");
    return out;
  }
  if (unsigned_payload && findings.empty()) {
    out.json["meaning"] = Say("Result.VerifyPayload.Unsigned",
                              "not signed: its files match, but nobody vouches for them");
    out.exit_status = kExitNeedsAction;
    return out;
  }
  out.json["meaning"] =
      Say("Result.VerifyPayload.Refused", "not to be installed: the signature or the files fail");
  const std::string failure =
      !findings.empty() && (verified || unsigned_payload)
          ? Say("Verify.Mismatch", "{1}: {2} delivered files do not match the manifest",
                {folder, std::to_string(findings.size())})
          : SayTrust(trust, folder);
  return out.Fail(kExitFailed, options.command + ": " + failure);
}

}  // namespace kovinst
