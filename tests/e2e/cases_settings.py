"""Settings through tools/call: where the file is, get_settings, set_setting,
validation messages, the saved bytes and project keys."""

import os
import re

from harness import (Case, Raw, Sandbox, arg, compact, expect_completed, expect_equal, expect_match,
                     json_text, pretty, result_line, show, tool_call, tool_failure, tool_success)

MIB = 1048576
EMPTY_DOC = b'{"global":{},"projects":{},"version":1}'


# ---------------------------------------------------------------- expected texts

def settings_bytes(global_=None, projects=None, **extra):
    document = {"global": global_ or {}, "projects": projects or {}, "version": 1}
    document.update(extra)
    return (pretty(document) + "\n").encode("utf-8")


def get_result(storage, effective=None, global_=None, project=None):
    return ('{"effective":%s,"global":%s,"localOnly":true,"project":%s,"storagePath":%s}'
            % (compact(effective or {}), compact(global_ or {}), compact(project), json_text(storage)))


def set_result(key, scope, value):
    return ('{"key":%s,"localOnly":true,"saved":true,"scope":%s,"value":%s}'
            % (json_text(key), json_text(scope), compact(value)))


def ok(id_text, structured):
    return result_line(id_text, tool_success(structured))


def failed(id_text, message):
    return result_line(id_text, tool_failure(message))


def get_call(id_text, project_path=None):
    if project_path is None:
        return tool_call(id_text, "get_settings", "{}")
    return tool_call(id_text, "get_settings", arg({"projectPath": project_path}))


def set_call(id_text, key, value, scope="global", project_path=None):
    arguments = {"key": key, "value": value, "scope": scope}
    if project_path is not None:
        arguments["projectPath"] = project_path
    return tool_call(id_text, "set_setting", arg(arguments))


def serve_and_expect(box, lines, expected, env=None, cwd=None):
    result = box.serve(lines, env, cwd)
    expect_completed(result, status=0, stdout=expected, stderr=b"")


def failure_line_pattern(id_text, message_prefix, tail):
    """A failure result whose message holds operating-system text between a
    fixed prefix and the " (os error N)" tail."""
    head = ('{"id":%s,"jsonrpc":"2.0","result":{"content":[{"text":' % id_text) + json_text(message_prefix)[:-1]
    end = tail + '","type":"text"}],"isError":true}}\n'
    return re.compile(re.escape(head.encode()) + b'[^"\\\\]+' + re.escape(end.encode()))


# ---------------------------------------------------------------- where the file lives

def location_cases(runner):
    """Each configuration of the three variables: the right file is read (the
    others hold invalid JSON), its path is reported, and a save goes there."""
    sep = "\\" if runner.windows else "/"

    def rel(*parts):
        return sep.join(parts)

    # name, environment(box), file read (relative to the box), storagePath(box)
    configurations = [
        ("SETTINGS_DATA_HOME wins",
         lambda b: {"SETTINGS_DATA_HOME": runner.native(b.path("sdh")), "LOCALAPPDATA": runner.native(b.path("lad")),
                    "HOME": runner.native(b.path("home"))},
         "sdh/settings.json", lambda b: runner.native(b.path("sdh")) + sep + "settings.json"),
        ("SETTINGS_DATA_HOME with a trailing separator",
         lambda b: {"SETTINGS_DATA_HOME": runner.native(b.path("sdh")) + sep},
         "sdh/settings.json", lambda b: runner.native(b.path("sdh")) + sep + "settings.json"),
        ("SETTINGS_DATA_HOME empty",
         lambda b: {"SETTINGS_DATA_HOME": "", "LOCALAPPDATA": runner.native(b.path("lad")),
                    "HOME": runner.native(b.path("home"))},
         "settings.json", lambda b: "settings.json"),
        ("SETTINGS_DATA_HOME relative", lambda b: {"SETTINGS_DATA_HOME": "rel"},
         "rel/settings.json", lambda b: rel("rel", "settings.json")),
        ("LOCALAPPDATA",
         lambda b: {"LOCALAPPDATA": runner.native(b.path("lad")), "HOME": runner.native(b.path("home"))},
         "lad/Velmora/Settings/settings.json",
         lambda b: runner.native(b.path("lad")) + sep + rel("Velmora", "Settings", "settings.json")),
        ("LOCALAPPDATA empty", lambda b: {"LOCALAPPDATA": "", "HOME": runner.native(b.path("home"))},
         "Velmora/Settings/settings.json", lambda b: rel("Velmora", "Settings", "settings.json")),
        ("HOME", lambda b: {"HOME": runner.native(b.path("home"))},
         "home/Velmora/Settings/settings.json",
         lambda b: runner.native(b.path("home")) + sep + rel("Velmora", "Settings", "settings.json")),
        ("HOME empty", lambda b: {"HOME": ""},
         "Velmora/Settings/settings.json", lambda b: rel("Velmora", "Settings", "settings.json")),
        ("none of the three", lambda b: {},
         "Velmora/Settings/settings.json", lambda b: rel("Velmora", "Settings", "settings.json")),
    ]
    if runner.windows:
        configurations += [
            ("SETTINGS_DATA_HOME ending in a slash",
             lambda b: {"SETTINGS_DATA_HOME": runner.native(b.path("sdh")) + "/"},
             "sdh/settings.json", lambda b: runner.native(b.path("sdh")) + "/settings.json"),
            ("SETTINGS_DATA_HOME a bare drive", lambda b: {"SETTINGS_DATA_HOME": "Z:"},
             "settings.json", lambda b: "Z:settings.json"),
        ]
    else:
        configurations += [
            ("SETTINGS_DATA_HOME like a drive is a folder name", lambda b: {"SETTINGS_DATA_HOME": "D:"},
             "D:/settings.json", lambda b: "D:/settings.json"),
        ]
    candidates = ["sdh/settings.json", "settings.json", "rel/settings.json", "lad/Velmora/Settings/settings.json",
                  "lad/settings.json", "home/Velmora/Settings/settings.json", "home/settings.json",
                  "Velmora/Settings/settings.json", "sdh/Velmora/Settings/settings.json", "D:/settings.json"]
    marker = b'{"global":{"marker":"here"},"projects":{},"version":1}'
    saved = settings_bytes({"marker": "here", "website.maxH1Words": 12})

    out = []
    for name, environment, file_read, storage in configurations:
        def body(environment=environment, file_read=file_read, storage=storage):
            with Sandbox(runner) as box:
                for candidate in candidates:
                    box.write(candidate, marker if candidate == file_read else b"")
                env = {"SETTINGS_DATA_HOME": None}
                env.update(environment(box))
                expected = (ok("1", get_result(storage(box), {"marker": "here"}, {"marker": "here"}))
                            + ok("2", set_result("website.maxH1Words", "global", 12)))
                serve_and_expect(box, [get_call("1"), set_call("2", "website.maxH1Words", 12)], expected, env)
                for candidate in candidates:
                    want = saved if candidate == file_read else b""
                    expect_equal("content of %s afterwards" % candidate, box.read(candidate), want)
        out.append(Case("settings/location/%s" % name, body,
                        input="variables: %s; get_settings, then set website.maxH1Words 12" % name))

    def undecodable():
        with Sandbox(runner) as box:
            folder = os.fsencode(box.path("d")) + b"\xff"
            env = {"SETTINGS_DATA_HOME": folder}
            storage = box.path("d") + "\ufffd/settings.json"
            serve_and_expect(box, [get_call("1"), set_call("2", "website.maxH1Words", 12)],
                             ok("1", get_result(storage)) + ok("2", set_result("website.maxH1Words", "global", 12)),
                             env)
            with open(folder + b"/settings.json", "rb") as handle:
                expect_equal("saved file", handle.read(), settings_bytes({"website.maxH1Words": 12}))
    out.append(Case("settings/location/folder name that is not UTF-8", undecodable,
                    input="SETTINGS_DATA_HOME = <box>/d\\xff; get_settings; set website.maxH1Words 12",
                    skip="a Linux name that is not UTF-8 cannot be given to the Windows build"
                    if runner.windows else None))
    return out


# ---------------------------------------------------------------- get_settings

def shape_cases(runner):
    """Stored files read back through get_settings."""
    # name, global, projects (by folder name under the box; "5" etc. are raw values),
    # projectPath argument (folder name, or a raw JSON value), expected effective, project
    rows = [
        ("global and project values", {"website.maxH1Words": 12}, {"site": {"website.maxParagraphWords": 80}},
         "site", {"website.maxH1Words": 12, "website.maxParagraphWords": 80}, {"website.maxParagraphWords": 80}),
        ("project list replaces the global list",
         {"writing.blockedTerms": ["a", "b"], "writing.guidance": "g"}, {"site": {"writing.blockedTerms": ["c"]}},
         "site", {"writing.blockedTerms": ["c"], "writing.guidance": "g"}, {"writing.blockedTerms": ["c"]}),
        ("project wins per key", {"website.maxH1Words": 12, "website.maxParagraphWords": 100},
         {"site": {"website.maxH1Words": 5}}, "site",
         {"website.maxH1Words": 5, "website.maxParagraphWords": 100}, {"website.maxH1Words": 5}),
        ("unknown keys are merged too", {"custom": 1}, {"site": {"custom": 2, "other": True}}, "site",
         {"custom": 2, "other": True}, {"custom": 2, "other": True}),
        ("folder without a member", {"website.maxH1Words": 12}, {"other": {"website.maxH1Words": 3}}, "site",
         {"website.maxH1Words": 12}, None),
        ("no projectPath", {"website.maxH1Words": 12}, {"site": {"website.maxH1Words": 3}}, None,
         {"website.maxH1Words": 12}, None),
        ("projectPath a number", {"website.maxH1Words": 12}, {"site": {"website.maxH1Words": 3}}, Raw("5"),
         {"website.maxH1Words": 12}, None),
        ("projectPath null", {"website.maxH1Words": 12}, {"site": {"website.maxH1Words": 3}}, Raw("null"),
         {"website.maxH1Words": 12}, None),
        ("project stored as a number", {"website.maxH1Words": 12}, {"site": Raw("5")}, "site",
         {"website.maxH1Words": 12}, Raw("5")),
        ("project stored as an array", {"website.maxH1Words": 12}, {"site": [1, "x"]}, "site",
         {"website.maxH1Words": 12}, [1, "x"]),
        ("project stored empty", {"website.maxH1Words": 12}, {"site": {}}, "site",
         {"website.maxH1Words": 12}, {}),
        ("a subfolder is not its parent's project", {}, {"site": {"website.maxH1Words": 3}}, "site/sub", {}, None),
        ("name with spaces and non-ASCII", {}, {"Projekt \u00fc \U0001F600": {"website.maxH1Words": 4}},
         "Projekt \u00fc \U0001F600", {"website.maxH1Words": 4}, {"website.maxH1Words": 4}),
    ]
    out = []
    for name, global_, projects, project_path, effective, project in rows:
        def body(global_=global_, projects=projects, project_path=project_path, effective=effective,
                 project=project):
            with Sandbox(runner) as box:
                box.mkdir("site", "sub")
                box.mkdir("other")
                stored = {}
                for folder, values in projects.items():
                    box.mkdir(folder)
                    stored[runner.key(box.path(folder))] = values
                box.write_settings(compact({"global": global_, "projects": stored, "version": 1}))
                if isinstance(project_path, Raw):
                    line = tool_call("1", "get_settings", '{"projectPath":%s}' % project_path)
                elif project_path is None:
                    line = get_call("1")
                else:
                    line = get_call("1", runner.native(box.path(project_path)))
                serve_and_expect(box, [line], ok("1", get_result(box.storage_path, effective, global_, project)))
        out.append(Case("settings/get_settings/%s" % name, body,
                        input="global %s; projects %s; projectPath %s" % (global_, projects, project_path)))
    return out


def project_failure_rows(runner, box):
    """name, projectPath text, message: the same for get_settings and set_setting."""
    plain = box.write("plain.txt", b"x")
    return [
        ("missing folder", runner.native(box.path("missing")), "Project folder not found"),
        ("missing parent", runner.native(box.path("missing", "deeper")), "Project folder not found"),
        ("empty text", "", "Project folder not found"),
        ("NUL inside", runner.native(box.path("site")) + "\u0000x", "Project folder not found"),
        ("below a file", runner.native(os.path.join(plain, "sub")), "Project folder not found"),
        ("a file", runner.native(plain), "Choose a project folder"),
    ]


PROJECT_FAILURE_NAMES = ["missing folder", "missing parent", "empty text", "NUL inside", "below a file", "a file"]


def project_failure_cases(runner):
    out = []
    for index, name in enumerate(PROJECT_FAILURE_NAMES):
        def get_body(index=index):
            with Sandbox(runner) as box:
                box.mkdir("site")
                row = project_failure_rows(runner, box)[index]
                box.write_settings(EMPTY_DOC)
                serve_and_expect(box, [get_call("1", row[1])], failed("1", row[2]))

        def set_body(index=index):
            with Sandbox(runner) as box:
                box.mkdir("site")
                row = project_failure_rows(runner, box)[index]
                box.write_settings(EMPTY_DOC)
                before = box.files()
                serve_and_expect(box, [set_call("1", "website.maxH1Words", 12, "project", row[1]),
                                       set_call("2", "website.maxH1Words", None, "project", row[1])],
                                 failed("1", row[2]) + failed("2", row[2]))
                expect_equal("settings file afterwards", box.read_settings(), EMPTY_DOC)
                expect_equal("files afterwards", box.files(), before)
        out.append(Case("settings/get_settings/fails/%s" % name, get_body, input="projectPath: " + name))
        out.append(Case("settings/set_setting/project fails/%s" % name, set_body,
                        input="scope project, projectPath: %s; set 12, then clear" % name))
    return out


# ---------------------------------------------------------------- one folder, one key

def spelling_rows(runner):
    """name, projectPath text for the folder <box>/work/site (cwd is the box),
    reason to skip or None."""
    no_links = "Wine does not resolve a Linux symbolic link as a link" if runner.windows else None
    if runner.windows:
        def site(box):
            return runner.native(box.path("work", "site"))
        return [
            ("absolute", site, None),
            ("trailing backslash", lambda b: site(b) + "\\", None),
            ("forward slashes", lambda b: site(b).replace("\\", "/"), None),
            ("lower-case drive", lambda b: "z" + site(b)[1:], None),
            ("without a drive", lambda b: site(b)[2:], None),
            ("relative", lambda b: "work\\site", None),
            ("relative with dot and dot-dot", lambda b: ".\\work\\other\\..\\site\\", None),
            ("other letter case", lambda b: site(b)[:-len("work\\site")] + "WORK\\Site", None),
            ("through a link", lambda b: runner.native(b.path("link")), no_links),
        ]
    return [
        ("absolute", lambda b: b.path("work", "site"), None),
        ("trailing slash", lambda b: b.path("work", "site") + "/", None),
        ("doubled slashes", lambda b: b.path("work") + "//site//", None),
        ("relative", lambda b: "work/site", None),
        ("relative with dot and dot-dot", lambda b: "./work/other/../site/.", None),
        ("through a link to the folder", lambda b: b.path("link"), None),
        ("through a link to the parent", lambda b: b.path("worklink", "site"), None),
    ]


def prepare_work(box):
    box.mkdir("work", "site")
    box.mkdir("work", "other")
    try:
        os.symlink(box.path("work", "site"), box.path("link"))
        os.symlink(box.path("work"), box.path("worklink"))
    except OSError:
        pass


def spelling_cases(runner):
    out = []
    rows = spelling_rows(runner)
    for name, spell, skip in rows:
        def body(spell=spell):
            with Sandbox(runner) as box:
                prepare_work(box)
                key = runner.key(box.path("work", "site"))
                box.write_settings(compact({"global": {}, "projects": {key: {"website.maxH1Words": 7}},
                                            "version": 1}))
                values = {"website.maxH1Words": 7}
                serve_and_expect(box, [get_call("1", spell(box))],
                                 ok("1", get_result(box.storage_path, values, {}, values)))
        out.append(Case("settings/one key/get_settings/%s" % name, body,
                        input="key of <box>/work/site stored; projectPath spelled: %s" % name, skip=skip))

    usable = [row for row in rows if row[2] is None]

    def saves_one_key():
        with Sandbox(runner) as box:
            prepare_work(box)
            key = runner.key(box.path("work", "site"))
            lines = [set_call("0", "writing.guidance", None, "project", usable[0][1](box))]
            expected = ok("0", set_result("writing.guidance", "project", None))
            for index, (_, spell, _) in enumerate(usable, start=1):
                lines.append(set_call(str(index), "website.maxH1Words", index, "project", spell(box)))
                expected += ok(str(index), set_result("website.maxH1Words", "project", index))
            values = {"website.maxH1Words": len(usable)}
            lines.append(get_call("99", usable[0][1](box)))
            expected += ok("99", get_result(box.storage_path, values, {}, values))
            serve_and_expect(box, lines, expected)
            expect_equal("saved file", box.read_settings(), settings_bytes({}, {key: values}))
    out.append(Case("settings/one key/saves under one key", saves_one_key,
                    input="clear guidance, then set H1 once per spelling: %s" % ", ".join(row[0] for row in usable)))

    def root_folder():
        with Sandbox(runner) as box:
            root = "Z:\\" if runner.windows else "/"
            key = "\\\\?\\Z:\\" if runner.windows else "/"
            serve_and_expect(box, [set_call("1", "website.maxH1Words", 3, "project", root), get_call("2", root)],
                             ok("1", set_result("website.maxH1Words", "project", 3))
                             + ok("2", get_result(box.storage_path, {"website.maxH1Words": 3}, {},
                                                  {"website.maxH1Words": 3})))
            expect_equal("saved file", box.read_settings(), settings_bytes({}, {key: {"website.maxH1Words": 3}}))
    out.append(Case("settings/one key/root folder", root_folder, input="projectPath = the file-system root"))
    return out


# ---------------------------------------------------------------- validation

G80 = "a" * 80
TERMS_100 = ["term %d" % n for n in range(100)]

# name, arguments JSON text (None: no arguments member), message
REJECTED = [
    ("no arguments", None, "key is required"),
    ("arguments null", "null", "key is required"),
    ("arguments array", '[{"key":"website.maxH1Words","value":1,"scope":"global"}]', "key is required"),
    ("arguments text", '"website.maxH1Words"', "key is required"),
    ("empty object", "{}", "key is required"),
    ("key a number", '{"key":5,"value":1,"scope":"global"}', "key is required"),
    ("key null", '{"key":null,"value":1,"scope":"global"}', "key is required"),
    ("key an array", '{"key":["website.maxH1Words"],"value":1,"scope":"global"}', "key is required"),
    ("no value", '{"key":"website.maxH1Words","scope":"global"}', "value is required"),
    ("no value, unknown key", '{"key":"nope","scope":"global"}', "value is required"),
    ("no value, bad scope", '{"key":"","scope":"nope"}', "value is required"),
    ("empty key", '{"key":"","value":1,"scope":"global"}', "Unknown setting key"),
    ("capital W", '{"key":"Writing.guidance","value":"x","scope":"global"}', "Unknown setting key"),
    ("leading blank in key", '{"key":" writing.guidance","value":"x","scope":"global"}', "Unknown setting key"),
    ("trailing blank in key", '{"key":"writing.guidance ","value":"x","scope":"global"}', "Unknown setting key"),
    ("lower-case key", '{"key":"website.maxh1words","value":5,"scope":"global"}', "Unknown setting key"),
    ("other key", '{"key":"custom","value":1,"scope":"global"}', "Unknown setting key"),
    ("guidance a number", '{"key":"writing.guidance","value":5,"scope":"global"}', "Guidance must be text"),
    ("guidance an array", '{"key":"writing.guidance","value":["x"],"scope":"global"}', "Guidance must be text"),
    ("guidance false", '{"key":"writing.guidance","value":false,"scope":"global"}', "Guidance must be text"),
    ("guidance empty", '{"key":"writing.guidance","value":"","scope":"global"}', "Guidance must be 1\u20131000 characters"),
    ("guidance only white space", arg({"key": "writing.guidance", "value": " \t\u00a0\u3000\n\u2028", "scope": "global"}),
     "Guidance must be 1\u20131000 characters"),
    ("guidance 1001 two-byte letters", arg({"key": "writing.guidance", "value": "\u00e9" * 1001, "scope": "global"}),
     "Guidance must be 1\u20131000 characters"),
    ("guidance 1001 emoji", arg({"key": "writing.guidance", "value": "\U0001F600" * 1001, "scope": "global"}),
     "Guidance must be 1\u20131000 characters"),
    ("guidance 999 letters and two leading spaces", arg({"key": "writing.guidance", "value": "  " + "a" * 999,
                                                         "scope": "global"}),
     "Guidance must be 1\u20131000 characters"),
    ("guidance 501 letters with combining accents", arg({"key": "writing.guidance", "value": "e\u0301" * 501,
                                                          "scope": "global"}),
     "Guidance must be 1\u20131000 characters"),
    ("terms as text", '{"key":"writing.blockedTerms","value":"term","scope":"global"}', "Blocked terms must be an array"),
    ("terms as object", '{"key":"writing.blockedTerms","value":{},"scope":"global"}', "Blocked terms must be an array"),
    ("terms as number", '{"key":"writing.blockedTerms","value":3,"scope":"global"}', "Blocked terms must be an array"),
    ("101 numbers", arg({"key": "writing.blockedTerms", "value": [5] * 101, "scope": "global"}), "At most 100 blocked terms"),
    ("101 distinct terms", arg({"key": "writing.blockedTerms", "value": TERMS_100 + ["one more"], "scope": "global"}),
     "At most 100 blocked terms"),
    ("a number", '{"key":"writing.blockedTerms","value":[5],"scope":"global"}', "Every blocked term must be text"),
    ("null after a term", '{"key":"writing.blockedTerms","value":["a",null],"scope":"global"}',
     "Every blocked term must be text"),
    ("array after a term", '{"key":"writing.blockedTerms","value":["a",["b"]],"scope":"global"}',
     "Every blocked term must be text"),
    ("empty term", '{"key":"writing.blockedTerms","value":[""],"scope":"global"}',
     "Each blocked term must be 1\u201380 characters"),
    ("white-space term", arg({"key": "writing.blockedTerms", "value": [" \t\u3000"], "scope": "global"}),
     "Each blocked term must be 1\u201380 characters"),
    ("81 letters", arg({"key": "writing.blockedTerms", "value": ["a" * 81], "scope": "global"}),
     "Each blocked term must be 1\u201380 characters"),
    ("81 two-byte letters", arg({"key": "writing.blockedTerms", "value": ["\u00e9" * 81], "scope": "global"}),
     "Each blocked term must be 1\u201380 characters"),
    ("81 letters after a good term", arg({"key": "writing.blockedTerms", "value": ["ok", " " + "b" * 81],
                                          "scope": "global"}),
     "Each blocked term must be 1\u201380 characters"),
    ("case and blanks", arg({"key": "writing.blockedTerms", "value": ["Foo", " foo "], "scope": "global"}),
     "Duplicate blocked term"),
    ("Unicode blanks", arg({"key": "writing.blockedTerms", "value": ["x", "\u00a0X\u2003"], "scope": "global"}),
     "Duplicate blocked term"),
    ("duplicate reported before a later number", '{"key":"writing.blockedTerms","value":["a","A",5],"scope":"global"}',
     "Duplicate blocked term"),
    ("number reported before a later duplicate", '{"key":"writing.blockedTerms","value":["a",5,"A"],"scope":"global"}',
     "Every blocked term must be text"),
    ("duplicate of the first, not the previous", '{"key":"writing.blockedTerms","value":["a","b","a"],"scope":"global"}',
     "Duplicate blocked term"),
    ("STRASSE and strasse", arg({"key": "writing.blockedTerms", "value": ["STRASSE", "strasse"], "scope": "global"}),
     "Duplicate blocked term"),
    ("final sigma", arg({"key": "writing.blockedTerms", "value": ["\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"],
                         "scope": "global"}),
     "Duplicate blocked term"),
    ("dotted capital I", arg({"key": "writing.blockedTerms", "value": ["\u0130", "i\u0307"], "scope": "global"}),
     "Duplicate blocked term"),
    ("H1 81", '{"key":"website.maxH1Words","value":81,"scope":"global"}', "H1 limit must be 1\u201380"),
    ("H1 0", '{"key":"website.maxH1Words","value":0,"scope":"global"}', "H1 limit must be 1\u201380"),
    ("H1 largest unsigned", '{"key":"website.maxH1Words","value":18446744073709551615,"scope":"global"}',
     "H1 limit must be 1\u201380"),
    ("H1 beyond unsigned", '{"key":"website.maxH1Words","value":18446744073709551616,"scope":"global"}',
     "H1 limit must be an integer"),
    ("H1 -1", '{"key":"website.maxH1Words","value":-1,"scope":"global"}', "H1 limit must be an integer"),
    ("H1 -0", '{"key":"website.maxH1Words","value":-0,"scope":"global"}', "H1 limit must be an integer"),
    ("H1 12.5", '{"key":"website.maxH1Words","value":12.5,"scope":"global"}', "H1 limit must be an integer"),
    ("H1 12.0", '{"key":"website.maxH1Words","value":12.0,"scope":"global"}', "H1 limit must be an integer"),
    ("H1 1e1", '{"key":"website.maxH1Words","value":1e1,"scope":"global"}', "H1 limit must be an integer"),
    ("H1 as text", '{"key":"website.maxH1Words","value":"12","scope":"global"}', "H1 limit must be an integer"),
    ("H1 true", '{"key":"website.maxH1Words","value":true,"scope":"global"}', "H1 limit must be an integer"),
    ("paragraph 501", '{"key":"website.maxParagraphWords","value":501,"scope":"global"}',
     "Paragraph limit must be 1\u2013500"),
    ("paragraph 0", '{"key":"website.maxParagraphWords","value":0,"scope":"global"}', "Paragraph limit must be 1\u2013500"),
    ("paragraph -5", '{"key":"website.maxParagraphWords","value":-5,"scope":"global"}',
     "Paragraph limit must be an integer"),
    ("paragraph 1.5", '{"key":"website.maxParagraphWords","value":1.5,"scope":"global"}',
     "Paragraph limit must be an integer"),
    ("paragraph 5e2", '{"key":"website.maxParagraphWords","value":5e2,"scope":"global"}',
     "Paragraph limit must be an integer"),
    ("paragraph as text", '{"key":"website.maxParagraphWords","value":"80","scope":"global"}',
     "Paragraph limit must be an integer"),
    ("rejected value before a missing scope", '{"key":"website.maxH1Words","value":0}', "H1 limit must be 1\u201380"),
    ("no scope", '{"key":"website.maxH1Words","value":12}', "scope is required"),
    ("scope a number", '{"key":"website.maxH1Words","value":12,"scope":5}', "scope is required"),
    ("scope null", '{"key":"website.maxH1Words","value":12,"scope":null}', "scope is required"),
    ("clearing without scope", '{"key":"website.maxH1Words","value":null}', "scope is required"),
    ("scope Global", '{"key":"website.maxH1Words","value":12,"scope":"Global"}', "scope must be global or project"),
    ("scope empty", '{"key":"website.maxH1Words","value":12,"scope":""}', "scope must be global or project"),
    ("scope with a blank", '{"key":"website.maxH1Words","value":12,"scope":"global "}',
     "scope must be global or project"),
    ("scope PROJECT", '{"key":"website.maxH1Words","value":12,"scope":"PROJECT"}', "scope must be global or project"),
    ("clearing an unknown key, bad scope", '{"key":"nope","value":null,"scope":"local"}',
     "scope must be global or project"),
    ("project without projectPath", '{"key":"website.maxH1Words","value":12,"scope":"project"}',
     "projectPath is required for project settings"),
    ("projectPath null", '{"key":"website.maxH1Words","value":12,"scope":"project","projectPath":null}',
     "projectPath is required for project settings"),
    ("projectPath a number", '{"key":"website.maxH1Words","value":12,"scope":"project","projectPath":5}',
     "projectPath is required for project settings"),
    ("clearing for a project without projectPath", '{"key":"website.maxH1Words","value":null,"scope":"project"}',
     "projectPath is required for project settings"),
    ("rejected value before a missing folder",
     '{"key":"website.maxH1Words","value":81,"scope":"project","projectPath":"/no/such/folder/here"}',
     "H1 limit must be 1\u201380"),
]


def rejected_case(runner, name, arguments, message):
    line = tool_call("1", "set_setting", arguments)

    def body():
        with Sandbox(runner) as box:
            box.write_settings(EMPTY_DOC)
            serve_and_expect(box, [line, get_call("2")], failed("1", message) + ok("2", get_result(box.storage_path)))
            expect_equal("settings file afterwards", box.read_settings(), EMPTY_DOC)
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json"])
    return Case("settings/set_setting/rejected/%s" % name, body, input=show(line, 300))


def rejected_without_file_case(runner):
    line = tool_call("1", "set_setting", '{"key":"website.maxH1Words","value":0,"scope":"global"}')

    def body():
        with Sandbox(runner) as box:
            serve_and_expect(box, [line], failed("1", "H1 limit must be 1\u201380"))
            expect_equal("files afterwards", box.files(), [])
    return Case("settings/set_setting/rejected/creates nothing", body, input=show(line))


# name, key, value as sent (Python value, or Raw JSON text), value as stored (pretty rules)
ACCEPTED = [
    ("H1 12", "website.maxH1Words", 12, 12),
    ("H1 1", "website.maxH1Words", 1, 1),
    ("H1 80", "website.maxH1Words", 80, 80),
    ("paragraph 1", "website.maxParagraphWords", 1, 1),
    ("paragraph 500", "website.maxParagraphWords", 500, 500),
    ("guidance of 1000 two-byte letters", "writing.guidance", "\u00e9" * 1000, "\u00e9" * 1000),
    ("guidance of 1000 emoji", "writing.guidance", "\U0001F600" * 1000, "\U0001F600" * 1000),
    ("guidance of 1000 characters with blanks", "writing.guidance", "  " + "a" * 998, "  " + "a" * 998),
    ("guidance keeps its white space", "writing.guidance", "  Keep it short.\n", "  Keep it short.\n"),
    ("guidance with escapes", "writing.guidance", 'a\u0001b\u001fc\u007fd/e"f\\g\th\u2028',
     'a\u0001b\u001fc\u007fd/e"f\\g\th\u2028'),
    ("terms kept as sent", "writing.blockedTerms", ["  Foo ", "BAR", "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c3"],
     ["  Foo ", "BAR", "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c3"]),
    ("no terms", "writing.blockedTerms", [], []),
    ("100 terms", "writing.blockedTerms", TERMS_100, TERMS_100),
    ("80 letters padded", "writing.blockedTerms", ["  " + G80 + " "], ["  " + G80 + " "]),
    ("80 two-byte letters", "writing.blockedTerms", ["\u00e9" * 80], ["\u00e9" * 80]),
    ("mapping is not folding", "writing.blockedTerms", ["Stra\u00dfe", "STRASSE"], ["Stra\u00dfe", "STRASSE"]),
    ("inner blanks and accents differ", "writing.blockedTerms", ["a b", "a  b", "\u00e9", "e\u0301"],
     ["a b", "a  b", "\u00e9", "e\u0301"]),
]


def accepted_case(runner, name, key, value, stored):
    line = set_call("1", key, value)

    def body():
        with Sandbox(runner) as box:
            serve_and_expect(box, [line, get_call("2")],
                             ok("1", set_result(key, "global", value))
                             + ok("2", get_result(box.storage_path, {key: value}, {key: value})))
            expect_equal("saved file", box.read_settings(), settings_bytes({key: stored}))
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "data/settings.json.lock"])
    return Case("settings/set_setting/accepted/%s" % name, body, input=show(line, 300))


# ---------------------------------------------------------------- saving

GLOBAL_12 = b'{\n  "global": {\n    "website.maxH1Words": 12\n  },\n  "projects": {},\n  "version": 1\n}\n'
EMPTY_PRETTY = b'{\n  "global": {},\n  "projects": {},\n  "version": 1\n}\n'


def saving_cases(runner):
    out = []

    def set_then_clear():
        with Sandbox(runner) as box:
            with box.session() as server:
                server.send(set_call("1", "website.maxH1Words", 12))
                expect_equal("response", server.receive(), ok("1", set_result("website.maxH1Words", "global", 12)))
                expect_equal("file after setting", box.read_settings(), GLOBAL_12)
                expect_equal("files after setting", box.files(),
                             ["data", "data/settings.json", "data/settings.json.lock"])
                server.send(set_call("2", "website.maxH1Words", None))
                expect_equal("response", server.receive(), ok("2", set_result("website.maxH1Words", "global", None)))
                expect_equal("file after clearing", box.read_settings(), EMPTY_PRETTY)
                server.send(set_call("3", "custom.key", None))
                expect_equal("response", server.receive(), ok("3", set_result("custom.key", "global", None)))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file after clearing an absent key", box.read_settings(), EMPTY_PRETTY)
    out.append(Case("settings/save/set, then clear", set_then_clear,
                    input="set website.maxH1Words 12; clear it; clear custom.key"))

    def fourteen_lines():
        with Sandbox(runner) as box:
            box.mkdir("site")
            site = runner.native(box.path("site"))
            serve_and_expect(box, [set_call("1", "website.maxH1Words", 12),
                                   set_call("2", "writing.blockedTerms", ["one"]),
                                   set_call("3", "website.maxParagraphWords", 80, "project", site)],
                             ok("1", set_result("website.maxH1Words", "global", 12))
                             + ok("2", set_result("writing.blockedTerms", "global", ["one"]))
                             + ok("3", set_result("website.maxParagraphWords", "project", 80)))
            expected = ('{\n'
                        '  "global": {\n'
                        '    "website.maxH1Words": 12,\n'
                        '    "writing.blockedTerms": [\n'
                        '      "one"\n'
                        '    ]\n'
                        '  },\n'
                        '  "projects": {\n'
                        '    ' + json_text(runner.key(box.path("site"))) + ': {\n'
                        '      "website.maxParagraphWords": 80\n'
                        '    }\n'
                        '  },\n'
                        '  "version": 1\n'
                        '}\n').encode("utf-8")
            expect_equal("saved file (14 lines)", box.read_settings(), expected)
    out.append(Case("settings/save/global values and one project", fourteen_lines,
                    input="set global H1 12 and terms [one], project <box>/site paragraph 80"))

    def creates_folders():
        with Sandbox(runner) as box:
            env = {"SETTINGS_DATA_HOME": runner.native(box.path("a", "b", "c"))}
            serve_and_expect(box, [set_call("1", "website.maxH1Words", 12)],
                             ok("1", set_result("website.maxH1Words", "global", 12)), env)
            expect_equal("files afterwards", box.files(), ["a", "a/b", "a/b/c", "a/b/c/settings.json",
                                                        "a/b/c/settings.json.lock"])
            expect_equal("saved file", box.read("a/b/c/settings.json"), GLOBAL_12)
    out.append(Case("settings/save/creates the missing folders", creates_folders,
                    input="SETTINGS_DATA_HOME = <box>/a/b/c (missing); set website.maxH1Words 12"))

    stored = ('{"zeta":{"b":[1,2.5,"x",null,true,{},[]],"a":12.0},"alpha":-5,"version":1,'
              '"global":{"writing.guidance":"old","custom":{"x":[]},"B":0.1},'
              '"projects":{"/nowhere":{"k":18446744073709551615},"Z:\\\\x":5}}').encode()

    def unused_members_survive():
        with Sandbox(runner) as box:
            box.write_settings(stored)
            global_after = {"B": Raw("0.1"), "custom": {"x": []}, "website.maxH1Words": 12, "writing.guidance": "old"}
            serve_and_expect(box, [set_call("1", "website.maxH1Words", 12), get_call("2")],
                             ok("1", set_result("website.maxH1Words", "global", 12))
                             + ok("2", get_result(box.storage_path, global_after, global_after)))
            expected = (b'{\n'
                        b'  "alpha": -5,\n'
                        b'  "global": {\n'
                        b'    "B": 0.1,\n'
                        b'    "custom": {\n'
                        b'      "x": []\n'
                        b'    },\n'
                        b'    "website.maxH1Words": 12,\n'
                        b'    "writing.guidance": "old"\n'
                        b'  },\n'
                        b'  "projects": {\n'
                        b'    "/nowhere": {\n'
                        b'      "k": 18446744073709551615\n'
                        b'    },\n'
                        b'    "Z:\\\\x": 5\n'
                        b'  },\n'
                        b'  "version": 1,\n'
                        b'  "zeta": {\n'
                        b'    "a": 12.0,\n'
                        b'    "b": [\n'
                        b'      1,\n'
                        b'      2.5,\n'
                        b'      "x",\n'
                        b'      null,\n'
                        b'      true,\n'
                        b'      {},\n'
                        b'      []\n'
                        b'    ]\n'
                        b'  }\n'
                        b'}\n')
            expect_equal("saved file", box.read_settings(), expected)
    out.append(Case("settings/save/members the system does not use survive", unused_members_survive,
                    input="settings.json = %s; set website.maxH1Words 12" % show(stored)))

    def round_trip():
        with Sandbox(runner) as box:
            box.mkdir("site")
            site = runner.native(box.path("site"))
            serve_and_expect(box, [set_call("1", "writing.guidance", "Plain words \u00e9"),
                                   set_call("2", "writing.blockedTerms", ["x", "Y"], "project", site)],
                             ok("1", set_result("writing.guidance", "global", "Plain words \u00e9"))
                             + ok("2", set_result("writing.blockedTerms", "project", ["x", "Y"])))
            first = box.read_settings()
            # A new run loads the file, shows it, and writes the same bytes again.
            effective = {"writing.blockedTerms": ["x", "Y"], "writing.guidance": "Plain words \u00e9"}
            serve_and_expect(box, [get_call("1", site), set_call("2", "writing.guidance", "Plain words \u00e9")],
                             ok("1", get_result(box.storage_path, effective, {"writing.guidance": "Plain words \u00e9"},
                                                {"writing.blockedTerms": ["x", "Y"]}))
                             + ok("2", set_result("writing.guidance", "global", "Plain words \u00e9")))
            expect_equal("file saved by the second run", box.read_settings(), first)
            expect_equal("file saved by the first run", first,
                         settings_bytes({"writing.guidance": "Plain words \u00e9"},
                                        {runner.key(box.path("site")): {"writing.blockedTerms": ["x", "Y"]}}))
    out.append(Case("settings/save/saved file loads and saves to the same bytes", round_trip,
                    input="run 1: set guidance, project terms; run 2: get_settings, set the same guidance"))

    def lands_on_the_file():
        # What another process wrote stays; only this call's key changes.
        with Sandbox(runner) as box:
            with box.session() as server:
                server.send(set_call("1", "website.maxH1Words", 12))
                expect_equal("response", server.receive(), ok("1", set_result("website.maxH1Words", "global", 12)))
                box.write_settings(b'{"global":{"other":"process"},"projects":{},"version":1}')
                server.send(set_call("2", "writing.guidance", "g"))
                expect_equal("response", server.receive(), ok("2", set_result("writing.guidance", "global", "g")))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("saved file", box.read_settings(),
                         settings_bytes({"other": "process", "writing.guidance": "g"}))
    out.append(Case("settings/save/a save lands on what the file holds then", lands_on_the_file,
                    input="set H1 12; another process rewrites the file; set guidance g"))

    def project_clearing():
        with Sandbox(runner) as box:
            box.mkdir("site")
            box.mkdir("fresh")
            site, fresh = runner.native(box.path("site")), runner.native(box.path("fresh"))
            site_key, fresh_key = runner.key(box.path("site")), runner.key(box.path("fresh"))
            serve_and_expect(box, [set_call("1", "website.maxH1Words", 5, "project", site),
                                   set_call("2", "website.maxH1Words", None, "project", site),
                                   set_call("3", "writing.guidance", None, "project", fresh),
                                   get_call("4", site), get_call("5", fresh)],
                             ok("1", set_result("website.maxH1Words", "project", 5))
                             + ok("2", set_result("website.maxH1Words", "project", None))
                             + ok("3", set_result("writing.guidance", "project", None))
                             + ok("4", get_result(box.storage_path, {}, {}, {}))
                             + ok("5", get_result(box.storage_path, {}, {}, {})))
            expect_equal("saved file", box.read_settings(), settings_bytes({}, {site_key: {}, fresh_key: {}}))
    out.append(Case("settings/save/clearing leaves the project's empty object", project_clearing,
                    input="set and clear a value for <box>/site; clear a value for <box>/fresh"))

    def non_object_project():
        with Sandbox(runner) as box:
            box.mkdir("site")
            key = runner.key(box.path("site"))
            box.write_settings(compact({"global": {}, "projects": {key: [1, 2]}, "version": 1}))
            serve_and_expect(box, [set_call("1", "website.maxH1Words", 3, "project", runner.native(box.path("site")))],
                             ok("1", set_result("website.maxH1Words", "project", 3)))
            expect_equal("saved file", box.read_settings(), settings_bytes({}, {key: {"website.maxH1Words": 3}}))
    out.append(Case("settings/save/a project stored as an array becomes an object", non_object_project,
                    input="projects holds [1,2] for <box>/site; set H1 3 there"))

    def clears_a_hand_made_key():
        with Sandbox(runner) as box:
            box.mkdir("site")
            key = runner.key(box.path("site"))
            box.write_settings(compact({"global": {"custom": 5, "website.maxH1Words": 3},
                                        "projects": {key: {"custom": [1]}}, "version": 1}))
            serve_and_expect(box, [set_call("1", "custom", None),
                                   set_call("2", "custom", None, "project", runner.native(box.path("site")))],
                             ok("1", set_result("custom", "global", None))
                             + ok("2", set_result("custom", "project", None)))
            expect_equal("saved file", box.read_settings(), settings_bytes({"website.maxH1Words": 3}, {key: {}}))
    out.append(Case("settings/save/clearing removes a key added by hand", clears_a_hand_made_key,
                    input="global and project hold the unknown key custom; clear it at both levels"))

    def extra_arguments_ignored():
        with Sandbox(runner) as box:
            line = tool_call("1", "set_setting", '{"key":"website.maxH1Words","value":7,"scope":"global",'
                                                 '"extra":{"x":1},"projectPath":5}')
            serve_and_expect(box, [line], ok("1", set_result("website.maxH1Words", "global", 7)))
            expect_equal("saved file", box.read_settings(), settings_bytes({"website.maxH1Words": 7}))
    out.append(Case("settings/save/other arguments are ignored", extra_arguments_ignored,
                    input="set_setting with an extra member and a numeric projectPath, scope global"))

    def global_ignores_project_path():
        with Sandbox(runner) as box:
            line = set_call("1", "website.maxH1Words", 9, "global", runner.native(box.path("missing")))
            serve_and_expect(box, [line], ok("1", set_result("website.maxH1Words", "global", 9)))
            expect_equal("saved file", box.read_settings(), settings_bytes({"website.maxH1Words": 9}))
    out.append(Case("settings/save/scope global ignores projectPath", global_ignores_project_path,
                    input="scope global, projectPath naming a missing folder"))
    return out


def failed_save_cases(runner):
    out = []

    def read_only_destination():
        with Sandbox(runner) as box:
            box.write_settings(EMPTY_DOC)
            os.chmod(box.settings_file, 0o444)
            message = "Could not save %s: Permission denied (os error 13)" % box.storage_path
            with box.session() as server:
                server.send(set_call("1", "website.maxH1Words", 12))
                expect_equal("response", server.receive(), failed("1", message))
                expect_equal("file after the failed save", box.read_settings(), EMPTY_DOC)
                expect_equal("files after the failed save", box.files(),
                             ["data", "data/settings.json", "data/settings.json.lock"])
                server.send(get_call("2"))
                kept = {"website.maxH1Words": 12}
                expect_equal("response", server.receive(), ok("2", get_result(box.storage_path, kept, kept)))
                os.chmod(box.settings_file, 0o644)
                server.send(set_call("3", "writing.guidance", "g"))
                expect_equal("response", server.receive(), ok("3", set_result("writing.guidance", "global", "g")))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("file after the next save", box.read_settings(),
                         settings_bytes({"website.maxH1Words": 12, "writing.guidance": "g"}))
    out.append(Case("settings/failed save/read-only file keeps the change in memory", read_only_destination,
                    input="settings.json without write permission; set H1 12; get_settings; make it writable; "
                          "set guidance g",
                    skip="Wine replaces a read-only file without complaint" if runner.windows else None))

    def folder_not_creatable():
        with Sandbox(runner) as box:
            blocker = box.write("blocker", b"plain file")
            env = {"SETTINGS_DATA_HOME": runner.native(os.path.join(blocker, "data"))}
            storage = runner.join(env["SETTINGS_DATA_HOME"], "settings.json")
            with box.session(env) as server:
                server.send(set_call("1", "website.maxH1Words", 12))
                # POSIX: mkdir below a file gives ENOTDIR; Windows: creating the
                # folder named like the file reports ERROR_ALREADY_EXISTS.
                expect_match("response", server.receive(), failure_line_pattern("1", "", runner.os_error(20, 183)))
                server.send(get_call("2"))
                kept = {"website.maxH1Words": 12}
                expect_equal("response", server.receive(), ok("2", get_result(storage, kept, kept)))
                expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
            expect_equal("files afterwards", box.files(), ["blocker"])
    out.append(Case("settings/failed save/folder below a file keeps the change in memory", folder_not_creatable,
                    input="SETTINGS_DATA_HOME = <file>/data; set H1 12; get_settings"))
    return out


def temporary_file_cases(runner):
    """The save goes through .velmora-settings-<pid>.tmp beside the file; what
    already has that name is replaced, never written through."""
    skip = ("the Linux process id of a Wine run is not the program's own"
            if runner.windows else None)

    def planted(make):
        def body():
            with Sandbox(runner) as box:
                victim = box.write("victim.txt", b"precious\n")
                os.makedirs(box.data)
                with box.session() as server:
                    make(os.path.join(box.data, ".velmora-settings-%d.tmp" % server.pid), victim)
                    server.send(set_call("1", "website.maxH1Words", 12))
                    expect_equal("response", server.receive(), ok("1", set_result("website.maxH1Words", "global", 12)))
                    expect_completed(server.close(), status=0, stdout=b"", stderr=b"")
                expect_equal("file the link pointed to", box.read("victim.txt"), b"precious\n")
                expect_equal("saved file", box.read_settings(), GLOBAL_12)
                expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "data/settings.json.lock",
                                                                "victim.txt"])
        return body

    def stale(path, _):
        with open(path, "wb") as handle:
            handle.write(b"stale content, longer than the new settings text " * 10)

    return [
        Case("settings/temporary file/a stale one is replaced", planted(stale),
             input="a file named like this process's temporary file; set H1 12", skip=skip),
        Case("settings/temporary file/a planted link is not written through", planted(lambda path, target: os.symlink(target, path)),
             input="a link to victim.txt named like this process's temporary file; set H1 12", skip=skip),
    ]


def size_limit_cases(runner):
    """A save whose text would pass 1 MiB is refused: the next start would fail."""
    def file_text(padding, guidance=None):
        global_ = ('{\n    "writing.guidance": %s\n  }' % json_text(guidance)) if guidance is not None else "{}"
        return ('{\n  "global": %s,\n  "padding": "%s",\n  "projects": {},\n  "version": 1\n}\n'
                % (global_, padding)).encode("utf-8")

    fits = "x" * (MIB - len(file_text("", "g")))

    def exactly_one_mib():
        with Sandbox(runner) as box:
            box.write_settings(file_text(fits))
            serve_and_expect(box, [set_call("1", "writing.guidance", "g")],
                             ok("1", set_result("writing.guidance", "global", "g")))
            saved = box.read_settings()
            expect_equal("size of the saved file", len(saved), MIB)
            expect_equal("saved file", saved, file_text(fits, "g"))
            serve_and_expect(box, [b'{"id":1,"method":"ping"}'], result_line("1", "{}"))

    def one_byte_more():
        with Sandbox(runner) as box:
            before = file_text(fits + "x")
            box.write_settings(before)
            serve_and_expect(box, [set_call("1", "writing.guidance", "g"), get_call("2")],
                             failed("1", "Settings file exceeds 1 MiB")
                             + ok("2", get_result(box.storage_path, {}, {})))
            expect_equal("settings file afterwards", box.read_settings(), before)
            expect_equal("files afterwards", box.files(), ["data", "data/settings.json", "data/settings.json.lock"])

    return [
        Case("settings/size/a save of exactly 1 MiB is written", exactly_one_mib,
             input="settings.json with a padding member; set guidance g: the new file is 1,048,576 bytes"),
        Case("settings/size/a save of 1 MiB and one byte is refused", one_byte_more,
             input="settings.json with a padding member; set guidance g: the new file would be 1,048,577 bytes"),
    ]


def cases(runner):
    out = location_cases(runner)
    out.extend(shape_cases(runner))
    out.extend(project_failure_cases(runner))
    out.extend(spelling_cases(runner))
    out.extend(rejected_case(runner, *row) for row in REJECTED)
    out.append(rejected_without_file_case(runner))
    out.extend(accepted_case(runner, *row) for row in ACCEPTED)
    out.extend(saving_cases(runner))
    out.extend(failed_save_cases(runner))
    out.extend(temporary_file_cases(runner))
    out.extend(size_limit_cases(runner))
    return out
