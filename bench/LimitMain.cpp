// kovbench-limit: only the system calls that a transaction's end state
// needs, from a precomputed list, timed (BaselineSteps.h).
#include "BaselineMain.h"

int main(int argc, char** argv) { return kovbench::BaselineMain(argc, argv, true); }
