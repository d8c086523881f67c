// A payload folder as an installer reads it: its manifest, and its delivered
// files checked against it (DeliveredFiles).
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "KOVFileSystem.h"
#include "KOVInsPayload.h"
#include "PayloadText.h"

int KOVInsLoadPayload(const std::string& folder, KOVInsPayload* payload,
                      KOVInsPayloadError* error) {
  const std::string path = payloadtext::Join(folder, KOVINS_PAYLOAD_MANIFEST);
  std::string text;
  if (const int code = KOVReadWholeFile(path.c_str(), &text)) {
    error->line = 0;
    error->reason = "cannot read " + path + ": " + KOVErrorText(code);
    return code;
  }
  if (!KOVInsReadPayload(text, payload, error)) {
    // Only the reason gains the path; the line number stays as the reader set it.
    error->reason = path + ": " + error->reason;
    return EINVAL;
  }
  return 0;
}

int KOVInsCheckPayloadFiles(const std::string& folder, const KOVInsPayload& payload,
                            std::vector<std::string>* findings) {
  return KOVInsCheckPayloadFiles(folder, payload, findings, nullptr);
}

int KOVInsCheckPayloadFiles(const std::string& folder, const KOVInsPayload& payload,
                            std::vector<std::string>* findings,
                            const std::function<void()>& checked) {
  // One checker serves all packages, so what it keeps lasts for the whole payload.
  KOVInsDeliveredFiles delivered(folder);
  int found = 0;
  std::string why;
  for (const KOVInsPayloadPackage& package : payload.packages) {
    for (const KOVInsPayloadFile& file : package.files) {
      // A bad file does not end the walk: each one adds a finding and the count is returned, with
      // earlier entries in `findings` kept.
      if (delivered.Check(file, &why) != 0) {
        findings->push_back(file.path + ": " + why);
        ++found;
      }
      // Called for bad files too, so a caller can count progress. Calling an empty std::function
      // would throw, hence the test.
      if (checked) checked();
    }
  }
  return found;
}
