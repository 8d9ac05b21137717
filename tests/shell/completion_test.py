#!/usr/bin/env python3
"""Press Tab after partial picsift command lines in real bash and zsh sessions
on a pseudo-terminal, and compare the line each shell is left with.

Usage: completion_test.py BINARY BASH_SCRIPT ZSH_SCRIPT [UNDO_BINARY UNDO_BASH UNDO_ZSH]
       completion_test.py --prefix PREFIX

The undo program (picsift-undo) is tried as the tool is, with its own
script, where it is given, and always under PREFIX.

With --prefix, only zsh is tried, with what cmake --install put under
PREFIX: its binary, and its script found where zsh looks, with no set-up
of ours. zsh's own fpath has folders under /usr/local (on Debian
/usr/local/share/zsh/site-functions); those, moved to PREFIX, are how zsh
would find a script installed with the prefix /usr/local.

Every case runs in a fresh shell, so each Tab is the first use of the
completion script. Exits 0 when all pass, 1 on a failure, 77 (skipped) when
a shell or bash-completion is missing and nothing failed.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

# Seconds from starting a shell to reading its line: ample for a loaded
# machine, short enough that a hang fails fast.
SESSION_TIMEOUT = 15.0
SKIPPED = 77
PROMPT = "READY> "
DUMP_KEY = "\x14"  # Ctrl-T, bound to write the line being edited to a file

# Typed text (Tab included), and the line the shell must be left with.
CASES = [
    ("a command", "picsift li\t", "picsift list "),
    ("a flag", "picsift list --si\t", "picsift list --size "),
    ("a file name", "picsift list dem\t", "picsift list demo.jpg "),
    ("a file name after a flag", "picsift list --size dem\t", "picsift list --size demo.jpg "),
]
UNDO_CASES = [
    ("the undo program's flag", "picsift-undo --mo\t", "picsift-undo --move "),
    ("the undo program's record", "picsift-undo --move dem\t", "picsift-undo --move demo.jpg "),
]

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def install(script, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copyfile(script, path)


# Each set-up writes the start-up files into a fresh home and returns the
# shell's command line, or None when it cannot run here.


def bash_installed(home, script, result, program):
    """The way the package installs it: bash-completion loads the script."""
    if not os.path.exists(BASH_COMPLETION):
        return None
    install(script, os.path.join(home, ".local/share/bash-completion/completions", program))
    return bash(home, f"source {quote(BASH_COMPLETION)}\n", result)


def bash_sourced(home, script, result, program):
    return bash(home, f"source {quote(script)}\n", result)


def bash(home, load, result):
    rc = os.path.join(home, ".bashrc")
    write(rc, load + f"PS1={quote(PROMPT)}\n"
          f"""bind -x '"\\C-t": printf "%s\\n" "$READLINE_LINE" > {quote(result)}'\n""")
    return [shutil.which("bash"), "--noprofile", "--rcfile", rc, "-i"]


def zsh_installed(home, script, result, program):
    """The way the package installs it: compinit autoloads it from fpath."""
    functions = os.path.join(home, "functions")
    install(script, os.path.join(functions, "_" + program))
    return zsh(home, f"fpath=({quote(functions)} $fpath)\nautoload -U compinit && compinit\n", result)


def zsh_sourced(home, script, result, program):
    return zsh(home, f"source {quote(script)}\n", result)


def zsh(home, load, result):
    write(os.path.join(home, ".zshrc"), "bindkey -e\n" + load + f"PROMPT={quote(PROMPT)}\n"
          f"_dump_line() {{ print -r -- \"$BUFFER\" > {quote(result)} }}\n"
          "zle -N _dump_line\nbindkey '^T' _dump_line\n")
    return [shutil.which("zsh"), "-d", "-i"]


def zsh_under_prefix(prefix):
    """A set-up that puts zsh's own folders under /usr/local, moved to
    prefix, first on fpath; it installs nothing."""

    def setup(home, script, result, program):
        out = subprocess.run([shutil.which("zsh"), "-f", "-c", "print -rl -- $fpath"],
                             stdout=subprocess.PIPE, check=True, text=True).stdout
        local = [d for d in out.splitlines() if d.startswith("/usr/local/")]
        if not local:
            raise SystemExit(f"zsh's fpath has no folder under /usr/local: {out!r}")
        moved = " ".join(quote(prefix + d[len("/usr/local"):]) for d in local)
        return zsh(home, f"fpath=({moved} $fpath)\nautoload -U compinit && compinit\n", result)

    return setup


SETUPS = [
    ("bash", "bash, through bash-completion", bash_installed),
    ("bash", "bash, script sourced", bash_sourced),
    ("zsh", "zsh, autoloaded from fpath", zsh_installed),
    ("zsh", "zsh, script sourced", zsh_sourced),
]


def run_session(argv, env, cwd, typed, result):
    """Start the shell, type, and return (line or None, what the terminal showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    # Wide enough that nothing wraps.
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    shown = b""
    deadline = time.monotonic() + SESSION_TIMEOUT

    def read_until(done):
        nonlocal shown
        while not done():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            if select.select([fd], [], [], min(left, 0.05))[0]:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:  # EIO: the shell has gone
                    chunk = b""
                if not chunk:
                    return done()
                shown += chunk
        return True

    def line_written():
        if not os.path.exists(result):
            return False
        with open(result) as f:
            return f.read().endswith("\n")

    try:
        line = None
        if read_until(lambda: PROMPT.encode() in shown):
            os.write(fd, (typed + DUMP_KEY).encode())
            if read_until(line_written):
                with open(result) as f:
                    line = f.read()[:-1]
        return line, shown.decode(errors="replace")
    finally:
        try:
            os.killpg(pid, signal.SIGKILL)  # the child leads its own session
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    setups = SETUPS
    # Each program: its name, binary, scripts by shell, and cases.
    programs = []
    if len(sys.argv) == 3 and sys.argv[1] == "--prefix":
        prefix = os.path.abspath(sys.argv[2])
        for name, cases in (("picsift", CASES), ("picsift-undo", UNDO_CASES)):
            programs.append((name, os.path.join(prefix, "bin", name), {"zsh": None}, cases))
        setups = [("zsh", f"zsh, installed under {prefix}", zsh_under_prefix(prefix))]
    elif len(sys.argv) in (4, 7):
        words = [os.path.abspath(a) for a in sys.argv[1:]]
        for name, cases, at in (("picsift", CASES, 0), ("picsift-undo", UNDO_CASES, 3)):
            if at < len(words):
                binary, bash_script, zsh_script = words[at : at + 3]
                programs.append((name, binary, {"bash": bash_script, "zsh": zsh_script}, cases))
    else:
        sys.exit(__doc__)
    scratch = tempfile.mkdtemp(prefix="picsift-completion.")
    try:
        bindir = os.path.join(scratch, "bin")
        work = os.path.join(scratch, "work")
        os.makedirs(bindir)
        os.makedirs(work)
        for program, binary, _, _ in programs:
            os.symlink(binary, os.path.join(bindir, program))
        write(os.path.join(work, "demo.jpg"), "")
        runs = [(shell, title, setup, program, scripts, case)
                for shell, title, setup in setups
                for program, _, scripts, cases in programs
                for case in cases]

        failed = skipped = 0
        session = 0
        gone = set()  # set-ups that cannot run here, or hung once
        for shell, title, setup, program, scripts, (name, typed, expected) in runs:
            if title in gone:
                continue
            if not shutil.which(shell):
                print(f"skip {title}: {shell} is not installed")
                skipped += 1
                gone.add(title)
                continue
            session += 1
            home = os.path.join(scratch, f"home{session}")
            os.makedirs(home)
            result = os.path.join(scratch, f"line{session}")
            argv = setup(home, scripts[shell], result, program)
            if argv is None:
                print(f"skip {title}: {BASH_COMPLETION} is missing")
                skipped += 1
                gone.add(title)
                continue
            env = {
                "HOME": home,
                "ZDOTDIR": home,
                "PATH": bindir + os.pathsep + os.environ.get("PATH", os.defpath),
                "TERM": "xterm",
                "LC_ALL": "C",
            }
            line, shown = run_session(argv, env, work, typed, result)
            if line == expected:
                print(f"ok   {title}: {name}")
                continue
            failed += 1
            print(f"FAIL {title}: {name}: typed {typed!r}\n"
                  f"  expected line {expected!r}\n"
                  f"  got {'no line within the time limit' if line is None else repr(line)}\n"
                  f"  terminal (end): {shown[-600:]!r}")
            if line is None:  # one hang per set-up is enough to wait for
                print(f"FAIL {title}: the remaining cases are not tried")
                gone.add(title)
    finally:
        shutil.rmtree(scratch)
    if failed:
        return 1
    return SKIPPED if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
