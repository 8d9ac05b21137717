/* Run a program where the kernel answers io_uring_setup with an error, as
 * one without io_uring does (ENOSYS), as a container's seccomp profile or
 * the io_uring_disabled setting does (EPERM), or as one that knows none of
 * the setup flags asked for does (EINVAL). A seccomp filter of its own makes
 * the answer, so that no library is needed.
 *   seccomp_run ENOSYS|EPERM|EINVAL PROGRAM [ARGUMENT...]
 * Exits 125 when the filter cannot be installed or does not answer. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define THIS_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define THIS_ARCH AUDIT_ARCH_AARCH64
#else
#error "no seccomp architecture known for this processor"
#endif

static int errorNumber(const char* name) {
  if (strcmp(name, "ENOSYS") == 0) return ENOSYS;
  if (strcmp(name, "EPERM") == 0) return EPERM;
  if (strcmp(name, "EINVAL") == 0) return EINVAL;
  return 0;
}

int main(int argc, char** argv) {
  int answer = argc > 2 ? errorNumber(argv[1]) : 0;
  if (answer == 0) {
    fprintf(stderr, "usage: seccomp_run ENOSYS|EPERM|EINVAL PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  struct sock_filter code[] = {
      /* Calls of another architecture's numbering pass. */
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned)answer & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {sizeof code / sizeof *code, code};
  /* Without privileges a filter needs no_new_privs, which exec keeps. */
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
    perror("seccomp_run: installing the filter");
    return 125;
  }
  errno = 0;
  if (syscall(__NR_io_uring_setup, 1, NULL) != -1 || errno != answer) {
    fprintf(stderr, "seccomp_run: io_uring_setup is not answered with %s\n", argv[1]);
    return 125;
  }
  execv(argv[2], argv + 2);
  perror("seccomp_run: exec");
  return 125;
}
