#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks that kovinst's
manual page and bash completion are there and name every command and option
that kovinst --help lists; and that the completion offers them. The page is
gzipped, has no Markdown link left, and man (where installed) reads it without
a warning; the documents it points to are installed beside it.

    install_docs_test.py BUILD_DIR TOOL
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=True,
                          stdin=subprocess.DEVNULL).stdout.decode("utf-8")


def help_names(tool, *command):
    """The subcommands and long options of one --help."""
    text = run(tool, *command, "--help")
    commands = []
    section = None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line
        elif section == "Commands:" and line.startswith("  "):
            commands.append(line.split()[0])
    return commands, set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", text))


def complete(script, *words):
    """What the completion offers for the command line `words` (the last one
    being typed). The helpers of bash-completion are stood in for."""
    line = " ".join(f"'{w}'" for w in words)
    program = f"""
_init_completion() {{ words=("${{COMP_WORDS[@]}}"); cword=$COMP_CWORD;
  cur=${{COMP_WORDS[COMP_CWORD]}}; prev=${{COMP_WORDS[COMP_CWORD-1]}}; }}
_filedir() {{ COMPREPLY=(PATHS$1); }}
source '{script}'
COMP_WORDS=({line}); COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
_kovinst; echo "${{COMPREPLY[*]}}"
"""
    return run("bash", "-c", program).split()


def main():
    build, tool = sys.argv[1:3]
    failures = []
    with tempfile.TemporaryDirectory() as prefix:
        run("cmake", "--install", build, "--prefix", prefix)
        page_path = os.path.join(prefix, "share", "man", "man1", "kovinst.1.gz")
        docs = os.path.join(prefix, "share", "doc", "qxinstdata")
        script = os.path.join(prefix, "share", "bash-completion", "completions", "kovinst")
        for path in (page_path, script, os.path.join(docs, "payload.md"),
                     os.path.join(docs, "kovinst.schema.json")):
            if not os.path.isfile(path):
                failures.append(f"not installed: {path}")
        if failures:
            print("\n".join("FAIL " + f for f in failures))
            return 1
        with gzip.open(page_path, "rt", encoding="utf-8") as f:
            page = f.read()
        page = page.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
        if re.search(r"\]\(", page):
            failures.append("the manual page holds a Markdown link")
        if shutil.which("man"):
            warnings = subprocess.run(["man", "--warnings", "-l", page_path],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL,
                                      env=dict(os.environ, MANWIDTH="80")).stderr.decode()
            if warnings.strip():
                failures.append(f"man --warnings: {warnings.strip()}")
        with open(script, encoding="utf-8") as f:
            completion = f.read()

        commands, options = help_names(tool)
        names = list(commands)
        for command in commands:
            inner, own = help_names(tool, command)
            names += [f"{command} {sub}" for sub in inner]
            options |= own
            for sub in inner:
                options |= help_names(tool, command, sub)[1]
        if "check integrity" not in names or "rollback" not in names:
            failures.append(f"--help lists too little: {names}")
        for name in names:
            if not re.search(r"(?<![\w-])" + re.escape(name) + r"(?![\w-])", page):
                failures.append(f"the manual page does not name the command '{name}'")
            if not re.search(r"(?<![\w-])" + re.escape(name.split()[-1]) + r"(?![\w-])",
                             completion):
                failures.append(f"the completion does not name the command '{name}'")
        for option in sorted(options):
            if option not in page:
                failures.append(f"the manual page does not name {option}")
            if option not in completion:
                failures.append(f"the completion does not name {option}")

        cases = [
            (("kovinst", "st"), ["status"]),
            (("kovinst", "check", "in"), ["integrity"]),
            (("kovinst", "rollback", "--selector", ""), ["10", "15", "20"]),
            (("kovinst", "commit", "--s"), ["--sdk", "--selector"]),
            (("kovinst", "--install-path", ""), ["PATHS-d"]),
            (("kovinst", "--json", "demo", ""), ["PATHS-d"]),
            (("kovinst", "check", "catalog", ""), ["PATHSmsg"]),
            (("kovinst", "--dr"), ["--dry-run"]),
            (("kovinst", "verify-payload", ""), ["PATHS-d"]),
            (("kovinst", "make-sp", "--sign", ""), ["PATHS"]),
            (("kovinst", "make-hotfix", "--name", "HF1", "--s"), ["--sdk", "--sign"]),
        ]
        for words, expected in cases:
            offered = complete(script, *words)
            if offered != expected:
                failures.append(f"completing {' '.join(words)!r}: {offered}, expected {expected}")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(names)} commands, {len(options)} options, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
