// The options and exit codes once, as a launcher and a reader see them. The program's own
// tables, the manual page and the README must each say exactly this: a change to one of
// them alone fails here, so that the three cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/seam/exit_codes.h"
#include "toolkit/posix/process_info.h"

namespace {

using tk::ShowState;

struct Option {
  std::string spelling;
  ShowState state;
};
const std::vector<Option> kOptions = {
    {"-iconic", ShowState::Minimized},
    {"-maximized", ShowState::Maximized},
};

// Each way the program ends, its code, and the words that tell it apart in a document's
// entry for that code.
struct Exit {
  std::string reason;
  int code;
  std::vector<std::string> words;
};
const std::vector<Exit> kExits = {
    {"closed", 0, {"closed", "SIGTERM", "SIGHUP"}},
    {"interrupted", 130, {"SIGINT"}},
    {"start-up error", 1, {"start-up", "Application Error"}},
    {"lost display", 1, {"lost the connection to the X server",
                         "lost the connection to the Wayland compositor"}},
    {"window destroyed", 1, {"another client destroyed the program's window"}},
};

// What a document says: its options' spellings and, per exit code entry, the entry's text.
struct Says {
  std::vector<std::string> options;
  std::vector<std::pair<int, std::string>> exits;
};

std::vector<std::string> linesOf(const char* path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string unescapedRoff(std::string text) {
  for (std::string::size_type at; (at = text.find("\\-")) != std::string::npos;)
    text.erase(at, 1);
  for (const char* font : {"\\fI", "\\fB", "\\fR", "\\fP"}) {
    for (std::string::size_type at; (at = text.find(font)) != std::string::npos;)
      text.erase(at, 3);
  }
  return text;
}

// The words of a line of roff, without its request (".B -iconic" gives "-iconic").
std::string roffText(const std::string& line) {
  if (line.empty() || line[0] != '.') return unescapedRoff(line);
  const auto space = line.find(' ');
  return space == std::string::npos ? std::string() : unescapedRoff(line.substr(space + 1));
}

// The tagged paragraphs (.TP) of a section: the tag line's text and the body's.
std::vector<std::pair<std::string, std::string>> tagged(const std::vector<std::string>& lines,
                                                        const std::string& section) {
  std::vector<std::pair<std::string, std::string>> out;
  bool in = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(".SH")) in = lines[i] == ".SH " + section;
    if (!in) continue;
    if (lines[i] == ".TP" && i + 1 < lines.size()) {
      out.emplace_back(roffText(lines[++i]), "");
    } else if (!out.empty()) {
      out.back().second += roffText(lines[i]) + " ";
    }
  }
  return out;
}

Says manualSays() {
  const auto lines = linesOf(HOVER_MANUAL_PAGE);
  Says s;
  for (const auto& [tag, body] : tagged(lines, "OPTIONS")) s.options.push_back(tag);
  for (const auto& [tag, body] : tagged(lines, "EXIT STATUS"))
    s.exits.emplace_back(std::stoi(tag), body);
  return s;
}

// The bullets of a README section ("## Exit codes"), each with its continuation lines.
std::vector<std::string> bullets(const std::vector<std::string>& lines,
                                 const std::string& heading) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& line : lines) {
    if (line.starts_with("#")) {
      in = line == "## " + heading;
      continue;
    }
    if (!in) continue;
    if (line.starts_with("- ")) {
      out.push_back(line.substr(2));
    } else if (!out.empty() && line.starts_with("  ")) {
      out.back().append(" ").append(line, 2);
    } else if (!line.empty() && !out.empty()) {
      break;  // the list has ended
    }
  }
  return out;
}

// A bullet's lead, with or without backticks: "`-iconic`: ..." gives "-iconic".
std::string lead(const std::string& bullet) {
  std::string word = bullet.substr(0, bullet.find_first_of(" :"));
  std::erase(word, '`');
  return word;
}

Says readmeSays() {
  const auto lines = linesOf(HOVER_README);
  Says s;
  for (const auto& b : bullets(lines, "Launcher options")) s.options.push_back(lead(b));
  for (const auto& b : bullets(lines, "Exit codes")) s.exits.emplace_back(std::stoi(lead(b)), b);
  return s;
}

void expectSaysTheTable(const Says& s) {
  std::vector<std::string> spellings;
  for (const auto& o : kOptions) spellings.push_back(o.spelling);
  EXPECT_EQ(s.options, spellings);

  std::set<int> codes, said;
  for (const auto& e : kExits) codes.insert(e.code);
  for (const auto& [code, text] : s.exits) said.insert(code);
  EXPECT_EQ(said, codes) << "the exit codes listed";
  for (const auto& e : kExits) {
    for (const auto& w : e.words) {
      const bool found = std::any_of(s.exits.begin(), s.exits.end(), [&](const auto& entry) {
        return entry.first == e.code && entry.second.find(w) != std::string::npos;
      });
      EXPECT_TRUE(found) << "no entry for exit code " << e.code << " (" << e.reason
                         << ") says \"" << w << "\"";
    }
  }
}

TEST(Agreement, TheProgramHoldsTheTable) {
  ASSERT_EQ(std::size(tk::posix::kLaunchOptions), kOptions.size());
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    EXPECT_EQ(tk::posix::kLaunchOptions[i].spelling, kOptions[i].spelling);
    EXPECT_EQ(tk::posix::kLaunchOptions[i].state, kOptions[i].state) << kOptions[i].spelling;
    // And it is what the command line is read by.
    EXPECT_EQ(tk::posix::showStateFromArguments({"hover", kOptions[i].spelling}),
              kOptions[i].state);
  }
  ASSERT_EQ(std::size(tk::kExitCodes), kExits.size());
  for (std::size_t i = 0; i < kExits.size(); ++i) {
    EXPECT_EQ(tk::kExitCodes[i].reason, kExits[i].reason);
    EXPECT_EQ(tk::kExitCodes[i].code, kExits[i].code) << kExits[i].reason;
  }
}

TEST(Agreement, TheManualPageSaysTheTable) { expectSaysTheTable(manualSays()); }

TEST(Agreement, TheReadmeSaysTheTable) { expectSaysTheTable(readmeSays()); }

}  // namespace
