/*
 * Exports one C-linkage function that takes no arguments and returns 1.
 */
#include "KOVInsData.h"

extern "C" int ORVELLA_ZEB2_INTERNAL_QXINSTDATA(void) { return 1; }
