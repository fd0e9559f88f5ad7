#!/usr/bin/env python3
"""Checks generated Markdown pages against the HTML check of their renderings.

    run_differential.py --exe <velmora-settings> --md2html <md2html> [--pages N] [--seed S]

A seeded generator writes N pages that mix every construct the Markdown
reading meets (ATX and setext headings, paragraphs, tight and loose lists,
nested block quotes and lists, tables, strikethrough, autolinks, task lists,
code spans and blocks, HTML blocks and inline HTML, character references,
backslash escapes, emphasis runs, links and images, tabs, CR LF, front
matter, a byte order mark) around text that holds blocked terms and crosses
the word limits. Then:

- md2html, the parser library's own renderer built from the same sources,
  renders each page (without its front matter) with the flags the reading
  uses; `check --markdown` of the pages and `check` of the renderings must
  report the same violations for every page (the JSON reports, `file`
  aside). Any difference fails the run.
- `check --markdown --format text` places every violation in its page: a
  blocked term's place must hold the term (character references decoded,
  backslash escapes dropped, letters in any case), an element's place a
  character of the element rather than a blank or a block-quote marker.
  Any misplaced violation fails the run.
- micromark with its GitHub extensions (npm project here, `npm ci`) renders
  the same pages as a second opinion: the pages where its rendering gets
  other violations are counted and shown, never failing the run (two
  libraries differ at the edges). Without node or the project the run
  fails, so a missing second opinion is not mistaken for agreement.

The last line reads "N passed, M failed"; the exit status is 1 when a check
failed. --keep <folder> keeps the pages and renderings there.
"""

import argparse
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

H1_LIMIT = 3
PARAGRAPH_LIMIT = 8
TERMS = ["synergy", "world-class", "\u00a9", "\u2014", "r&d"]
SETTINGS = {
    "global": {
        "website.maxH1Words": H1_LIMIT,
        "website.maxParagraphWords": PARAGRAPH_LIMIT,
        "writing.blockedTerms": TERMS,
    },
    "projects": {},
    "version": 1,
}

# How each blocked term may be written in a page.
TERM_FORMS = {
    "synergy": ["synergy", "Synergy", "SYNERGY", "s&#121;nergy", "syn&#x65;rgy"],
    "world-class": ["world-class", "world\\-class", "world&#45;class", "World-Class"],
    "\u00a9": ["\u00a9", "&copy;", "&#169;", "&#xA9;", "&COPY;"],
    "\u2014": ["\u2014", "&mdash;", "&#8212;", "&#x2014;"],
    "r&d": ["r&d", "r&amp;d", "R&amp;D", "r&#38;d"],
}
WORDS = ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
         "caf\u00e9", "na\u00efve", "\U0001F600", "\u65e5\u672c", "plain", "words", "here",
         "a", "b", "x", "&amp;", "&lt;b&gt;", "&nbsp;", "&bogus;", "\\*", "\\_", "\\&copy;",
         "\\\\", "5*3", "a_b_c", "snake_case", "1.", "tab\tbed", "100%", "&#32;", "&#xD800;"]
# md2html writes a reference to a surrogate encoded as it is, which is not
# UTF-8; CommonMark, and the check's own rendering, make it U+FFFD.
SURROGATE = re.compile(b"\xed[\xa0-\xbf][\x80-\xbf]")
INLINE_HTML = ["<span>{}</span>", "<em>{}</em>", "<b class=\"x\">{}</b>", "<h1 title=x>{}</h1>",
               "<p>{}</p>", "{}<br>", "<span data-velmora-ignore>{}</span>", "<!-- {} -->",
               "<code>{}</code>"]


class Generator:
    """Pages from a seeded random source: the same seed, the same pages."""

    def __init__(self, seed):
        self.random = random.Random(seed)

    def chance(self, p):
        return self.random.random() < p

    def pick(self, items):
        return self.random.choice(items)

    def word(self):
        if self.chance(0.12):
            return self.pick(TERM_FORMS[self.pick(TERMS)])
        return self.pick(WORDS)

    def inline(self, words):
        """`words` words, some wrapped in inline markup."""
        out = []
        for _ in range(words):
            w = self.word()
            r = self.random.random()
            if r < 0.06:
                w = "*%s*" % w
            elif r < 0.10:
                w = "**%s**" % w
            elif r < 0.12:
                w = "***%s***" % w
            elif r < 0.14:
                w = "_%s_" % w
            elif r < 0.17:
                w = "`%s`" % w.replace("`", "")
            elif r < 0.20:
                w = "[%s](https://example.com/%d \"t\")" % (w, self.random.randint(0, 9))
            elif r < 0.21:
                w = "[%s][ref]" % w
            elif r < 0.22:
                w = "![%s](img.png)" % w
            elif r < 0.225:
                # References in an address and a title, which are not page text.
                w = "[%s](https://example.com/?a&amp;b=&copy; \"&lt;&mdash;\")" % w
            elif r < 0.23:
                # An image whose text runs over two lines.
                w = "![%s\n%s](img&amp;.png)" % (w, self.word())
            elif r < 0.25:
                w = "~~%s~~" % w
            elif r < 0.26:
                w = "~%s~" % w
            elif r < 0.28:
                w = self.pick(["<https://example.com/synergy>", "https://www.example.com/a",
                               "www.example.org", "someone@example.com", "<mail@example.com>"])
            elif r < 0.31:
                w = self.pick(INLINE_HTML).format(w)
            elif r < 0.33:
                w = "*%s **%s** %s*" % (w, self.word(), self.word())
            out.append(w)
        joined = []
        for i, w in enumerate(out):
            if i:
                # Now and then two words with no blank between: markup
                # that ends right where the next text starts.
                joined.append(self.pick([" ", " ", " ", "  ", "\t", " ", " ", " ", " ", ""]))
            joined.append(w)
        return "".join(joined)

    def paragraph_lines(self):
        lines = []
        for _ in range(self.random.randint(1, 3)):
            line = self.inline(self.random.randint(1, 6))
            if lines and self.chance(0.15):
                lines[-1] += self.pick(["  ", "\\"])  # a hard line break
            lines.append(line)
        return lines

    def heading(self):
        text = self.inline(self.random.randint(1, 5))
        kind = self.random.random()
        if kind < 0.5:
            level = self.pick([1, 1, 1, 2, 3])
            line = " " * self.random.randint(0, 3) + "#" * level + self.pick([" ", "\t"]) + text
            if self.chance(0.3):
                line += " " + "#" * self.random.randint(1, 4)
            return [line]
        if kind < 0.8:
            return [text, self.pick(["=", "===", "---", "=========  "])]
        return ["<h1>%s</h1>" % self.inline(self.random.randint(1, 5))]

    def list_block(self, depth):
        ordered = self.chance(0.4)
        marker = self.pick([".", ")"]) if ordered else self.pick(["-", "*", "+"])
        start = self.random.randint(0, 12)
        loose = self.chance(0.4)
        lines = []
        for i in range(self.random.randint(1, 4)):
            m = "%d%s" % (start + i, marker) if ordered else marker
            pad = " " * len(m) + " "
            task = self.pick(["", "", "[ ] ", "[x] ", "[X] "])
            if task:
                # A task box stands before a paragraph (before other blocks
                # the libraries differ, and such pages are rare).
                body = self.paragraph_lines()
                if self.chance(0.3):
                    body += [""] + self.blocks(depth + 1, 1)
            else:
                body = self.blocks(depth + 1, self.random.randint(1, 2))
            if self.chance(0.15) and not task:
                # The item's content starts on the next line.
                first = [m]
                rest = body
            else:
                first = [m + " " + task + body[0]] if body and body[0] else [m]
                rest = body[1:]
            lines.extend(first)
            for line in rest:
                lines.append(pad + line if line else "")
            if loose:
                lines.append("")
        return lines

    def quote_block(self, depth):
        body = self.blocks(depth + 1, self.random.randint(1, 2))
        prefix = self.pick([">", "> ", ">\t"])
        lines = [(prefix + line) if line else ">" for line in body]
        if lines and self.chance(0.1):
            lines.append(self.inline(2))  # a lazy continuation line
        return lines

    def table(self):
        columns = self.random.randint(1, 3)
        head = "| " + " | ".join(self.inline(self.random.randint(1, 2)) for _ in range(columns)) + " |"
        rule = "|" + "|".join(self.pick(["---", ":--", "--:", ":-:"]) for _ in range(columns)) + "|"
        rows = ["| " + " | ".join(self.inline(self.random.randint(1, 3)).replace("|", "\\|")
                                  for _ in range(columns)) + " |"
                for _ in range(self.random.randint(0, 3))]
        return [head, rule] + rows

    def code_block(self):
        text = [self.inline(self.random.randint(1, 4)) for _ in range(self.random.randint(1, 3))]
        kind = self.random.random()
        if kind < 0.4:
            fence = self.pick(["```", "~~~", "````"])
            return [fence + self.pick(["", "js", " text"])] + text + [fence]
        if kind < 0.7:
            return ["    " + line for line in text]
        return ["\t" + line for line in text]

    def html_block(self):
        kind = self.random.random()
        words = lambda: self.inline(self.random.randint(1, 5))
        if kind < 0.2:
            return ["<div>", words(), "</div>"]
        if kind < 0.35:
            return ["<div data-velmora-ignore>", "", words(), "", "</div>"]
        if kind < 0.5:
            return ["<p>%s</p>" % words()]
        if kind < 0.6:
            return ["<!--", words(), "-->"]
        if kind < 0.7:
            return ["<script>", "var s = \"synergy\";", "</script>"]
        if kind < 0.8:
            return ["<table><tr><td>", words(), "</td></tr></table>"]
        return ["<div>", "", words(), "", "</div>"]

    def blocks(self, depth, count):
        out = []
        for _ in range(count):
            if out:
                out.append("")
            r = self.random.random()
            if depth > 3:
                r = min(r, 0.49)
            if r < 0.3:
                out.extend(self.paragraph_lines())
            elif r < 0.42:
                out.extend(self.heading())
            elif r < 0.47:
                out.extend(self.code_block())
            elif r < 0.5:
                out.append(self.pick(["***", "---", "_ _ _"]))
            elif r < 0.65:
                out.extend(self.list_block(depth))
            elif r < 0.77:
                out.extend(self.quote_block(depth))
            elif r < 0.85:
                out.extend(self.table())
            else:
                out.extend(self.html_block())
        return out

    def page(self):
        """A page's text, and the text that a renderer is given."""
        lines = self.blocks(0, self.random.randint(2, 8))
        if self.chance(0.2):
            lines += ["", "[ref]: https://example.com/ref \"Ref\""]
        ending = self.pick(["\n", "\n", "\r\n", "mixed"])
        if ending == "mixed":
            text = "".join(line + self.pick(["\n", "\r\n", "\r"]) for line in lines)
        else:
            text = "".join(line + ending for line in lines)
        if self.chance(0.15):
            opening = self.pick(["---", "+++"])
            closing = opening if opening == "+++" or self.chance(0.7) else "..."
            text = "%s\ntitle: %s\n%s\n%s" % (opening, self.inline(3), closing, text)
        elif self.chance(0.03):
            text = "---\nnot closed synergy\n" + text
        if self.chance(0.05):
            text = "\ufeff" + text
        return text


def line_of(text, pos):
    """The end of the line at `pos` and where the next line starts."""
    end = pos
    while end < len(text) and text[end] not in "\r\n":
        end += 1
    nxt = end
    if nxt < len(text) and text[nxt] == "\r":
        nxt += 1
    if nxt < len(text) and text[nxt] == "\n" and (nxt == end or text[nxt - 1] == "\r"):
        nxt += 1
    return text[pos:end], nxt


def front_matter_length(text):
    """Characters of the front matter at the start of `text` (a closed "---"
    or "+++" block after an optional byte order mark), else 0."""
    start = 1 if text.startswith("\ufeff") else 0
    opening, nxt = line_of(text, start)
    opening = opening.rstrip(" \t")
    if opening not in ("---", "+++"):
        return 0
    while nxt < len(text):
        line, nxt = line_of(text, nxt)
        line = line.rstrip(" \t")
        if line == opening or (opening == "---" and line == "..."):
            return nxt
    return 0


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600, **kwargs)


def check(exe, env, folder, *options):
    result = run([exe, "check", folder, "--max-pages", "100000"] + list(options), env=env)
    if result.returncode not in (0, 1):
        raise RuntimeError("check %s %s exited %d: %s" % (folder, " ".join(options), result.returncode,
                                                          result.stderr.decode("utf-8", "replace")))
    return result.stdout.decode("utf-8")


def violations_by_page(report_text):
    """Each page's violations (without `file`), keyed by the page's name
    without its extension."""
    pages = {}
    for violation in json.loads(report_text)["violations"]:
        name = os.path.splitext(violation.pop("file"))[0]
        pages.setdefault(name, []).append(json.dumps(violation, sort_keys=True, ensure_ascii=False))
    return pages


ENTITY = re.compile(r"&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});")
PUNCTUATION = set("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~")
TEXT_LINE = re.compile(r"^(.*):(\d+):(\d+): ([\w.]+): (.*)$")


def source_lines(text):
    return re.split(r"\r\n|\r|\n", text)


def holds_term(line, column, term):
    """Whether `line` from 1-based `column` spells `term`, its references
    decoded and its escapes dropped."""
    pos = column - 1
    for wanted in term:
        if pos >= len(line):
            return False
        c = line[pos]
        if c == "\\" and pos + 1 < len(line) and line[pos + 1] in PUNCTUATION:
            c = line[pos + 1]
            pos += 2
        elif c == "&" and ENTITY.match(line, pos):
            match = ENTITY.match(line, pos)
            c = html.unescape(match.group(0))
            pos = match.end()
        else:
            pos += 1
        if c.lower() != wanted.lower():
            return False
    return True


def misplaced(text_report, pages):
    """The violations of a text report that stand where their page does not
    show them."""
    faults = []
    for row in text_report.splitlines():
        match = TEXT_LINE.match(row)
        if not match:
            continue
        path, line, column, rule, message = match.groups()
        name = os.path.splitext(os.path.basename(path))[0]
        lines = source_lines(pages[name])
        line, column = int(line), int(column)
        at = lines[line - 1] if 0 < line <= len(lines) else ""
        if line == 1 and at.startswith("\ufeff"):
            at = at[1:]
            column -= 1
        if rule == "writing.blockedTerms":
            term = json.loads(message[len("blocked term "):])
            good = holds_term(at, column, term)
        else:
            # Not a blank, nor a block quote's marker (a ">" right after a
            # task box is the paragraph's own text).
            good = 0 < column <= len(at) and at[column - 1] not in " \t" and (
                at[column - 1] != ">" or re.search(r"\[[ xX]\]\s*$", at[:column - 1]) is not None)
        if not good:
            faults.append("%s: %s (the line reads %r)" % (row, "misplaced", at))
    return faults


def differences(ours, theirs, names):
    """The pages whose violations differ, each with what each side found."""
    out = []
    for name in names:
        a = sorted(ours.get(name, []))
        b = sorted(theirs.get(name, []))
        if a != b:
            out.append((name, a, b))
    return out


def show_difference(name, page, a, b, labels):
    return ("%s\n  page: %r\n  %s: %s\n  %s: %s" % (name, page[:600], labels[0], a, labels[1], b))


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--md2html", required=True)
    parser.add_argument("--pages", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=20261218)
    parser.add_argument("--keep")
    options = parser.parse_args(argv)

    passed = failed = 0

    def verdict(label, ok, detail=""):
        nonlocal passed, failed
        if ok:
            passed += 1
            print("PASS %s" % label)
        else:
            failed += 1
            print("FAIL %s%s" % (label, "\n" + detail if detail else ""))

    node = shutil.which("node")
    have_second = node is not None and os.path.isdir(os.path.join(HERE, "node_modules", "micromark-extension-gfm"))

    work = options.keep or tempfile.mkdtemp(prefix="vs-markdown-")
    try:
        folders = {k: os.path.join(work, k) for k in ("data", "md", "body", "md4c", "micromark")}
        for folder in folders.values():
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folders["data"], "settings.json"), "w", encoding="utf-8") as f:
            json.dump(SETTINGS, f, ensure_ascii=False)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "SETTINGS_DATA_HOME": folders["data"]}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]

        generator = Generator(options.seed)
        pages = {}
        for i in range(options.pages):
            name = "p%05d" % i
            page = generator.page()
            pages[name] = page
            body = page[front_matter_length(page):]
            with open(os.path.join(folders["md"], name + ".md"), "w", encoding="utf-8", newline="") as f:
                f.write(page)
            with open(os.path.join(folders["body"], name + ".md"), "w", encoding="utf-8", newline="") as f:
                f.write(body)
            rendered = run([options.md2html, "--github"], input=body.encode("utf-8"))
            if rendered.returncode != 0:
                raise RuntimeError("md2html failed on %s: %s" % (name, rendered.stderr))
            with open(os.path.join(folders["md4c"], name + ".html"), "wb") as f:
                f.write(SURROGATE.sub(b"\xef\xbf\xbd", rendered.stdout))
        names = sorted(pages)

        source = violations_by_page(check(options.exe, env, folders["md"], "--markdown"))
        rendering = violations_by_page(check(options.exe, env, folders["md4c"]))
        found = sum(len(v) for v in source.values())
        differ = differences(source, rendering, names)
        print("%d pages, %d with violations, %d violations; %d pages agree with md2html's rendering"
              % (len(names), len(source), found, len(names) - len(differ)))
        verdict("every page gets the violations of its md2html rendering", not differ,
                "\n".join(show_difference(n, pages[n], a, b, ("source", "md2html"))
                          for n, a, b in differ[:5]))
        verdict("the pages have violations of every rule and term",
                {json.loads(v).get("term", json.loads(v)["rule"]) for vs in source.values() for v in vs}
                >= set(TERMS) | {"website.maxH1Words", "website.maxParagraphWords"})

        faults = misplaced(check(options.exe, env, folders["md"], "--markdown", "--format", "text"),
                           pages)
        verdict("every violation stands where its page shows it", not faults, "\n".join(faults[:10]))

        if not have_second:
            verdict("micromark second opinion", False, "needs node and micromark: run `npm ci` in %s" % HERE)
        else:
            rendered = run([node, os.path.join(HERE, "render_second_opinion.mjs"), folders["body"],
                            folders["micromark"]])
            if rendered.returncode != 0:
                verdict("micromark renders the pages", False, rendered.stderr.decode("utf-8", "replace"))
            else:
                second = violations_by_page(check(options.exe, env, folders["micromark"]))
                disagree = differences(source, second, names)
                print("micromark second opinion (not gating): %d of %d pages get other violations"
                      % (len(disagree), len(names)))
                for n, a, b in disagree[:5]:
                    print(show_difference(n, pages[n], a, b, ("md4c", "micromark")))
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
