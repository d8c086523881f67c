#!/usr/bin/env python3
"""Writes a manual page (roff, man macros) from a command's Markdown page.

    markdown_to_man.py INPUT.md OUTPUT.1 VERSION

The Markdown is the small set that docs/ uses for a command: a title
"# name(section)", "## Heading" sections, paragraphs, "- " lists, fenced code,
tables, and definition lists (a `term` line, then lines that begin with ": "
and their indented continuations). The page under "## Name" gives the NAME
line.
"""
import re
import sys


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


def inline(text):
    """Markdown inline marks to font changes, the rest escaped."""
    out = []
    for i, part in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2:
            out.append("\\fB" + escape(part) + "\\fR")
        else:
            part = escape(part)
            part = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", part)
            part = re.sub(r"(?<![\w*])\*([^*]+)\*(?![\w*])", r"\\fI\1\\fR", part)
            out.append(part)
    return "".join(out)


def line(text):
    """A text line that roff does not take for a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def convert(lines, version):
    out = []
    title = re.match(r"#\s+(\S+)\((\d)\)", lines[0])
    if not title:
        raise SystemExit("the first line must be '# name(section)'")
    name, section = title.group(1), title.group(2)
    out.append("'\\\" t")
    out.append(f'.TH {name.upper()} {section} "" "{name} {version}" "User Commands"')
    i = 1
    section_name = ""
    paragraph = []

    def flush():
        if paragraph:
            text = " ".join(p.strip() for p in paragraph)
            if section_name == "NAME":
                text = text.replace("`", "").replace(" — ", " - ", 1)
                out.append(line(escape(text).replace(" \\- ", " \\- ", 1)))
            else:
                out.append(".PP")
                out.append(line(inline(text)))
            paragraph.clear()

    while i < len(lines):
        text = lines[i]
        if text.startswith("## "):
            flush()
            section_name = text[3:].strip().upper()
            out.append(".SH " + section_name)
        elif text.startswith("```"):
            flush()
            out.append(".PP")
            out.append(".nf")
            out.append(".RS 4")
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                out.append(line(escape(lines[i])))
                i += 1
            out.append(".RE")
            out.append(".fi")
        elif text.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            i -= 1
            columns = max(len(r) for r in rows)
            rows = [r + [""] * (columns - len(r)) for r in rows]
            # The widest column is a text block, wrapped to the page.
            wide = max(range(columns), key=lambda c: max(len(r[c]) for r in rows))
            out.append(".TS")
            out.append("tab(\t);")
            out.append(" ".join(["lb"] * columns))
            # Other long columns are narrower blocks.
            blocks = {c: (32 if c == wide else 22) for c in range(columns)
                      if c == wide or max(len(r[c]) for r in rows) > 22}
            out.append(" ".join(f"lw({blocks[c]}n)" if c in blocks else "l"
                                for c in range(columns)) + ".")
            for row in rows:
                cells = [line(inline(c)) if c else "" for c in row]
                for c in blocks:
                    cells[c] = "T{\n" + cells[c] + "\nT}"
                out.append("\t".join(cells))
            out.append(".TE")
        elif text.startswith("- "):
            flush()
            item = [text[2:]]
            while i + 1 < len(lines) and lines[i + 1].startswith("  ") and lines[i + 1].strip():
                i += 1
                item.append(lines[i])
            out.append(".IP \\(bu 2")
            out.append(line(inline(" ".join(p.strip() for p in item))))
        elif i + 1 < len(lines) and lines[i + 1].startswith(": ") and text.strip():
            flush()
            out.append(".TP")
            out.append(line(inline(text.strip())))
            i += 1
            body = [lines[i][2:]]
            while i + 1 < len(lines) and lines[i + 1].startswith("  ") and lines[i + 1].strip():
                i += 1
                body.append(lines[i])
            out.append(line(inline(" ".join(p.strip() for p in body))))
        elif not text.strip():
            flush()
        else:
            paragraph.append(text)
        i += 1
    flush()
    return "\n".join(out) + "\n"


def main():
    source, target, version = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    page = convert(lines, version)
    with open(target, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
