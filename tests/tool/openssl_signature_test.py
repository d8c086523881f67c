#!/usr/bin/env python3
"""The signature that kovinst make-sp --sign writes, checked by openssl: a
payload signed by this build (the Windows one too, run under its emulator)
verifies with the vendor's public key outside our code.

    openssl_signature_test.py FIXTURES [--windows-paths] -- TOOL [WRAPPER ARGS...]

Exits 77 (skipped) without openssl.
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    fixtures = sys.argv[1]
    rest = sys.argv[2:]
    windows = "--windows-paths" in rest[: rest.index("--")]
    tool = rest[rest.index("--") + 1:]
    if shutil.which("openssl") is None:
        print("no openssl: skipped")
        return 77

    def native(path):
        return "Z:" + path.replace("/", "\\") if windows else path

    with tempfile.TemporaryDirectory() as work:
        for side, core in (("old", "core 3"), ("new", "core 4")):
            os.makedirs(os.path.join(work, side, "win", "control"))
            os.makedirs(os.path.join(work, side, "win", "bin"))
            with open(os.path.join(work, side, "win", "control", "PRESENT"), "w") as f:
                f.write(side)
            with open(os.path.join(work, side, "win", "bin", "core.dll"), "w") as f:
                f.write(core)
        out = os.path.join(work, "out")
        made = subprocess.run(
            tool + ["make-sp", "--from", native(os.path.join(work, "old", "win")), "--to",
                    native(os.path.join(work, "new", "win")), "--level", "4", "--name", "SP4",
                    "--product", "P", "--sign", native(os.path.join(fixtures, "vendor.key.pem")),
                    native(out)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if made.returncode != 0:
            print("FAIL make-sp --sign:", made.stdout.decode(errors="replace"))
            return 1
        with open(os.path.join(out, "payload.sig")) as f:
            fields = dict(line.split(" ", 1) for line in f.read().splitlines()[1:])
        signature = os.path.join(work, "signature.der")
        with open(signature, "wb") as f:
            f.write(base64.b64decode(fields["signature"]))
        checked = subprocess.run(
            ["openssl", "dgst", "-sha256", "-verify", os.path.join(fixtures, "vendor.pem"),
             "-signature", signature, os.path.join(out, "payload.manifest")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        text = checked.stdout.decode(errors="replace")
        if checked.returncode != 0 or "Verified OK" not in text:
            print("FAIL openssl does not verify the signature:", text)
            return 1
        print("openssl verifies the signature of key", fields["key"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
