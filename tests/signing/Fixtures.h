// The committed keys, manifest and signatures of the signing tests
// (fixtures/README.md says how they were made).
#ifndef KOV_TESTS_SIGNING_FIXTURES_H
#define KOV_TESTS_SIGNING_FIXTURES_H

#include <fstream>
#include <sstream>
#include <string>

#ifndef KOV_SIGNING_FIXTURES
#error "KOV_SIGNING_FIXTURES must name the folder of the signing fixtures"
#endif

namespace kovtest {

// The identifier of the fixture key vendor.pem, as sha256sum shows it.
const char kVendorKeyId[] = "04d088f8bc58997dfd447b3a1772679386cf7c0a4e8f4767f72180010e8db51a";

inline std::string FixturePath(const std::string& name) {
  return std::string(KOV_SIGNING_FIXTURES) + "/" + name;
}

// The fixture's bytes; "" when it cannot be read.
inline std::string Fixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace kovtest

#endif  // KOV_TESTS_SIGNING_FIXTURES_H
