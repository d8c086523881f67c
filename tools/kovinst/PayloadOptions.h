// The options of make-sp, make-hotfix and verify-payload.
#ifndef KOVINST_PAYLOADOPTIONS_H
#define KOVINST_PAYLOADOPTIONS_H

#include <string>
#include <vector>

namespace kovinst {

struct PayloadOptions {
  std::string from;  // OLD
  std::string to;    // NEW
  int level = 0;
  std::string name;
  std::vector<std::string> products;
  std::vector<std::string> new_products;
  std::vector<std::string> new_configs;
  std::vector<std::string> maps;  // FOLDER=PACKAGE
  bool sdk = false;
  std::string out;
  bool sign = false;     // --sign was given
  std::string sign_key;  // its KEY.pem
  std::string folder;    // verify-payload DIR
  std::string delta;     // --delta ("delta") or --delta=full; empty without
};

}  // namespace kovinst

#endif  // KOVINST_PAYLOADOPTIONS_H
