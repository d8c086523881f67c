// A library for LD_PRELOAD that makes the kernel's openat2 unavailable, for
// the tests of the walk that opens folders beneath a base folder without
// it: openat2 fails with KOV_OPENAT2_ERROR, ENOSYS as on a kernel before
// Linux 5.6, EPERM as under a seccomp policy that blocks it, or EAGAIN as
// when every lookup is raced by a rename elsewhere. Every other
// system call goes to the C library's own syscall().
#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>

// Exported whatever the build's default visibility.
extern "C" __attribute__((visibility("default"))) long syscall(long number, ...) {
  // The kernel takes up to six arguments in registers; the C library's
  // syscall() passes on six whatever the call.
  long a[6];
  va_list args;
  va_start(args, number);
  for (long& argument : a) argument = va_arg(args, long);
  va_end(args);
  if (number == SYS_openat2) {
    errno = KOV_OPENAT2_ERROR;
    return -1;
  }
  using Syscall = long (*)(long, ...);
  static const Syscall real = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
