// The machine's prerequisites before an installation: the product's own, the
// memory, the network adapter and the system libraries, always all four and
// in this order, into one report.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "KOVDumpConfig.h"
#include "KOVInsData.h"
#include "KOVInsUtil.h"
#include "KOVSystem.h"
#include "messages/DefaultTexts.h"

namespace {

// Each check appends its text to one shared report and, on failure, sets the shared result to this
// value. No check sets the result back to 0, so a later success cannot hide an earlier failure.
// One checker object serves the memory, network and library checks, and the finished report goes
// to the message stream in one piece, if there is a stream.
const int kFailed = -17;

// Appends the message of `key` of the catalog "KOVInsData".
void Add(KOVUnicodeString& report, const char* key, KOVUnicodeString* params = nullptr,
         int count = 0) {
  report.Append(KOVInsMessage(key, params, count));
}

void CheckMemory(KOVDumpConfig& checker, KOVUnicodeString& report, int& result) {
  unsigned long available = 0;
  unsigned long required = 0;
  if (checker.IsMemoryOK(&available, &required) == 0) {
    Add(report, "CheckMemory_OK");
    return;
  }
  result = kFailed;
  // The amounts are unsigned: printed as such, never as negative numbers.
  KOVUnicodeString params[2];
  params[0].BuildFromNum(available, "%ld");
  params[1].BuildFromNum(required, "%ld");
  Add(report, "CheckMemoryKO", params, 2);
}

void CheckNetwork(KOVDumpConfig& checker, KOVUnicodeString& report, int& result) {
  int status = 0;
  KOVUnicodeString text;
  checker.CheckNetworkAdapter(status, text);
  if (status == 1 || status == 254 || status == 255) {
    Add(report, "CheckNetworkAdapter_OK");
    return;
  }
  result = kFailed;
  Add(report, "CheckNetworkAdapter_KO");
  switch (status) {
    case -1:
      Add(report, "CheckNetworkAdapter_1");
      break;
    case -2:
      Add(report, "CheckNetworkAdapter_2");
      break;
    case -3:
      Add(report, "CheckNetworkAdapter_3");
      break;
    default: {
      KOVUnicodeString param;
      param.BuildFromNum(status, "%d");
      Add(report, "CheckNetworkAdapter_problem", &param, 1);
    }
  }
}

void CheckLibraries(KOVDumpConfig& checker, int ddrawRequired, KOVUnicodeString& report,
                    int& result) {
  const int count = checker.GetNbDLL();
  const int n = count > 0 ? count : 0;
  CheckDLLStatus** records = new CheckDLLStatus*[n + 1];
  for (int i = 0; i < n; ++i) records[i] = new CheckDLLStatus();
  records[n] = nullptr;
  checker.CheckDLL(records);

  bool failed = false;
  for (int i = 0; i < n; ++i) {
    const CheckDLLStatus& record = *records[i];
    // Each record is judged by its own name: the graphics library's exemption
    // covers that library alone, never the records after it.
    const bool graphics = std::strcmp(record.name.ConvertToChar(), "ddraw.dll") == 0;
    if (record.status == 0) continue;
    if (graphics && ddrawRequired == 0) continue;
    if (!failed) Add(report, "CheckDLLs_KO");
    failed = true;
    KOVUnicodeString params[3] = {record.name, record.foundVersion, record.requiredVersion};
    Add(report, "CheckDLLs_probleme", params, 3);
  }
  if (failed) {
    result = kFailed;
  } else {
    Add(report, "CheckDLLs_OK");
  }

  for (int i = 0; i < n; ++i) delete records[i];
  delete[] records;
}

}  // namespace

int KOVInsData::CheckPrereq(int ddrawRequired) {
  KOVUnicodeString report;
  int result = 0;
  KOVDumpConfig checker;

  KOVUnicodeString explanation;
  // This has to run first: its explanation is assigned to the report, not appended, and would wipe
  // out earlier text. An explanation that comes with a non-negative answer is not reported.
  if (KOVInsPrereq(&explanation) < 0) {
    result = kFailed;
    report = explanation;
  }

  CheckMemory(checker, report, result);
  CheckNetwork(checker, report, result);
  CheckLibraries(checker, ddrawRequired, report, result);

  // Without a stream the report is dropped, and the caller learns the outcome from the result
  // alone.
  if (DataMsgStream != nullptr) {
    *DataMsgStream << report.ConvertToChar() << std::flush << std::endl;
  }
  return result;
}
