// tavterm query DEVICE procedures|variables|version|extended-version|words: what the board's
// tables and texts say, as aligned text or one JSON object.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/exchange.h"
#include "board/monitor_tables.h"
#include "board/monitor_texts.h"
#include "script/script_context.h"
#include "script/script_json.h"

namespace tav {
namespace {

// Answers one query word: the port is opened, the board is asked, and the answer is built both as
// text and as JSON members, with Print delivering the form the options want. In RunQuery,
// variables, extended-version and words fetch what they need and return, while procedures and
// version first share the fetch of the procedure table. Table answers pass through Entry lists,
// their names cut free of trailing blanks, so text and JSON come from the same rows. A failed
// fetch ends in ReportFailure with nothing printed here.
std::string Trimmed(const char* name) {
  std::string s = name;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct Entry {
  std::string name;
  long address;  // -1: none
  long value;
  bool supplied = false;  // the program's own value, not read from the board
};

// Aligned text: the name in 6 columns, the value right-aligned, one entry a line.
std::string EntryLines(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    char line[64];
    // %-6s pads a short name but does not cut a long one, so "WarmSt" with 2573 gives "WarmSt
    // 2573", and a longer name pushes its value to the right.
    std::snprintf(line, sizeof line, "%-6s %5ld", e.name.c_str(), e.value);
    out += line;
    if (e.address >= 0) out += "  at " + std::to_string(e.address);
    out += "\n";
  }
  return out;
}

// Gives a bare member with no braces around it, so that Variables can join two of them with a
// comma; an empty list gives "key": [].
std::string EntriesJson(const std::string& key, const std::vector<Entry>& entries) {
  std::string out = JsonString(key) + ": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    out += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(e.name);
    if (e.address >= 0) out += ", \"address\": " + std::to_string(e.address);
    out += ", \"value\": " + std::to_string(e.value);
    if (e.supplied) out += ", \"supplied\": true";
    out += "}";
  }
  return out + "]";
}

// The text on stdout, or `data` (the result's members) for a JSON result.
int Print(ScriptContext& c, const std::string& text, const std::string& data) {
  // Nothing is printed for JSON here: the members wait in c.data for the caller that writes the
  // envelope.
  if (c.JsonResult()) {
    c.data = data;
    return kScriptDone;
  }
  // stdout is buffered, so a full disk may show only at the flush; without it the failure would
  // come after the status was settled.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return c.Report(kScriptFileError,
                    std::string("writing stdout failed (") + std::strerror(errno) + ")");
  return kScriptDone;
}

int Procedures(ScriptContext& c, board::PubProTable& table) {
  std::vector<Entry> entries;
  for (size_t i = 0; i < table.size(); ++i)
    entries.push_back({Trimmed(board::pubProNames[i]), -1, table[i]});
  entries.push_back({"WarmSt", -1, 2573, true});  // a fixed label of the session's table
  return Print(c, EntryLines(entries), EntriesJson("procedures", entries));
}

int Variables(ScriptContext& c) {
  board::SysVarTable vars{};
  board::SysBytTable bytes{};
  board::Failure why;
  if (!board::FetchSysVars(c.link, vars, bytes, &why)) return c.ReportFailure(why);
  std::vector<Entry> words, single;
  // Both arrays are read from index 1 here, hence the i - 1: word 1 lies at kSystemBlock, word 2
  // two bytes on.
  for (size_t i = 1; i <= board::kSysWords; ++i)
    words.push_back({Trimmed(board::sysNames[i]),
                     static_cast<long>(board::kSystemBlock + 2 * (i - 1)), vars[i]});
  // The byte names follow the word names in sysNames, and the bytes follow the words in memory,
  // one address each.
  for (size_t j = 1; j <= board::kSysBytes; ++j)
    single.push_back({Trimmed(board::sysNames[board::kSysWords + j]),
                      static_cast<long>(board::kSystemBlock + 2 * board::kSysWords + j - 1),
                      bytes[j]});
  // The headings are literals while the entries' addresses are computed, so they must change
  // together; 65324 - 65280 is 44, the room of 22 two-byte words.
  const std::string text =
      "SysVar 65280\n" + EntryLines(words) + "SysByt 65324\n" + EntryLines(single);
  const std::string json = "\"SysVar\": 65280, " + EntriesJson("variables", words) +
                           ", \"SysByt\": 65324, " + EntriesJson("bytes", single);
  return Print(c, text, json);
}

int Text(ScriptContext& c, const std::string& key, const std::string& text) {
  return Print(c, text + "\n", JsonText(key) + ": " + JsonString(text));
}

}  // namespace

int RunQuery(ScriptContext& c) {
  const std::string& what = c.options.operands[0];
  if (const int status = c.OpenPort(); status != kScriptDone) return status;
  board::Failure why;
  if (what == "variables") return Variables(c);
  if (what == "extended-version") {
    const auto reply = board::FetchExtendedVersion(c.link, &why);
    if (!reply) return c.ReportFailure(why);
    return Text(c, "extended-version", board::WithoutLineEnds(*reply));
  }
  if (what == "words") {
    const auto reply = board::FetchDefinedWords(c.link, &why);
    if (!reply) return c.ReportFailure(why);
    std::string text;
    for (const std::string& line : board::DefinedWordsLines(board::WithoutLineEnds(*reply)))
      text += line + "\n";
    std::string json = "\"words\": [";
    // The names are taken from the reply as it came, while the text lines above are laid out from
    // the reply without its line ends.
    const std::vector<std::string> names = board::DefinedWordNames(*reply);
    for (size_t i = 0; i < names.size(); ++i) json += (i ? ", " : "") + JsonString(names[i]);
    return Print(c, text, json + "]");
  }
  // The procedure table first, as the session's start-up fetches it.
  board::PubProTable table{};
  // Set by the table fetch and handed on with the table to the version routine, so that fetch has
  // to come first.
  size_t entriesRead = 0;
  if (!board::FetchPubPro(c.link, table, entriesRead, &why)) return c.ReportFailure(why);
  if (what == "procedures") return Procedures(c, table);
  // version: what the version routine prints.
  std::string printed;
  // The output is gathered whole before it is split, so it does not matter where the pieces break.
  if (!board::RunVersionRoutine(
          c.link, table, entriesRead, [&printed](std::string_view b) { printed.append(b); }, &why))
    return c.ReportFailure(why);
  // The lines as the session shows them: CR ends a line, LF shows nothing.
  std::vector<std::string> lines(1);
  for (char ch : printed) {
    if (ch == '\r') {
      lines.emplace_back();
    } else if (ch != '\n') {
      lines.back() += ch;
    }
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  // One line is always left, so lines[0] exists even when nothing was printed. "A\r\nB\r" gives A
  // and B; "\r\nA\r" gives an empty version and the lines "" and A.
  std::string text, json = "\"version\": " + JsonString(lines[0]) + ", \"lines\": [";
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i] + "\n";
    json += (i ? ", " : "") + JsonString(lines[i]);
  }
  return Print(c, text, json + "]");
}

}  // namespace tav
