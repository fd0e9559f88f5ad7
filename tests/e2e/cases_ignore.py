"""Elements that carry data-velmora-ignore: each rule taken out by name or
all at once, nesting of the same element name, H1 and paragraphs keeping
their ordinals, void elements, the attribute inside script or comments,
a term split across an ignored element, and the located formats pointing
past what is ignored. Through the tool and the command alike."""

from harness import Case, Sandbox, expect_completed
from cases_check import H1, PARA, TERMS, expect_both, found, over, report, settings_text

SETTINGS = {H1: 2, PARA: 3, TERMS: ["synergy", "world class"]}

# (page, violations as (kind, ...) tuples on index.html)
ROWS = [
    ("<h1 data-velmora-ignore>One two three</h1><h1>One two three</h1>", [("over", H1, 2, 3, 2)]),
    ('<h1 data-velmora-ignore="website.maxParagraphWords">One two synergy</h1>',
     [("over", H1, 1, 3, 2), ("found", "synergy")]),
    ('<p data-velmora-ignore="writing.blockedTerms">a b c d synergy</p>', [("over", PARA, 1, 5, 3)]),
    ("<p data-velmora-ignore=website.maxParagraphWords>a b c d synergy</p>", [("found", "synergy")]),
    ("<div data-velmora-ignore><div>x</div><p>synergy a b c d</p></div><p>a b c d</p>",
     [("over", PARA, 2, 4, 3)]),
    ("<div data-velmora-ignore><div>x</div></div><p>synergy</p>", [("found", "synergy")]),
    ("<p>world <span data-velmora-ignore>x</span> class</p>", []),
    ("<p>world <span>x</span> class and world class</p>", [("over", PARA, 1, 6, 3), ("found", "world class")]),
    ("<img data-velmora-ignore alt=x><p>synergy</p>", [("found", "synergy")]),
    ("<div data-velmora-ignore><p>synergy</p>", [("found", "synergy")]),
    ('<script>"<div data-velmora-ignore>"</script><!-- <div data-velmora-ignore> --><div>synergy</div>',
     [("found", "synergy")]),
    ("<DIV Data-Velmora-Ignore=''>synergy <h1>a b c</h1></div >", []),
]


def expected(rows):
    out = []
    for row in rows:
        out.append(over("index.html", *row[1:]) if row[0] == "over" else found("index.html", row[1]))
    return out


def attribute_cases(runner):
    def body(page, rows):
        with Sandbox(runner) as box:
            box.write("site/index.html", page)
            box.write_settings(settings_text(SETTINGS))
            expect_both(box, box.path("site"), report(expected(rows)))
    return [Case("check/ignore/" + page, lambda page=page, rows=rows: body(page, rows), input=page)
            for page, rows in ROWS]


def located_cases(runner):
    """The text form points at the occurrence that counts, past an ignored one."""

    def body():
        with Sandbox(runner) as box:
            box.write("site/index.html",
                      "<p data-velmora-ignore>synergy</p>\n<p>x <b data-velmora-ignore=writing.blockedTerms>"
                      "world</b> class, world class synergy</p>\n")
            box.write_settings(settings_text(SETTINGS))
            page = runner.join("site", "index.html")
            result = box.run(["check", "site", "--format", "text"])
            # The ignored "world" still counts toward the paragraph's words;
            # the lines are listed by line and column.
            expect_completed(result, status=1, stderr=b"", stdout=(
                "%s:2:1: %s: Paragraph 2 has 6 words, limit 3\n"
                '%s:2:67: %s: blocked term "world class"\n'
                '%s:2:79: %s: blocked term "synergy"\n'
                "3 violations in 1 of 1 page\n" % (page, PARA, page, TERMS, page, TERMS)).encode())
    return [Case("check/ignore/located past ignored elements", body, input="check site --format text")]


def cases(runner):
    return attribute_cases(runner) + located_cases(runner)
