#!/usr/bin/env python3
"""Checks kovinst's catalogs against its source: every text the tool says
(Say("Key", "English", ...) and the result tables) has its entry in the
English catalog with the same text, and every entry of each translation
exists in English with the same parameters, and the other way round.

    catalog_test.py TOOL_SOURCE_DIR CATALOG_DIR LANGUAGE...
"""
import glob
import os
import re
import sys

LITERAL = r'(?:R"\((?:.|\n)*?\)"|"(?:[^"\\\n]|\\.)*")'


def unquote(literals):
    """The value of adjacent C++ string literals."""
    text = ""
    for raw in re.findall(r'R"\(((?:.|\n)*?)\)"|"((?:[^"\\\n]|\\.)*)"', literals):
        if raw[0] or not raw[1] and literals.lstrip().startswith('R"'):
            text += raw[0]
        else:
            text += re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)),
                           raw[1])
    return text


def code_texts(source_dir, conflicts):
    texts = {}
    for path in glob.glob(os.path.join(source_dir, "*.cpp")):
        with open(path, encoding="utf-8") as f:
            code = f.read()
        constants = {m.group(1): unquote(m.group(2)) for m in re.finditer(
            r"const char (\w+)\[\] =\s*(" + LITERAL + r"(?:\s*" + LITERAL + r")*)", code)}
        for m in re.finditer(r'Say\(\s*"([\w.]+)",\s*((?:' + LITERAL + r'\s*)+|\w+)', code):
            value = m.group(2).strip()
            text = constants[value] if value in constants else unquote(value)
            if texts.setdefault(m.group(1), text) != text:
                conflicts.append(f"{m.group(1)} is said as {texts[m.group(1)]!r} and {text!r}")
        # The meanings of table kNameResults are the texts Result.Name.<code>,
        # as AddResult(out, result, "Name", kNameResults, ...) says them.
        for name, table in re.findall(r'AddResult\([^;]*?"(\w+)",\s*k(\w+)Results', code):
            if name != table:
                conflicts.append(f"AddResult says the meanings of k{table}Results as {name}")
        for m in re.finditer(r"const std::vector<ResultMeaning> k(\w+)Results = \{(.*?)\n\};",
                             code, re.S):
            table = m.group(1)
            for row in re.finditer(r"\{(-?\d+),\s*k\w+,\s*((?:" + LITERAL + r"\s*)+)(?:,\s*((?:" +
                                   LITERAL + r"\s*)+))?\}", m.group(2)):
                code_number = int(row.group(1))
                key = f"Result.{table}." + (f"n{-code_number}" if code_number < 0 else
                                             str(code_number))
                texts[key] = unquote(row.group(2))
                if row.group(3):
                    texts[key + ".Dry"] = unquote(row.group(3))
    return texts


def catalog(path, failures):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r'\s*([\w.]+)\s*=\s*"((?:[^"\\]|\\.)*)";\s*$', line)
            if m:
                if m.group(1) in entries:
                    failures.append(f"{path}: {m.group(1)} is given twice")
                entries[m.group(1)] = re.sub(
                    r"\\(.)", lambda e: {"n": "\n", "t": "\t"}.get(e.group(1), e.group(1)),
                    m.group(2))
    return entries


def parameters(text):
    return sorted(set(re.findall(r"\{\d\}", text)))


def main():
    source_dir, catalog_dir, *languages = sys.argv[1:]
    failures = []
    texts = code_texts(source_dir, failures)
    english = catalog(os.path.join(catalog_dir, "kovinst.msg"), failures)
    if len(texts) < 50:
        failures.append(f"only {len(texts)} texts found in the source")
    for key, text in sorted(texts.items()):
        if key not in english:
            failures.append(f"kovinst.msg lacks {key}")
        elif english[key] != text:
            failures.append(f"kovinst.msg: {key} is {english[key]!r}, the source says {text!r}")
    for key in sorted(set(english) - set(texts)):
        failures.append(f"kovinst.msg: {key} is said nowhere")
    for language in languages:
        translated = catalog(os.path.join(catalog_dir, language, "kovinst.msg"), failures)
        for key in sorted(set(english) | set(translated)):
            if key not in translated:
                failures.append(f"{language}/kovinst.msg lacks {key}")
            elif key not in english:
                failures.append(f"{language}/kovinst.msg: {key} is not in English")
            elif parameters(translated[key]) != parameters(english[key]):
                failures.append(f"{language}/kovinst.msg: {key} places "
                                f"{parameters(translated[key])}, English {parameters(english[key])}")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(texts)} texts, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
