// The body of the two baseline programs: lays out the steps of one
// transaction on a tree, then times them. `limit` picks the limit baseline
// (its --mode: rename-over, the default, or delete-rename; its --jobs, the
// worker threads that share its folders), else the same-calls one.
#ifndef KOV_BENCH_BASELINEMAIN_H
#define KOV_BENCH_BASELINEMAIN_H

namespace kovbench {

int BaselineMain(int argc, char** argv, bool limit);

}  // namespace kovbench

#endif  // KOV_BENCH_BASELINEMAIN_H
