// The installation selector of the library's interface: which of the two
// installations of a tree a call is about. The one place its values are
// given a meaning.
//
// 10 selects the main installation, every other value the SDK installed
// beside it; only exactly 20 has Commit and Rollback handle the SDK's
// service-pack log as well.
#ifndef KOV_LAYOUT_SELECTOR_H
#define KOV_LAYOUT_SELECTOR_H

namespace kovlayout {

inline constexpr int kSelectMain = 10;
inline constexpr int kSelectSdk = 20;

// True when `selector` names the main installation.
inline bool SelectsMain(int selector) { return selector == kSelectMain; }

// True when a transaction of `selector` handles the SDK's service-pack log.
inline bool HandlesSdkLog(int selector) { return selector == kSelectSdk; }

}  // namespace kovlayout

#endif  // KOV_LAYOUT_SELECTOR_H
