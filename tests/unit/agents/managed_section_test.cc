#include "agents/managed_section.h"

#include <string>

#include <gtest/gtest.h>

namespace vs {
namespace {

constexpr std::string_view kClosing =
    "\n\nBefore publishing a static site, run the Settings copy check on its built HTML. "
    "Current user instructions take precedence over this section.\n"
    "<!-- Velmora Settings: end -->";

// The section around the given bullet lines; the first rendering case spells
// the whole text out, so this wrapper cannot hide a fault in the frame.
std::string section_with(std::string_view bullets) {
  std::string section = "<!-- Velmora Settings: start -->\n## Working preferences\n\n";
  section += bullets;
  section += kClosing;
  return section;
}

JsonValue parsed(std::string_view text) {
  Result<JsonValue> value = parse_json(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : JsonValue();
}

TEST(ManagedSection, RendersTheWholeSectionByteForByte) {
  Result<std::string> section = render_managed_section(
      parsed(R"({"writing.guidance":"Short sentences.\n","website.maxH1Words":8})"));
  ASSERT_TRUE(section.ok()) << section.message();
  EXPECT_EQ(*section,
            "<!-- Velmora Settings: start -->\n"
            "## Working preferences\n"
            "\n"
            "- Writing guidance: Short sentences.\n"
            "- In static website HTML, keep each H1 at or below 8 words.\n"
            "\n"
            "Before publishing a static site, run the Settings copy check on its built HTML. "
            "Current user instructions take precedence over this section.\n"
            "<!-- Velmora Settings: end -->");
}

TEST(ManagedSection, BulletsFollowFromEachSetting) {
  struct Case {
    const char* effective;
    const char* bullets;
  };
  const Case cases[] = {
      {R"({"website.maxParagraphWords":120})",
       "- In static website HTML, keep each paragraph at or below 120 words."},
      // Stored key order differs from the bullet order.
      {R"({"website.maxParagraphWords":60,"website.maxH1Words":9,
           "writing.guidance":"Plain words.","writing.blockedTerms":["synergy","world-class"]})",
       "- Writing guidance: Plain words.\n"
       "- Avoid these terms in public copy: synergy, world-class.\n"
       "- In static website HTML, keep each H1 at or below 9 words.\n"
       "- In static website HTML, keep each paragraph at or below 60 words."},
      // Line feeds become single spaces; a carriage return stays.
      {R"({"writing.guidance":"One.\nTwo.\r\nThree.\n\nFour."})",
       "- Writing guidance: One. Two.\r Three.  Four."},
      // Unicode white space is trimmed at both ends only.
      {R"({"writing.guidance":"\u3000\u00a0 \tKeep\tit short.\u2029\n "})",
       "- Writing guidance: Keep\tit short."},
      {R"({"writing.guidance":" \n\t\u0085 "})", "- Writing guidance: "},
      {R"({"writing.guidance":""})", "- Writing guidance: "},
      // Terms go in exactly as stored: spaces, quotes, Markdown, case.
      {R"({"writing.blockedTerms":[" leverage ","\"best\"","*Bold*","a\\b","Ünïcode"]})",
       "- Avoid these terms in public copy:  leverage , \"best\", *Bold*, a\\b, Ünïcode."},
      {R"({"writing.blockedTerms":[1,"kept",null,true,["nested"],{"a":"b"},"also kept"]})",
       "- Avoid these terms in public copy: kept, also kept."},
      {R"({"writing.blockedTerms":[1,2.5]})", "- Avoid these terms in public copy: ."},
      {R"({"writing.blockedTerms":[""]})", "- Avoid these terms in public copy: ."},
      // Only plain non-negative integers are limits; zero is one.
      {R"({"website.maxH1Words":8.5,"website.maxParagraphWords":-3,"writing.guidance":"x"})",
       "- Writing guidance: x"},
      {R"({"website.maxH1Words":12.0,"website.maxParagraphWords":1e2,"writing.guidance":"x"})",
       "- Writing guidance: x"},
      {R"({"website.maxH1Words":0,"website.maxParagraphWords":18446744073709551615})",
       "- In static website HTML, keep each H1 at or below 0 words.\n"
       "- In static website HTML, keep each paragraph at or below 18446744073709551615 words."},
      // Other keys and other types are ignored.
      {R"({"writing.guidance":"x","website.maxH1Words":"8","other":7})", "- Writing guidance: x"},
  };
  for (const Case& c : cases) {
    Result<std::string> section = render_managed_section(parsed(c.effective));
    ASSERT_TRUE(section.ok()) << c.effective << ": " << section.message();
    EXPECT_EQ(*section, section_with(c.bullets)) << c.effective;
  }
}

TEST(ManagedSection, NothingToRenderFails) {
  const char* cases[] = {
      "{}",
      R"({"writing.blockedTerms":[]})",
      R"({"writing.guidance":5,"writing.blockedTerms":"synergy","website.maxH1Words":"8",
          "website.maxParagraphWords":-1,"website.other":3})",
      R"({"website.maxH1Words":8.5,"website.maxParagraphWords":null})",
      R"(["writing.guidance"])",
      R"("writing.guidance")",
      "null",
  };
  for (const char* effective : cases) {
    Result<std::string> section = render_managed_section(parsed(effective));
    ASSERT_FALSE(section.ok()) << effective;
    EXPECT_EQ(section.message(), "No settings to put in AGENTS.md") << effective;
  }
}

}  // namespace
}  // namespace vs
