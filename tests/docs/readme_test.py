#!/usr/bin/env python3
"""Run every example of a read-me and compare what the tool prints with what
the read-me shows.

Usage: readme_test.py shell|console BINARY DOCUMENT DEMO_DIR [VERSION SOURCE_DIR]

An example is a command line in an indented block (four spaces or more)
with the lines under it, up to the next command line or the end of the
block, as the output it shows. The examples run in document order in one
fresh copy of DEMO_DIR, so a rename or a move carries over to the next
example, as it would for a reader following along.

- shell (README.md): a command line starts with "$ " and runs as typed
  through sh, with the tool on the PATH as picsift; it must run picsift
  (the word picsift, or picsift-undo, as a command: first, or after a
  pipe, a ";", "&&", "do", "xargs" or "$("), so that scripts around the
  tool can be shown too. A word
  that starts with "#" starts a comment, as in the shell.
- console (the Windows read-me): a command line starts with "> picsift" or
  "> picsift.exe" (or the undo program, "> picsift-undo"). It is split as the Windows console passes it: at spaces,
  with double quotes grouping and removed; a backslash is an ordinary
  character and nothing is a comment. The native tool runs it directly: it
  prints the same bytes as picsift.exe, which the end-to-end tests check
  under Wine, and this way the examples are checked in every build.

Comparison, line by line, of standard output and standard error together, as
a terminal shows them:
- A line "..." stands for any number of lines, none included.
- A command with no lines shown must print nothing.
- Tabs are expanded to stops every eight columns. Blanks at the end of a
  line are compared, as a script that reads the output sees them; empty
  lines at the end of the output and whether the last line ends with a line
  break are not.

With VERSION and SOURCE_DIR, the document's other facts are checked against
the tree too: package names carry VERSION, every -D option is one that the
build declares, and every path into the source tree exists.

Exits 0 when everything matches, 1 otherwise, listing every mismatch.
"""

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Seconds a single example may take: ample for a loaded machine running the
# sanitized build, short enough that a hang fails fast.
COMMAND_TIMEOUT = 60
ELISION = "..."
PROMPTS = {"shell": "$ ", "console": "> "}
CONSOLE_NAMES = ("picsift", "picsift.exe")
UNDO_NAMES = ("picsift-undo", "picsift-undo.exe")
RUNS_PICSIFT = r"(^|[|;&]\s*|\b(do|xargs)\s+|\$\()picsift(-undo)?(\s|$)"


def code_blocks(lines):
    """Yield (line number, block lines without their indent) for every
    indented block; a blank line inside a block belongs to it."""
    block, start = [], 0
    for number, line in enumerate(lines + [""], 1):
        indented = line.startswith("    ")
        if indented or (block and not line.strip()):
            if not block:
                start = number
            block.append(line[4:] if indented else "")
            continue
        while block and not block[-1].strip():
            block.pop()
        if block:
            yield start, block
        block = []


def examples(text, style):
    """Return (line number, command, shown output lines) in document order,
    and the problems found while reading them."""
    prompt = PROMPTS[style]
    found, problems = [], []
    for start, block in code_blocks(text.splitlines()):
        if not any(line.startswith(prompt) for line in block):
            continue
        if not block[0].startswith(prompt):
            problems.append(f"line {start}: output shown before any command")
            continue
        for offset, line in enumerate(block):
            if line.startswith(prompt):
                found.append((start + offset, line[len(prompt) :], []))
            else:
                found[-1][2].append(line)
    return found, problems


def console_words(command):
    """Split a command line as the Windows console hands it to a program."""
    words, word, quoted, started = [], [], False, False
    for c in command:
        if c == '"':
            quoted, started = not quoted, True
        elif c in " \t" and not quoted:
            if started:
                words.append("".join(word))
            word, started = [], False
        else:
            word.append(c)
            started = True
    if started:
        words.append("".join(word))
    return words


def normalise(lines):
    lines = [line.expandtabs(8) for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def matches(shown, printed):
    """Whether the printed lines fit the shown ones, "..." standing for any
    run of lines."""
    # reach[j]: the first i shown lines can stand for the first j printed.
    reach = [True] + [False] * len(printed)
    for line in shown:
        if line == ELISION:
            for j in range(1, len(reach)):
                reach[j] = reach[j] or reach[j - 1]
        else:
            reach = [False] + [reach[j] and printed[j] == line for j in range(len(printed))]
    return reach[-1]


def undo_binary(binary):
    """The undo program, built beside the tool."""
    return os.path.join(os.path.dirname(os.path.abspath(binary)), "picsift-undo")


def run(style, binary, command, folder, bin_dir):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    if style == "shell":
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        argv = ["sh", "-c", command]
    else:
        words = console_words(command)
        if not words or words[0] not in CONSOLE_NAMES + UNDO_NAMES:
            return None, f"the command is not one of {', '.join(CONSOLE_NAMES + UNDO_NAMES)}"
        program = undo_binary(binary) if words[0] in UNDO_NAMES else binary
        argv = [os.path.abspath(program)] + words[1:]
    try:
        done = subprocess.run(
            argv,
            cwd=folder,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            timeout=COMMAND_TIMEOUT,
        )
    except subprocess.TimeoutExpired:
        return None, f"still running after {COMMAND_TIMEOUT} s"
    printed = done.stdout.decode("utf-8", errors="replace").split("\n")
    if done.returncode < 0:
        return None, f"ended by signal {-done.returncode}:\n" + "\n".join(printed)
    return printed, None


def check_examples(style, binary, document, demo):
    with open(document, encoding="utf-8") as f:
        found, problems = examples(f.read(), style)
    if not found:
        return [f"no example found (command lines start with {PROMPTS[style]!r})"]
    prompt = PROMPTS[style]
    scratch = tempfile.mkdtemp(prefix="picsift-readme-")
    try:
        bin_dir = os.path.join(scratch, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(binary), os.path.join(bin_dir, "picsift"))
        os.symlink(undo_binary(binary), os.path.join(bin_dir, "picsift-undo"))
        folder = os.path.join(scratch, "demo")
        shutil.copytree(demo, folder, symlinks=True)
        for number, command, shown in found:
            where = f"line {number}: {prompt}{command}"
            if style == "shell" and not re.search(RUNS_PICSIFT, command):
                problems.append(f"{where}\n  does not run picsift")
                continue
            printed, failure = run(style, binary, command, folder, bin_dir)
            if failure:
                problems.append(f"{where}\n  {failure}")
                continue
            shown, printed = normalise(shown), normalise(printed)
            if not matches(shown, printed):
                diff = difflib.unified_diff(shown, printed, "shown", "printed", lineterm="")
                problems.append(where + "\n" + "\n".join("  " + line for line in diff))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(found)} examples run")
    return problems


def declared_options(source):
    names = set()
    for root, _, files in os.walk(source):
        if os.path.relpath(root, source).split(os.sep)[0] in ("build", ".git"):
            continue
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    text = f.read()
                names.update(re.findall(r"\boption\((\w+)", text))
                names.update(re.findall(r"\bset\((\w+)[^)]*\bCACHE\b", text))
    return names


def check_facts(document, version, source):
    with open(document, encoding="utf-8") as f:
        text = f.read()
    problems = []
    for name in sorted(set(re.findall(r"picsift[_-](\d+\.\d+\.\d+)[_-]", text))):
        if name != version:
            problems.append(f"a package of version {name}; the build makes {version}")
    options = declared_options(source)
    for name in sorted(set(re.findall(r"-D(PICSIFT_\w+)", text)) - options):
        problems.append(f"-D{name}: the build declares no such option")
    tops = "bench|cmake|demo|fuzz|packaging|src|tests|toolchains|tools"
    for path in sorted(set(re.findall(rf"(?<![\w./-])(?:{tops})/[\w./-]*", text))):
        path = path.rstrip(".")
        if not os.path.exists(os.path.join(source, path)):
            problems.append(f"{path}: no such file or folder in the tree")
    return problems


def main(argv):
    if len(argv) not in (5, 7) or argv[1] not in PROMPTS:
        sys.exit(__doc__.split("\n\n")[1])
    style, binary, document, demo = argv[1:5]
    problems = check_examples(style, binary, document, demo)
    if len(argv) == 7:
        problems += check_facts(document, *argv[5:7])
    for problem in problems:
        print(f"{document}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
