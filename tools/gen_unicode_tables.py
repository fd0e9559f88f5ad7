#!/usr/bin/env python3
"""Writes common/unicode_tables.cc from the Unicode Character Database.

Usage: gen_unicode_tables.py [--ucd DIR] [--output FILE]

DIR defaults to /usr/share/unicode (Debian's unicode-data package) and must
hold UnicodeData.txt, PropList.txt, DerivedCoreProperties.txt,
SpecialCasing.txt and CaseFolding.txt of one Unicode version; FILE defaults
to common/unicode_tables.cc beside this script's folder. The layout of the
tables is described in common/unicode_tables.h.
"""

import argparse
import pathlib
import re
import sys

RANGES_PER_LINE = 4

# Bit values of tables::Latin1Property; the generated file asserts them.
LATIN1_BITS = [
    ("kWhiteSpaceBit", 0x01),
    ("kAlphabeticBit", 0x02),
    ("kNumericBit", 0x04),
    ("kWordBit", 0x08),
    ("kCasedBit", 0x10),
    ("kCaseIgnorableBit", 0x20),
]


def data_lines(path):
    """Yields the fields of every data line, comments and blanks removed."""
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_range(text):
    if ".." in text:
        first, last = text.split("..")
        return int(first, 16), int(last, 16)
    return int(text, 16), int(text, 16)


def read_version(path):
    with open(path, encoding="utf-8") as handle:
        match = re.match(r"# \w+-(\d+\.\d+\.\d+)\.txt", handle.readline())
    if not match:
        sys.exit(f"{path}: no version in the first line")
    return match.group(1)


def read_general_categories(path):
    """Maps every assigned code point to its general category."""
    categories = {}
    range_start = None
    for fields in data_lines(path):
        code_point, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = code_point
            continue
        if name.endswith(", Last>"):
            for c in range(range_start, code_point + 1):
                categories[c] = category
            range_start = None
            continue
        categories[code_point] = category
    return categories


def read_simple_lower_case(path):
    mapping = {}
    for fields in data_lines(path):
        if fields[13]:
            mapping[int(fields[0], 16)] = [int(fields[13], 16)]
    return mapping


def read_binary_properties(path, wanted):
    """Returns {property name: set of code points} for the wanted names."""
    sets = {name: set() for name in wanted}
    for fields in data_lines(path):
        if fields[1] in sets:
            first, last = parse_range(fields[0])
            sets[fields[1]].update(range(first, last + 1))
    return sets


def read_unconditional_lower_case(path):
    """SpecialCasing entries without a condition list: {code point: [lower]}."""
    mapping = {}
    for fields in data_lines(path):
        # code; lower; title; upper; [conditions;] -> a trailing empty field
        # remains after the last ";", so an unconditional line has 5 fields.
        conditions = fields[4] if len(fields) > 4 else ""
        if conditions:
            continue
        mapping[int(fields[0], 16)] = [int(c, 16) for c in fields[1].split()]
    return mapping


def read_simple_case_fold(path):
    mapping = {}
    for fields in data_lines(path):
        if fields[1] in ("C", "S"):
            mapping[int(fields[0], 16)] = int(fields[2], 16)
    return mapping


def to_ranges(code_points):
    ranges = []
    for c in sorted(code_points):
        if ranges and ranges[-1][1] + 1 == c:
            ranges[-1][1] = c
        else:
            ranges.append([c, c])
    return ranges


def to_runs(mapping):
    """Packs {code point: code point} into (first, last, delta, stride) runs."""
    runs = []
    for c in sorted(mapping):
        delta = mapping[c] - c
        if delta == 0:
            continue
        if runs:
            first, last, run_delta, stride = runs[-1]
            step = c - last
            if run_delta == delta and (step == stride or (first == last and step in (1, 2))):
                runs[-1] = [first, c, delta, step]
                continue
        runs.append([c, c, delta, 1])
    return runs


def encode_utf8_literal(code_points):
    data = "".join(chr(c) for c in code_points).encode("utf-8")
    return '"' + "".join(f"\\x{b:02x}" for b in data) + '"'


def hex_code_point(c):
    return f"0x{c:04X}"


def emit_ranges(out, name, comment, ranges):
    out.append(f"// {comment}")
    out.append(f"constexpr CodePointRange k{name}Ranges[] = {{")
    cells = [f"{{{hex_code_point(first)}, {hex_code_point(last)}}}," for first, last in ranges]
    for row in range(0, len(cells), RANGES_PER_LINE):
        out.append("    " + " ".join(cells[row:row + RANGES_PER_LINE]))
    out.append("};")
    out.append(f"constinit const std::span<const CodePointRange> k{name}{{k{name}Ranges}};")
    out.append("")


def emit_runs(out, name, comment, runs):
    out.append(f"// {comment}")
    out.append(f"constexpr CaseMappingRun k{name}Runs[] = {{")
    for first, last, delta, stride in runs:
        out.append(f"    {{{hex_code_point(first)}, {hex_code_point(last)}, {delta}, {stride}}},")
    out.append("};")
    out.append(f"constinit const std::span<const CaseMappingRun> k{name}{{k{name}Runs}};")
    out.append("")


def emit_latin1(out, properties):
    out.append("// Bits of U+0000 to U+00FF, sixteen per line.")
    for name, value in LATIN1_BITS:
        out.append(f"static_assert({name} == 0x{value:02x});")
    out.append("constinit const std::uint8_t kLatin1Properties[256] = {")
    for row in range(0, 256, 16):
        cells = []
        for c in range(row, row + 16):
            bits = 0
            for (_, value), members in zip(LATIN1_BITS, properties):
                if c in members:
                    bits |= value
            cells.append(f"0x{bits:02x}")
        out.append("    " + ", ".join(cells) + ",")
    out.append("};")
    out.append("")


def build(ucd):
    versions = {read_version(ucd / name) for name in
                ("PropList.txt", "DerivedCoreProperties.txt", "SpecialCasing.txt", "CaseFolding.txt")}
    if len(versions) != 1:
        sys.exit(f"mixed Unicode versions in {ucd}: {sorted(versions)}")
    version = versions.pop()

    categories = read_general_categories(ucd / "UnicodeData.txt")
    prop_list = read_binary_properties(ucd / "PropList.txt", ["White_Space", "Join_Control"])
    derived = read_binary_properties(ucd / "DerivedCoreProperties.txt",
                                     ["Alphabetic", "Cased", "Case_Ignorable"])

    def with_categories(*wanted):
        return {c for c, gc in categories.items() if gc in wanted}

    white_space = prop_list["White_Space"]
    alphabetic = derived["Alphabetic"]
    numeric = with_categories("Nd", "Nl", "No")
    word = (alphabetic | with_categories("Mn", "Mc", "Me", "Nd", "Pc")
            | prop_list["Join_Control"])
    cased = derived["Cased"]
    case_ignorable = derived["Case_Ignorable"]

    lower = read_simple_lower_case(ucd / "UnicodeData.txt")
    lower.update(read_unconditional_lower_case(ucd / "SpecialCasing.txt"))
    one_to_one = {c: m[0] for c, m in lower.items() if len(m) == 1}
    multiple = sorted((c, m) for c, m in lower.items() if len(m) > 1)
    fold = read_simple_case_fold(ucd / "CaseFolding.txt")

    out = [
        "// Unicode " + version + " character tables.",
        "// generated by tools/gen_unicode_tables.py, do not edit.",
        "",
        '#include "common/unicode_tables.h"',
        "",
        "namespace vs::unicode::tables {",
        "",
        f'constinit const std::string_view kUnicodeVersion = "{version}";',
        "",
    ]
    emit_latin1(out, [white_space, alphabetic, numeric, word, cased, case_ignorable])
    emit_ranges(out, "WhiteSpace", "White_Space (PropList.txt).", to_ranges(white_space))
    emit_ranges(out, "Alphabetic", "Alphabetic (DerivedCoreProperties.txt).", to_ranges(alphabetic))
    emit_ranges(out, "Numeric", "General categories Nd, Nl and No.", to_ranges(numeric))
    emit_ranges(out, "WordCharacter", "Alphabetic, Mn, Mc, Me, Nd, Pc and Join_Control.",
                to_ranges(word))
    emit_ranges(out, "Cased", "Cased (DerivedCoreProperties.txt).", to_ranges(cased))
    emit_ranges(out, "CaseIgnorable", "Case_Ignorable (DerivedCoreProperties.txt).",
                to_ranges(case_ignorable))
    emit_runs(out, "LowerCase",
              "One-to-one lower-case mappings (UnicodeData.txt and unconditional SpecialCasing.txt).",
              to_runs(one_to_one))
    out.append("// Lower-case mappings to more than one character, in UTF-8.")
    out.append("constexpr MultiCharacterMapping kLowerCaseMultipleData[] = {")
    for c, m in multiple:
        out.append(f"    {{{hex_code_point(c)}, {encode_utf8_literal(m)}}},")
    out.append("};")
    out.append("constinit const std::span<const MultiCharacterMapping> "
               "kLowerCaseMultiple{kLowerCaseMultipleData};")
    out.append("")
    emit_runs(out, "SimpleCaseFold", "Simple case folding (CaseFolding.txt statuses C and S).",
              to_runs(fold))
    out.append("}  // namespace vs::unicode::tables")
    return "\n".join(out) + "\n"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ucd", type=pathlib.Path, default=pathlib.Path("/usr/share/unicode"))
    parser.add_argument("--output", type=pathlib.Path, default=root / "common" / "unicode_tables.cc")
    args = parser.parse_args()
    text = build(args.ucd)
    args.output.write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
