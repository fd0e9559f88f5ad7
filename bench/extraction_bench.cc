// Throughput of visible-text extraction: a realistic site at the check's
// 10 MiB budget (500 pages of 20 KiB), and single 10 MiB pages of the shapes
// that make naive pattern matchers quadratic (unclosed "<p",
// "<script" without an end, thousands of "<!--" without "-->", long runs of
// character references, nested "<h1><p>" without closing tags). Each run
// does what one copy check does with a page: clean it, find every h1 and p,
// take the visible text and word count of each, and the visible text of the
// whole page. Compare the bytes per second with `grep -ciwF` over the same
// bytes (written to the folder named by EXTRACTION_BENCH_DUMP, if set).
//
// Build and run by hand (Google Benchmark from libbenchmark-dev):
//   cmake --build --preset posix --target extraction_bench && build/posix/extraction_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "copycheck/text_extraction.h"

namespace {

constexpr std::size_t kBudget = 10 * 1024 * 1024;
constexpr std::size_t kSitePages = 500;

const std::vector<std::string_view> kWords = {
    "the",  "of",    "and",       "to",   "in",    "a",        "is",     "that",  "for",
    "it",   "as",    "was",       "with", "be",    "by",       "on",     "not",   "this",
    "are",  "from",  "caf\u00E9", "na\u00EFve", "\u00FCber", "stra\u00DFe", "\u03A9mega",
    "\u30C7\u30FC\u30BF", "2024", "x86-64", "e-mail", "don't"};

std::string sentence(std::mt19937& random, int words) {
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    out += kWords[random() % kWords.size()];
  }
  return out;
}

// Cuts at a character boundary so the page stays valid UTF-8.
std::string cut(std::string page, std::size_t size) {
  while (size > 0 && (static_cast<unsigned char>(page[size]) & 0xC0) == 0x80) --size;
  page.resize(size);
  return page;
}

std::string realistic_page(std::mt19937& random, std::size_t size) {
  std::string page =
      "<!doctype html><html><head><meta charset=utf-8><title>A page</title>"
      "<style>body{margin:0} p{color:#333}</style>"
      "<script>window.dataLayer=[];function t(){return '<p>'}</script></head><body>"
      "<nav><ul><li><a href=/>Home</a></li><li><a href=/about>About</a></li></ul></nav>\n";
  while (page.size() <= size) {
    const unsigned block = random() % 20;
    if (block < 2) {
      page += "<h1 class=\"title\">" + sentence(random, 3 + random() % 10) + "</h1>\n";
    } else if (block < 3) {
      page += "<!-- " + sentence(random, 8) + " -->\n";
    } else if (block < 4) {
      page += "<p>" + sentence(random, 10) + " &amp; more&nbsp;text &#x41;</p>\n";
    } else {
      page += "<p>" + sentence(random, 20 + random() % 70) + " <em>" + sentence(random, 3) +
              "</em>.</p>\n";
    }
  }
  return cut(std::move(page), size);
}

std::vector<std::string> realistic_site() {
  std::mt19937 random(7);
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < kSitePages; ++i) {
    pages.push_back(realistic_page(random, kBudget / kSitePages));
  }
  return pages;
}

std::string repeated(std::string_view unit) {
  std::string page;
  while (page.size() <= kBudget) page += unit;
  return cut(std::move(page), kBudget);
}

std::uint64_t extract(std::string_view page) {
  const std::string cleaned = vs::clean_document(page);
  std::uint64_t words = 0;
  for (const vs::Element element : {vs::Element::kH1, vs::Element::kP}) {
    for (const std::string_view content : vs::find_elements(cleaned, element)) {
      words += vs::count_words(vs::visible_text(content));
    }
  }
  return words + vs::visible_text(cleaned).size();
}

void run(benchmark::State& state, const std::vector<std::string>& pages, const char* name) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  if (const char* folder = std::getenv("EXTRACTION_BENCH_DUMP")) {
    std::ofstream out(std::string(folder) + "/" + name + ".html", std::ios::binary);
    for (const std::string& page : pages) out << page;
  }
  for (auto _ : state) {
    for (const std::string& page : pages) benchmark::DoNotOptimize(extract(page));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void run(benchmark::State& state, const std::string& page, const char* name) {
  run(state, std::vector<std::string>{page}, name);
}

void BM_RealisticSite(benchmark::State& state) {
  static const std::vector<std::string> pages = realistic_site();
  run(state, pages, "realistic_site");
}

void BM_UnclosedP(benchmark::State& state) {
  static const std::string page = repeated("<p");
  run(state, page, "unclosed_p");
}

void BM_UnclosedPWithAttribute(benchmark::State& state) {
  static const std::string page = repeated("<p x");
  run(state, page, "unclosed_p_attribute");
}

void BM_ScriptWithoutEnd(benchmark::State& state) {
  static const std::string page = repeated("<script>var a=1;");
  run(state, page, "script_without_end");
}

void BM_CommentsWithoutEnd(benchmark::State& state) {
  static const std::string page = repeated("<!-- x ");
  run(state, page, "comments_without_end");
}

void BM_References(benchmark::State& state) {
  static const std::string page = repeated("&amp;&#x41;&#1;&nbsp;&lt;&copy;&#99999999999;");
  run(state, page, "references");
}

void BM_NestedOpenings(benchmark::State& state) {
  static const std::string page = repeated("<h1><p>word ");
  run(state, page, "nested_openings");
}

void BM_ClosingTagsOnly(benchmark::State& state) {
  static const std::string page = repeated("</p\u3000 </h1 x></script");
  run(state, page, "closing_tags_only");
}

}  // namespace

BENCHMARK(BM_RealisticSite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedPWithAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptWithoutEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentsWithoutEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_References)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedOpenings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosingTagsOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
