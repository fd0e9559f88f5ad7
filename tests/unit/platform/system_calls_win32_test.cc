// What the Win32 layer does with failures that only some Windows machines
// produce and Wine cannot: a volume without a drive letter, a share whose
// parent folder cannot be read, a file system without stable file ids,
// message-mode and non-blocking pipes that refuse a change of mode, full
// pipes, and a console read cut short by Ctrl+C or Ctrl+Z. Each test puts a
// scripted call in place of the system's through system_calls() and checks
// what the caller makes of it.

#include "platform/win32/system_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/streams_win32.h"
#include "tests/unit/platform/platform_test_support.h"

namespace vs::platform {
namespace {

using test::error_tail;
using test::TempFolder;

// Puts the system's own calls back when a test ends.
class ScriptedCalls : public ::testing::Test {
 protected:
  ~ScriptedCalls() override { system_calls() = SystemCalls{}; }
};

// ---------------------------------------------------------------- final paths

// What GetFinalPathNameByHandleW answers: the normalised or the opened name,
// on the drive letter or on the volume GUID, unless refused.
struct FinalPathScript {
  DWORD refuse_normalized = ERROR_SUCCESS;  // an error for FILE_NAME_NORMALIZED
  DWORD refuse_drive = ERROR_SUCCESS;       // an error for VOLUME_NAME_DOS
  DWORD refuse_all = ERROR_SUCCESS;         // an error for every request
  std::wstring tail = L"\\Work\\Site";
};
FinalPathScript final_path_script;

DWORD WINAPI scripted_final_path(HANDLE, LPWSTR buffer, DWORD size, DWORD flags) {
  const FinalPathScript& script = final_path_script;
  const bool opened = (flags & FILE_NAME_OPENED) != 0;
  const bool guid = (flags & VOLUME_NAME_GUID) != 0;
  DWORD refusal = script.refuse_all;
  if (refusal == ERROR_SUCCESS && !opened) refusal = script.refuse_normalized;
  if (refusal == ERROR_SUCCESS && !guid) refusal = script.refuse_drive;
  if (refusal != ERROR_SUCCESS) {
    SetLastError(refusal);
    return 0;
  }
  std::wstring answer = guid ? L"\\\\?\\Volume{5f3a0c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b}" : L"\\\\?\\C:";
  answer += opened ? L"\\work\\SITE" : script.tail;
  if (size <= answer.size()) return static_cast<DWORD>(answer.size() + 1);
  std::copy(answer.begin(), answer.end(), buffer);
  buffer[answer.size()] = L'\0';
  return static_cast<DWORD>(answer.size());
}

using CanonicalPathFallbacks = ScriptedCalls;

TEST_F(CanonicalPathFallbacks, AnExistingFolderAlwaysGetsAKey) {
  const std::wstring guid = L"\\\\?\\Volume{5f3a0c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b}";
  const std::wstring long_tail = L"\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
  struct Case {
    const char* name;
    FinalPathScript script;
    std::wstring key;  // empty: fails with `error`
    int error;
  } cases[] = {
      {"drive letter", {}, L"\\\\?\\C:\\Work\\Site", 0},
      {"drive letter, longer than MAX_PATH", {0, 0, 0, long_tail}, L"\\\\?\\C:" + long_tail, 0},
      {"normalised name refused", {ERROR_ACCESS_DENIED, 0, 0}, L"\\\\?\\C:\\work\\SITE", 0},
      {"no drive letter (1)", {0, ERROR_INVALID_FUNCTION, 0}, guid + L"\\Work\\Site", 0},
      {"no drive letter (3)", {0, ERROR_PATH_NOT_FOUND, 0}, guid + L"\\Work\\Site", 0},
      {"no drive letter (1005)", {0, ERROR_UNRECOGNIZED_VOLUME, 0}, guid + L"\\Work\\Site", 0},
      {"neither", {ERROR_ACCESS_DENIED, ERROR_UNRECOGNIZED_VOLUME, 0}, guid + L"\\work\\SITE", 0},
      {"drive form failing otherwise", {0, ERROR_FILE_NOT_FOUND, 0}, L"", ERROR_FILE_NOT_FOUND},
      {"every form denied", {0, 0, ERROR_ACCESS_DENIED}, L"", ERROR_ACCESS_DENIED},
      {"every form without a letter", {0, 0, ERROR_UNRECOGNIZED_VOLUME}, L"", ERROR_UNRECOGNIZED_VOLUME},
  };
  TempFolder folder;
  system_calls().final_path_name = scripted_final_path;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    final_path_script = c.script;
    OsResult<NativePath> canonical = canonical_path(folder.path());
    if (c.key.empty()) {
      ASSERT_FALSE(canonical.ok()) << path_to_text(canonical.value());
      EXPECT_EQ(error_tail(canonical.error().text), error_tail(c.error));
      continue;
    }
    ASSERT_TRUE(canonical.ok()) << canonical.error().text;
    EXPECT_EQ(path_to_text(canonical.value()), path_to_text(NativePath(c.key)));
  }
}

TEST(CanonicalPath, AVolumeGuidKeyHasItsVolumeAsRoot) {
  const NativePath key(L"\\\\?\\Volume{5f3a0c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b}\\Work\\Site");
  EXPECT_EQ(path_to_text(canonical_parent(key).value()),
            "\\\\?\\Volume{5f3a0c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b}\\Work");
  const NativePath root(L"\\\\?\\Volume{5f3a0c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b}\\");
  EXPECT_FALSE(canonical_parent(root).has_value());
  EXPECT_EQ(path_to_text(join_path(key, NativePath(L"AGENTS.md"))),
            "\\\\?\\Volume{5f3a0c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b}\\Work\\Site\\AGENTS.md");
}

// ---------------------------------------------------------------- error texts

// Windows breaks long system messages into lines unless asked for no width
// limit, which leaves a space at the end instead.
DWORD WINAPI scripted_format_message(DWORD flags, LPCVOID, DWORD, DWORD, LPWSTR buffer, DWORD size,
                                     va_list*) {
  const bool one_line = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const std::wstring text = one_line ? L"The volume does not contain a recognized file system.  Please "
                                       L"make sure that all required file system drivers are loaded. "
                                     : L"The volume does not contain a recognized file system.\r\nPlease "
                                       L"make sure that all required file system drivers are loaded.\r\n";
  if (size <= text.size()) return 0;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = L'\0';
  return static_cast<DWORD>(text.size());
}

using ErrorText = ScriptedCalls;

TEST_F(ErrorText, ALongSystemMessageStaysOnOneLineWithItsFullStop) {
  system_calls().format_message = scripted_format_message;
  EXPECT_EQ(windows_error(ERROR_UNRECOGNIZED_VOLUME).text,
            "The volume does not contain a recognized file system.  Please make sure that all "
            "required file system drivers are loaded. (os error 1005)");
}

// ---------------------------------------------------------------- same file

// A file that is a reparse point of another kind than a link (a
// deduplicated or cloud file): read_file with FinalLink::kRefuse reads it
// only when the plain open reaches the file with the same 128-bit id.
struct FileIdScript {
  std::deque<FILE_ID_INFO> ids;  // one per query, in order; none left: the query fails
};
FileIdScript file_id_script;

BOOL WINAPI scripted_file_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID out,
                                      DWORD size) {
  if (kind == FileAttributeTagInfo) {
    auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(out);
    if (!GetFileInformationByHandleEx(file, kind, tag, size)) return FALSE;
    tag->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    tag->ReparseTag = IO_REPARSE_TAG_DEDUP;
    return TRUE;
  }
  if (kind != FileIdInfo || file_id_script.ids.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<FILE_ID_INFO*>(out) = file_id_script.ids.front();
  file_id_script.ids.pop_front();
  return TRUE;
}

FILE_ID_INFO file_id(ULONGLONG volume, unsigned char first_byte) {
  FILE_ID_INFO id{};
  id.VolumeSerialNumber = volume;
  id.FileId.Identifier[0] = first_byte;
  id.FileId.Identifier[15] = 0x7f;
  return id;
}

using SameFile = ScriptedCalls;

TEST_F(SameFile, OnlyMatchingNonZeroIdsLetAReparsePointBeRead) {
  const FILE_ID_INFO none{};
  struct Case {
    const char* name;
    std::deque<FILE_ID_INFO> ids;
    bool read;
  } cases[] = {
      {"same volume and id", {file_id(7, 1), file_id(7, 1)}, true},
      {"ids all zero", {none, none}, false},
      {"zero id on a volume", {file_id(7, 0), file_id(7, 0)}, true},
      {"another id", {file_id(7, 1), file_id(7, 2)}, false},
      {"another volume", {file_id(7, 1), file_id(8, 1)}, false},
      {"ids unknown", {}, false},
  };
  TempFolder folder;
  test::write_bytes(folder / "page.html", "<p>deduplicated</p>");
  system_calls().file_information = scripted_file_information;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_id_script.ids = c.ids;
    OsResult<std::string> read = read_file(folder / "page.html", 1024, FinalLink::kRefuse);
    if (c.read) {
      ASSERT_TRUE(read.ok()) << read.error().text;
      EXPECT_EQ(read.value(), "<p>deduplicated</p>");
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(error_tail(read.error().text), error_tail(ERROR_CANT_ACCESS_FILE));
    }
  }
}

// ---------------------------------------------------------------- pipes

// One scripted ReadFile or WriteFile: succeed with `bytes` (read) or
// `count` bytes taken (write), or fail with `error` after giving `bytes`.
struct Step {
  DWORD error = ERROR_SUCCESS;
  std::string bytes;
  DWORD count = 0;
};
Step gives(std::string bytes) { return {ERROR_SUCCESS, std::move(bytes), 0}; }
Step takes(DWORD count) { return {ERROR_SUCCESS, "", count}; }
Step fails(DWORD error, std::string bytes = "", DWORD count = 0) { return {error, std::move(bytes), count}; }
std::deque<Step> pipe_script;
std::string pipe_written;
DWORD pipe_calls = 0;

BOOL WINAPI not_a_console(HANDLE, LPDWORD) { return FALSE; }
BOOL WINAPI a_console(HANDLE, LPDWORD mode) {
  *mode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  return TRUE;
}

BOOL WINAPI scripted_read(HANDLE, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED) {
  ++pipe_calls;
  if (pipe_script.empty()) {
    *got = 0;
    return TRUE;  // end of input
  }
  const Step step = pipe_script.front();
  pipe_script.pop_front();
  *got = static_cast<DWORD>(std::min<std::size_t>(step.bytes.size(), size));
  std::memcpy(buffer, step.bytes.data(), *got);
  if (step.error == ERROR_SUCCESS) return TRUE;
  SetLastError(step.error);
  return FALSE;
}

BOOL WINAPI scripted_write(HANDLE, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED) {
  ++pipe_calls;
  // Without a step left, the pipe stays full.
  const Step step = pipe_script.empty() ? Step{} : pipe_script.front();
  if (!pipe_script.empty()) pipe_script.pop_front();
  *written = std::min(step.count, size);
  pipe_written.append(static_cast<const char*>(buffer), *written);
  if (step.error == ERROR_SUCCESS) return TRUE;
  SetLastError(step.error);
  return FALSE;
}

// Everything a stream reads until it reports the end (0) or a failure
// (shown as "<failed>").
std::string read_to_the_end(InputStream& input, std::size_t capacity = 64) {
  std::string all;
  std::vector<char> buffer(capacity);
  for (int reads = 0; reads < 100; ++reads) {
    const std::ptrdiff_t got = input.read(buffer.data(), buffer.size());
    if (got < 0) return all + "<failed>";
    if (got == 0) return all;
    all.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return all + "<no end>";
}

class PipeStreams : public ScriptedCalls {
 protected:
  PipeStreams() {
    pipe_script.clear();
    pipe_written.clear();
    pipe_calls = 0;
    system_calls().console_mode = not_a_console;
    system_calls().read = scripted_read;
    system_calls().write = scripted_write;
  }
};

TEST_F(PipeStreams, ReadsWaitForAnEmptyPipeAndTakeMessagesInParts) {
  struct Case {
    const char* name;
    std::deque<Step> steps;
    std::string read;
  } cases[] = {
      {"bytes, then the end", {gives("ping\n")}, "ping\n"},
      {"empty non-blocking pipe",
       {fails(ERROR_NO_DATA), fails(ERROR_NO_DATA), gives("ping\n"), fails(ERROR_NO_DATA), gives("x")},
       "ping\nx"},
      {"message longer than a read", {fails(ERROR_MORE_DATA, "first "), gives("rest\n")}, "first rest\n"},
      {"writer gone", {gives("ab"), fails(ERROR_BROKEN_PIPE)}, "ab"},
      {"read failing otherwise", {gives("ab"), fails(ERROR_INVALID_HANDLE)}, "ab<failed>"},
      {"pipe closing", {gives("ab"), fails(ERROR_PIPE_NOT_CONNECTED)}, "ab<failed>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pipe_script = c.steps;
    const std::unique_ptr<InputStream> input = input_stream_for(GetCurrentProcess());
    EXPECT_EQ(read_to_the_end(*input), c.read);
  }
}

TEST_F(PipeStreams, WritesWaitForAFullPipeAndStopWhenTheReaderHasGone) {
  struct Case {
    const char* name;
    std::deque<Step> steps;
    bool ok;
    std::string written;
  } cases[] = {
      {"taken whole", {takes(5)}, true, "line\n"},
      {"full for a moment", {takes(0), takes(2), takes(0), takes(0), takes(3)}, true, "line\n"},
      {"reader gone (232)", {takes(2), fails(ERROR_NO_DATA)}, false, "li"},
      {"reader gone (233)", {fails(ERROR_PIPE_NOT_CONNECTED)}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pipe_script = c.steps;
    pipe_written.clear();
    const std::unique_ptr<OutputStream> output = output_stream_for(GetCurrentProcess());
    EXPECT_EQ(output->write("line\n"), c.ok);
    EXPECT_EQ(pipe_written, c.written);
  }
}

TEST_F(PipeStreams, AWriteToAPipeThatStaysFullGivesUp) {
  const std::unique_ptr<OutputStream> output = output_stream_for(GetCurrentProcess());
  EXPECT_FALSE(output->write("line\n"));
  EXPECT_EQ(pipe_written, "");
  EXPECT_GT(pipe_calls, 10u);
}

// A real pipe handed over in non-blocking mode is read in blocking mode: a
// read of the empty pipe waits for the writer instead of failing.
TEST(PipeMode, ANonBlockingPipeIsMadeBlocking) {
  HANDLE read_end = INVALID_HANDLE_VALUE, write_end = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  ASSERT_TRUE(SetNamedPipeHandleState(read_end, &mode, nullptr, nullptr)) << GetLastError();
  const std::unique_ptr<InputStream> input = input_stream_for(read_end);
  DWORD state = 0;
  ASSERT_TRUE(GetNamedPipeHandleState(read_end, &state, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(state & PIPE_NOWAIT, 0u);
  std::thread writer([write_end] {
    Sleep(50);
    DWORD written = 0;
    WriteFile(write_end, "late\n", 5, &written, nullptr);
    CloseHandle(write_end);
  });
  EXPECT_EQ(read_to_the_end(*input), "late\n");
  writer.join();
  CloseHandle(read_end);
}

// ---------------------------------------------------------------- console

std::deque<std::wstring> console_script;  // one per read; "" is a read of nothing
DWORD console_units_asked = 0;

// The last parameter is PCONSOLE_READCONSOLE_CONTROL, declared LPVOID by MinGW.
BOOL WINAPI scripted_console_read(HANDLE, LPVOID buffer, DWORD size, LPDWORD got, LPVOID) {
  console_units_asked = size;
  if (console_script.empty()) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  const std::wstring typed = console_script.front();
  console_script.pop_front();
  *got = static_cast<DWORD>(std::min<std::size_t>(typed.size(), size));
  std::copy_n(typed.data(), *got, static_cast<wchar_t*>(buffer));
  return TRUE;
}

// Each read's outcome in turn: the text, "<end>" or "<failed>" (the last).
std::vector<std::string> each_read(InputStream& input) {
  std::vector<std::string> outcomes;
  char buffer[64];
  while (outcomes.size() < 20) {
    const std::ptrdiff_t got = input.read(buffer, sizeof buffer);
    outcomes.push_back(got < 0 ? "<failed>" : got == 0 ? "<end>" : std::string(buffer, static_cast<std::size_t>(got)));
    if (got < 0) break;
  }
  return outcomes;
}

using ConsoleInput = ScriptedCalls;

TEST_F(ConsoleInput, CtrlZCutsTheLineWhereItIsAndCtrlCIsAFailedRead) {
  struct Case {
    const char* name;
    std::deque<std::wstring> reads;
    std::vector<std::string> outcomes;
  } cases[] = {
      {"Ctrl+Z at the end", {L"ping\x1A", L"\x1A", L"next\r\n"}, {"ping", "<end>", "next\r\n", "<failed>"}},
      {"Ctrl+Z inside the line", {L"pi\x1Ang\r\n", L"\x1A"}, {"pi", "<end>", "<failed>"}},
      {"Ctrl+Z alone", {L"\x1A", L"next\r\n"}, {"<end>", "next\r\n", "<failed>"}},
      {"Ctrl+C after part of a line", {L"{\"id\":1", L"", L"}\r\n"}, {"{\"id\":1", "<failed>"}},
      {"Ctrl+C at once", {L"", L"next\r\n"}, {"<failed>"}},
      {"Unicode and a pair across reads", {L"caf\u00e9 \xD83D", L"\xDE00\r\n", L"\x1A"},
       {"caf\xC3\xA9 ", "\xF0\x9F\x98\x80\r\n", "<end>", "<failed>"}},
  };
  system_calls().console_mode = a_console;
  system_calls().read_console = scripted_console_read;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_script = c.reads;
    const std::unique_ptr<InputStream> input = input_stream_for(GetCurrentProcess());
    EXPECT_EQ(each_read(*input), c.outcomes);
  }
  // A long pasted line arrives in one read.
  EXPECT_GE(console_units_asked, 32u * 1024u);
}

}  // namespace
}  // namespace vs::platform
