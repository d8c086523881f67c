// kovbench-samecalls: the system calls of a transaction's algorithm on a
// tree, from a precomputed list, timed (BaselineSteps.h).
#include "BaselineMain.h"

int main(int argc, char** argv) { return kovbench::BaselineMain(argc, argv, false); }
