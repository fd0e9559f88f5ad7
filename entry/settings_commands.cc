// The `get`, `set` and `unset` sub-commands: settings from the terminal.
//
// Standard output carries only data: `get` prints the settings or one value;
// `set` and `unset` print nothing when they saved. Every failure is one
// message line on standard error with status 2; `get <key>` of a key that is
// not set prints nothing and exits with status 1.

#include "entry/settings_commands.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entry/command_failure.h"
#include "entry/entry.h"
#include "settings/effective_settings.h"
#include "settings/set_setting.h"
#include "settings/settings_store.h"
#include "settings/validation.h"

namespace vs {
namespace {

constexpr std::string_view kGetUsage = "Usage: velmora-settings get [<key>] [--project <folder>]";
constexpr std::string_view kSetUsage =
    "Usage: velmora-settings set <key> <value>... [--project <folder>]";
constexpr std::string_view kUnsetUsage = "Usage: velmora-settings unset <key> [--project <folder>]";
constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

// How many keys and values each command takes after the options are taken out.
struct Operands {
  std::string_view usage;
  std::size_t least;
  std::size_t most;
};

Operands operands_of(std::string_view command) {
  if (command == "get") return {kGetUsage, 0, 1};
  if (command == "set") return {kSetUsage, 1, kAnyNumber};
  return {kUnsetUsage, 1, 1};
}

bool is_option(const platform::Argument& argument) {
  return argument.valid && argument.text.starts_with("--");
}

int print(platform::OutputStream& out, const std::string& text) {
  out.write(text + "\n");
  out.flush();
  return 0;
}

// A limit is a number only when it is written as JSON writes a non-negative
// integer (digits, no leading zero, which the reader refuses); anything else
// stays text, which the limit's check rejects.
JsonValue whole_number_or_text(const std::string& text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) return text;
  Result<JsonValue> number = parse_json(text);
  return number ? std::move(number).value() : JsonValue(text);
}

std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t at = 0; at < values.size(); ++at) {
    if (at > 0) text += ' ';
    text += values[at];
  }
  return text;
}

// The value `set` asks for, or nothing when none was given (a list may be
// empty). A key other than the four gets the joined text.
std::optional<JsonValue> value_of(const std::string& key, const std::vector<std::string>& values) {
  const Result<SettingType> type = setting_type(key);
  if (type && *type == SettingType::kTextList) {
    JsonValue terms = JsonValue::array();
    for (const std::string& value : values) terms.push_back(value);
    return terms;
  }
  if (values.empty()) return std::nullopt;
  if (type && *type == SettingType::kWholeNumber) return whole_number_or_text(joined(values));
  return JsonValue(joined(values));
}

int run_get(const SettingsCommandLine& line, platform::OutputStream& out,
            platform::OutputStream& err) {
  if (line.key) {
    if (Result<SettingType> known = setting_type(*line.key); !known) {
      return fail(err, known.message());
    }
  }
  const Result<SettingsDocument> document = load_settings(settings_file_path());
  if (!document) return fail(err, "Settings: " + document.message());
  if (!line.key) {
    JsonValue arguments = JsonValue::object();
    if (line.project) arguments["projectPath"] = *line.project;
    const ToolOutcome settings = get_settings(*document, arguments);
    if (!settings) return fail(err, settings.message());
    return print(out, to_pretty_json(*settings));
  }
  const Result<JsonValue> effective =
      effective_settings(*document, line.project ? &*line.project : nullptr);
  if (!effective) return fail(err, effective.message());
  const JsonValue* value = find_member(*effective, *line.key);
  if (value == nullptr) return 1;
  return print(out, to_compact_json(*value));
}

// The save goes through the store as a server's does: under the lock, on
// top of what the file holds then. The file is not loaded first, so a file
// that does not load is refused with the save's own message.
int run_change(const SettingsCommandLine& line, platform::OutputStream& err) {
  const Result<JsonValue> arguments = set_setting_arguments(line);
  if (!arguments) return fail(err, arguments.message());
  SettingsStore store(settings_file_path(), empty_settings_document());
  const ToolOutcome saved = set_setting(store, *arguments);
  if (!saved) return fail(err, saved.message());
  return 0;
}

}  // namespace

Result<SettingsCommandLine> parse_settings_command_line(
    const std::vector<platform::Argument>& arguments) {
  SettingsCommandLine line;
  line.command = arguments.at(1).text;
  const Operands expected = operands_of(line.command);
  std::vector<const platform::Argument*> operands;
  const platform::Argument* folder = nullptr;
  bool options_ended = false;
  for (std::size_t at = 2; at < arguments.size(); ++at) {
    const platform::Argument& argument = arguments[at];
    if (options_ended || !is_option(argument)) {
      operands.push_back(&argument);
      continue;
    }
    if (argument.text == "--") {
      options_ended = true;
      continue;
    }
    if (argument.text != "--project" || folder != nullptr) return Failure{std::string(expected.usage)};
    if (at + 1 == arguments.size()) return Failure{"--project requires a folder"};
    folder = &arguments[++at];
  }
  if (operands.size() < expected.least || operands.size() > expected.most) {
    return Failure{std::string(expected.usage)};
  }
  // Usage comes first; only then must the arguments in use be Unicode text.
  if (folder != nullptr && !folder->valid) return Failure{std::string(kArgumentNotUnicode)};
  for (const platform::Argument* operand : operands) {
    if (!operand->valid) return Failure{std::string(kArgumentNotUnicode)};
  }
  if (folder != nullptr) line.project = folder->text;
  if (!operands.empty()) line.key = operands.front()->text;
  for (std::size_t at = 1; at < operands.size(); ++at) line.values.push_back(operands[at]->text);
  return line;
}

Result<JsonValue> set_setting_arguments(const SettingsCommandLine& line) {
  const std::string key = line.key.value_or("");
  JsonValue arguments = JsonValue::object();
  arguments["key"] = key;
  arguments["scope"] = line.project ? "project" : "global";
  if (line.project) arguments["projectPath"] = *line.project;
  if (line.command == "unset") {
    if (Result<SettingType> known = setting_type(key); !known) return known.failure();
    arguments["value"] = nullptr;
    return arguments;
  }
  if (std::optional<JsonValue> value = value_of(key, line.values)) {
    arguments["value"] = std::move(*value);
  }
  return arguments;
}

int run_settings_command(const std::vector<platform::Argument>& arguments,
                         platform::OutputStream& out, platform::OutputStream& err) {
  const Result<SettingsCommandLine> line = parse_settings_command_line(arguments);
  if (!line) return fail(err, line.message());
  if (line->command == "get") return run_get(*line, out, err);
  return run_change(*line, err);
}

}  // namespace vs
