#!/usr/bin/env python3
"""Runs kovinst --json over a table of command lines on a demo tree, success
and failure of every command, and checks each output against the schema:
one object, valid, and its exit_status the process's own.

    json_schema_test.py SCHEMA [--windows-paths] -- TOOL [WRAPPER ARGS...]

TOOL and what follows run the tool (a cross build passes its emulator first);
with --windows-paths the paths given to the tool are in Windows form (Z:...).
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema


def write_record(base):
    """Records for service pack 3's DesignCore package, as an install keeps
    them: one file as delivered, one modified, one missing."""
    win = os.path.join(base, "win")
    with open(os.path.join(win, "bin", "DesignCore.dll"), "rb") as f:
        content = f.read()
    digest = hashlib.sha256(content).hexdigest()
    lines = ["KOVINS-FILES 1", "target main win", "list DesignCore.SP3",
             f"file win/bin/DesignCore.dll {len(content)} {digest} rw",
             f"file win/bin/DesignCoreExport.dll 3 {digest} rw",
             f"file win/bin/Gone.dll 3 {digest} ro"]
    folder = os.path.join(win, "control", ".kovhash")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "DesignCore.SP3"), "w", newline="\n", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    args = sys.argv[1:]
    schema_path = args.pop(0)
    windows = False
    if args and args[0] == "--windows-paths":
        windows = True
        args.pop(0)
    assert args.pop(0) == "--"
    tool = args
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)

    def path(p):
        return "Z:" + p.replace("/", "\\") if windows else p

    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        demo = path(os.path.join(tmp, "demo"))
        win = path(os.path.join(tmp, "demo", "Product", "win"))
        for name, content in [("bad.msg", 'Good = "a";\nno equals\n'),
                              ("good.msg", 'Key = "text";\n'),
                              ("bad.prereq", "KOVINS-PREREQ 1\nbogus\n"),
                              ("Cat.msg", 'Hello = "Hello {1}";\n')]:
            with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
                f.write(content)
        os.mkdir(os.path.join(tmp, "empty"))
        fixtures = os.environ["KOV_SIGNING_FIXTURES"]
        os.mkdir(os.path.join(tmp, "keys"))
        shutil.copy(os.path.join(fixtures, "vendor.pem"), os.path.join(tmp, "keys"))
        trusted = {"KOVTrustedKeys": path(os.path.join(tmp, "keys"))}
        vendor_key = path(os.path.join(fixtures, "vendor.key.pem"))
        signed = path(os.path.join(tmp, "signed"))
        on = ["--install-path", win]
        sp4 = path(os.path.join(tmp, "demo", "SP4"))
        catalogs = os.environ.get("KOVMsgCatalogPath", "") + ";" + path(tmp)
        # (arguments, expected exit status, environment added)
        cases = [
            (["demo", demo], 0, {}),
            (["demo", demo], 1, {}),
            (["make-sp", "--from", win, "--to", win, "--level", "4", "--name", "SP4",
              "--product", "DesignCore", "--product", "Drafting", path(os.path.join(tmp, "sp"))], 0, {}),
            (["make-hotfix", "--from", win, "--to", win, "--level", "4", "--name", "HF4",
              "--product", "DesignCore", path(os.path.join(tmp, "sp"))], 1, {}),
            (["make-sp", "--from", win], 2, {}),
            (["make-sp", "--from", win, "--to", win, "--level", "4", "--name", "SP4",
              "--product", "DesignCore", "--product", "Drafting", "--sign", vendor_key, signed],
             0, {}),
            (["make-sp", "--from", win, "--to", win, "--level", "4", "--name", "SP4",
              "--product", "DesignCore", "--product", "Drafting", "--sign",
              path(os.path.join(tmp, "none.pem")), path(os.path.join(tmp, "sp2"))], 1, {}),
            (["verify-payload", signed], 0, trusted),
            (["verify-payload", path(os.path.join(tmp, "demo", "SP4"))], 3, trusted),
            (["verify-payload", path(os.path.join(tmp, "empty"))], 1, trusted),
            (["verify-payload"], 2, {}),
            (on + ["status"], 0, {}),
            (["--install-path", path(os.path.join(tmp, "empty")), "status"], 1, {}),
            (["status"], 1, {"KOVInstallPath": ""}),
            (on + ["products"], 0, {}),
            (on + ["configs", "--sdk"], 0, {}),
            (on + ["check", "integrity"], 0, {}),
            (on + ["check", "integrity", "--sdk"], 0, {}),
            (on + ["check", "files"], 3, {}),
            (on + ["check", "files", "--sdk"], 3, {}),
            (lambda: write_record(os.path.join(tmp, "demo", "Product")), None, {}),
            (on + ["check", "files"], 3, {}),
            (on + ["check", "sdk"], 3, {}),
            (["check", "prereq"], None, {}),
            (["check", "prereq"], 1, {"KOVPrereqFile": path(os.path.join(tmp, "bad.prereq"))}),
            (["check", "catalog", path(os.path.join(tmp, "good.msg"))], 0, {}),
            (["check", "catalog", path(os.path.join(tmp, "bad.msg"))], 1, {}),
            (["check", "catalog", path(os.path.join(tmp, "none.msg"))], 1, {}),
            (["message", "Cat", "Hello", "Ann"], 0, {"KOVMsgCatalogPath": catalogs}),
            (["message", "NoSuchCatalog", "Key", "--default", "D"], 0, {}),
            (on + ["--dry-run", "rollback"], 0, {}),
            (on + ["--dry-run", "--verbose", "commit", "--sdk"], 0, {}),
            (on + ["--dry-run", "remove-hotfix"], 0, {}),
            (on + ["remove-hotfix"], 0, {}),
            (on + ["remove-hotfix"], 0, {}),
            (on + ["rollback"], 0, {}),
            (on + ["rollback"], 0, {}),
            (on + ["--dry-run", "install-sp", "--allow-unsigned", sp4], 3, {}),
            (on + ["install-sp", sp4], 1, {}),
            (on + ["install-hotfix", "--allow-unsigned", sp4], 1, {}),
            (on + ["install-sp", "--allow-unsigned", sp4], 3, {}),
            (on + ["install-sp", "--allow-unsigned", sp4], 3, {}),
            (on + ["rollback"], 0, {}),
            (on + ["commit", "--selector", "20"], 0, {}),
            (on + ["commit", "--sdk"], 0, {}),
            (on + ["products", "--sdk"], 0, {}),
            (["stauts"], 2, {}),
            (["check", "integ"], 2, {}),
            (["status", "--bogus"], 2, {}),
            (["-V"], 2, {}),
            (["--install-path"], 2, {}),
            (["--install-path", "", "status"], 2, {}),
            (["commit", "--selector", "11"], 2, {}),
            (["--dry-run", "status"], 2, {}),
            ([], 2, {}),
            (["demo"], 2, {}),
            (["--help"], 0, {}),
            (["status", "--help"], 0, {}),
            (["--version"], 0, {}),
        ]
        for case_args, expected, env_add in cases:
            if callable(case_args):
                case_args()
                continue
            env = dict(os.environ)
            env.update(env_add)
            run = subprocess.run(tool + ["--json"] + case_args, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=300)
            what = " ".join(case_args)
            try:
                doc = json.loads(run.stdout.decode("utf-8"))
            except ValueError as e:
                failures.append(f"{what}: not one JSON object ({e}):\n{run.stdout!r}")
                continue
            for error in validator.iter_errors(doc):
                failures.append(f"{what}: {error.message} at {list(error.absolute_path)}\n{doc}")
            if doc.get("exit_status") != run.returncode:
                failures.append(f"{what}: exit_status {doc.get('exit_status')}, "
                                f"the process {run.returncode}")
            if expected is not None and run.returncode != expected:
                failures.append(f"{what}: exit status {run.returncode}, expected {expected}:\n"
                                f"{run.stderr.decode('utf-8', 'replace')}")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(cases)} command lines, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
