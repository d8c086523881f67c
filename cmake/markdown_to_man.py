#!/usr/bin/env python3
"""Writes a manual page (roff, man macros) from a command's Markdown page.

    markdown_to_man.py INPUT.md OUTPUT.1 VERSION DOCDIR

The Markdown is the small set that docs/ uses for a command: a title
"# name(section)", "## Heading" sections, paragraphs, "- " lists, fenced code,
tables, and definition lists (a `term` line, then lines that begin with ": "
and their indented continuations, further paragraphs indented by two spaces
after a blank line). The page under "## Name" gives the NAME line.

Links become text a reader of the page can follow: one to a section of the
page names the section as the page shows it, one to another document names
the installed copy in DOCDIR, any other keeps its address in angle brackets.
"""
import re
import sys


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return text


LINK = re.compile(r"\[([^\]]+)\]\(([^)\s]+)\)")
# What a terminal of 80 columns leaves a table beside the indent.
PAGE_WIDTH = 68


def unlink(text, docdir):
    """Markdown links to plain text."""
    def replace(match):
        label, target = match.group(1), match.group(2)
        if target.startswith("#"):
            return label.upper()
        if re.fullmatch(r"[\w.-]+\.(md|json)(#[\w-]*)?", target):
            document = target.split("#")[0]
            where = f"{document} in {docdir}"
            return where if label.strip("`") == document else f"{label} ({where})"
        return f"{label} <{target}>"
    return LINK.sub(replace, text)


def shown_width(text):
    """The width of a cell's text once its marks are gone."""
    return len(re.sub(r"[`*]", "", text))


def longest_word(rows, column):
    """The narrowest a column's block can be: its longest word."""
    return max((shown_width(w) for r in rows for w in unlink(r[column], DOCDIR).split()),
               default=1)


def share(room, columns):
    """Widths for the columns {c: (natural, narrowest)} within room: each in
    proportion to its text, but never below its longest word."""
    widths = {}
    while columns:
        total = sum(n for n, _ in columns.values())
        narrow = {c: m for c, (n, m) in columns.items() if m > room * n // total}
        if not narrow:
            widths.update({c: room * n // total for c, (n, _) in columns.items()})
            break
        for c, m in narrow.items():
            widths[c] = m
            room -= m
            del columns[c]
    return widths


def inline(text):
    """Markdown inline marks to font changes, the rest escaped."""
    text = unlink(text, DOCDIR)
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
            natural = [max(shown_width(unlink(r[c], DOCDIR)) for r in rows)
                       for c in range(columns)]
            # Narrow text blocks are set ragged right: stretched to their
            # width, their words would leave gaps.
            out.append(".na")
            out.append(".TS")
            out.append("tab(\t);")
            out.append(" ".join(["lb"] * columns))
            # Columns that do not fit are text blocks sharing what the short
            # ones leave of the page, in proportion to their text.
            room = PAGE_WIDTH - 3 * (columns - 1)
            blocks = {}
            if sum(natural) > room:
                short = [c for c in range(columns) if natural[c] <= 12]
                long_ = [c for c in range(columns) if c not in short]
                blocks = share(room - sum(natural[c] for c in short),
                               {c: (natural[c], longest_word(rows, c)) for c in long_})
            out.append(" ".join(f"lw({blocks[c]}n)" if c in blocks else "l"
                                for c in range(columns)) + ".")
            for row in rows:
                cells = [line(inline(c)) if c else "" for c in row]
                for c in blocks:
                    cells[c] = "T{\n" + cells[c] + "\nT}"
                out.append("\t".join(cells))
            out.append(".TE")
            out.append(".ad")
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
            # Further paragraphs of the same item, indented after a blank line.
            while (i + 2 < len(lines) and not lines[i + 1].strip()
                   and lines[i + 2].startswith("  ") and lines[i + 2].strip()
                   and not lines[i + 2].lstrip().startswith(("```", "- "))):
                i += 2
                body = [lines[i]]
                while i + 1 < len(lines) and lines[i + 1].startswith("  ") and lines[i + 1].strip():
                    i += 1
                    body.append(lines[i])
                out.append(".IP")
                out.append(line(inline(" ".join(p.strip() for p in body))))
        elif not text.strip():
            flush()
        else:
            paragraph.append(text)
        i += 1
    flush()
    return "\n".join(out) + "\n"


DOCDIR = "/usr/share/doc/qxinstdata"


def main():
    global DOCDIR
    source, target, version = sys.argv[1:4]
    if len(sys.argv) > 4:
        DOCDIR = sys.argv[4]
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    page = convert(lines, version)
    with open(target, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
