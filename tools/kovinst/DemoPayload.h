// The demo's service pack 4: a payload beside the demo tree, made as a
// vendor makes one, from the installation and a changed copy of it.
#ifndef KOVINST_DEMOPAYLOAD_H
#define KOVINST_DEMOPAYLOAD_H

#include <string>

#include "DemoTree.h"

namespace kovinst {

// Writes the payload DIR/SP4 for the demo tree below `dir`: DesignCore.SP4
// with a changed DesignCore.dll and a new DesignCoreCloud.dll, Drafting.SP4
// with a changed template. The
// changed copy lives in DIR/.SP4-new while it is made and goes after. 0, or
// an errno value with `*error` saying what failed.
int WriteDemoPayload(const std::string& dir, const DemoTree& tree, std::string* payload,
                     std::string* error);

}  // namespace kovinst

#endif  // KOVINST_DEMOPAYLOAD_H
