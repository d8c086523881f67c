// The SDK's service-pack compatibility with the main installation: which
// step (install, commit, roll back) the SDK still needs.
#include "KOVInsData.h"
#include "KOVInsMsg.h"
#include "Selector.h"

namespace {

// The message of `key` (empty default text) with the levels as decimal texts.
KOVUnicodeString LevelMessage(const char* key, int first, int second, int count) {
  KOVUnicodeString params[2];
  params[0].BuildFromNum(first, "%d");
  params[1].BuildFromNum(second, "%d");
  return KOVInsMsg(KOVString("KOVInsData"), KOVString(key), KOVUnicodeString(""), params, count);
}

void SetMessage(KOVUnicodeString* message, const char* key, int first, int second, int count) {
  if (message != nullptr) *message = LevelMessage(key, first, second, count);
}

void AppendMessage(KOVUnicodeString* message, const char* key, int first, int second) {
  if (message != nullptr) message->Append(LevelMessage(key, first, second, 2));
}

}  // namespace

int KOVInsData::CheckSPKCodeZEB(KOVUnicodeString* message) {
  if (IsZEB2Installed() != 1) return 1;
  const int main = GetSPLevel(kovlayout::kSelectMain);
  const int sdk = GetSPLevel(kovlayout::kSelectSdk);
  if (main == 0 && sdk == 0) return 1;
  if (main < sdk) {
    SetMessage(message, main == 0 ? "NeedRollbackZEBSPKn" : "Need2RollbackZEBSPKn", sdk, 0, 1);
    return -2;
  }
  const bool mainPending = IsSPK(kovlayout::kSelectMain) == 1;
  if (sdk == main) {
    if (mainPending) {
      SetMessage(message, "CommitInterditZEBSPKn", main, sdk, 2);
      return -4;
    }
    if (IsSPK(kovlayout::kSelectSdk) != 1) return 1;
    SetMessage(message, "NeedCommitZEBSPKn", main, sdk, 2);
    return -3;
  }
  // The SDK stands below the main installation.
  SetMessage(message, mainPending ? "NeedInstallZEBSPKn" : "NeedInstallCommitZEBSPKn", main, main,
             2);
  if (IsSPK(kovlayout::kSelectSdk) == 1)
    AppendMessage(message, "NeedCommitRollbackZEBSPKn", main, sdk);
  return -1;
}
