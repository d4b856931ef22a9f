// The options page (docs/options.md) against the engine: what a user reads there about each
// option's name, type, range and default is what the engine announces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frontend/engine_runner.h"

namespace {

// One option as the page and the engine both describe it. The range is "MIN to MAX" for a number,
// the choices joined by ", " for a combo, "true, false" for a check, empty otherwise.
struct OptionRow {
  std::string name, type, range, default_value;
};
using OptionRows = std::vector<OptionRow>;

std::string trimmed(const std::string &text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A table cell as the reader sees it: without code marks and Markdown escapes.
std::string cell_text(const std::string &cell) {
  std::string text;
  for (size_t i = 0; i < cell.size(); i++) {
    if (cell[i] == '`') continue;
    if (cell[i] == '\\' && i + 1 < cell.size()) i++;
    text += cell[i];
  }
  return trimmed(text);
}

std::vector<std::string> table_cells(const std::string &line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); i++) {
    if (line[i] == '|' && line[i - 1] != '\\') {
      cells.push_back(cell_text(cell));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// The page's tables, by the heading of their first column and, for the dialect table, by the
// greeting that announces the option ("" for the plain option list).
struct OptionsPage {
  std::map<std::string, OptionRows> options;  // by greeting
  OptionRows hidden;                          // settings without an option line
};

OptionsPage read_options_page(const std::string &path) {
  OptionsPage page;
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> header;
  auto column = [&](const std::vector<std::string> &cells, const std::string &heading) {
    for (size_t i = 0; i < header.size() && i < cells.size(); i++)
      if (header[i] == heading) return cells[i];
    return std::string();
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '|') {
      header.clear();
      continue;
    }
    const std::vector<std::string> cells = table_cells(line);
    if (header.empty()) {
      header = cells;
      continue;
    }
    if (cells.empty() || cells[0].rfind("---", 0) == 0) continue;
    OptionRow row{cells[0], column(cells, "Type"), column(cells, "Range"), column(cells, "Default")};
    if (header[0] == "Setting") page.hidden.push_back(row);
    else page.options[column(cells, "Greeting")].push_back(row);
  }
  return page;
}

// "option name NAME type TYPE [default D] [min A] [max B] [var V]..." as a row.
OptionRow parse_option_line(const std::string &line) {
  OptionRow row;
  const size_t type_at = line.find(" type ");
  row.name = line.substr(12, type_at - 12);
  std::istringstream words(line.substr(type_at + 6));
  words >> row.type;
  std::map<std::string, std::vector<std::string>> fields;
  std::string word, key;
  while (words >> word) {
    if (word == "default" || word == "min" || word == "max" || word == "var") {
      key = word;
      fields[key].emplace_back();
    } else if (!key.empty()) {
      std::string &value = fields[key].back();
      if (!value.empty()) value += ' ';
      value += word;
    }
  }
  if (!fields["default"].empty()) row.default_value = fields["default"][0];
  if (row.type == "spin" || row.type == "slider") row.range = fields["min"][0] + " to " + fields["max"][0];
  if (row.type == "check") row.range = "true, false";
  for (const std::string &choice : fields["var"]) {
    if (!row.range.empty()) row.range += ", ";
    row.range += choice;
  }
  return row;
}

// The engine's option lines, by the greeting after which it sent them.
std::map<std::string, OptionRows> engine_options() {
  // One process: the option lines do not depend on the children.
  const EngineRun run = run_engine("uci\nwuxa\nkelm\ntovi\nquit\n", {"0", "1"});
  std::map<std::string, OptionRows> options;
  std::string greeting;
  for (const std::string &line : output_lines(run.output)) {
    if (line.rfind("option name ", 0) == 0) options[greeting].push_back(parse_option_line(line));
    else if (line == "uciok") greeting = "wuxa";
    else if (line == "wuxaok") greeting = "kelm";
    else if (line == "kelmok") greeting = "tovi";
  }
  return options;
}

// Every way the page's rows and the engine's differ, one text each.
std::vector<std::string> differences(const OptionRows &page, const OptionRows &engine) {
  std::vector<std::string> found;
  std::map<std::string, const OptionRow *> by_name;
  for (const OptionRow &row : engine) by_name[row.name] = &row;
  for (const OptionRow &row : page) {
    auto it = by_name.find(row.name);
    if (it == by_name.end()) {
      found.push_back(row.name + ": on the page, not offered by the engine");
      continue;
    }
    const OptionRow &offered = *it->second;
    if (row.type != offered.type) found.push_back(row.name + ": type " + row.type + ", engine " + offered.type);
    if (row.range != offered.range)
      found.push_back(row.name + ": range \"" + row.range + "\", engine \"" + offered.range + "\"");
    if (row.default_value != offered.default_value)
      found.push_back(row.name + ": default \"" + row.default_value + "\", engine \"" + offered.default_value + "\"");
    by_name.erase(it);
  }
  for (const auto &[name, row] : by_name) found.push_back(name + ": offered by the engine, not on the page");
  return found;
}

const std::string PAGE_PATH = std::string(ZELVO_SOURCE_DIR) + "/docs/options.md";

TEST(OptionsPage, TablesMatchTheEngine) {
  const OptionsPage page = read_options_page(PAGE_PATH);
  std::map<std::string, OptionRows> offered = engine_options();
  ASSERT_GE(offered[""].size(), 40u) << "the engine's option list";
  for (const char *greeting : {"", "wuxa", "kelm", "tovi"}) {
    auto it = page.options.find(greeting);
    const OptionRows none;
    for (const std::string &difference : differences(it == page.options.end() ? none : it->second, offered[greeting]))
      ADD_FAILURE() << (*greeting ? greeting : "uci") << " options: " << difference;
  }
}

// The comparison itself catches a page that has gone wrong: each mutation of a true copy of the
// page is reported.
TEST(OptionsPage, ADifferingPageIsReported) {
  const OptionsPage page = read_options_page(PAGE_PATH);
  const OptionRows &rows = page.options.at("");
  const OptionRows offered = engine_options()[""];
  ASSERT_TRUE(differences(rows, offered).empty());
  auto row_index = [&](const std::string &name) {
    for (size_t i = 0; i < rows.size(); i++)
      if (rows[i].name == name) return i;
    return rows.size();
  };
  struct Mutation {
    std::string option;
    std::string OptionRow::*field;
    std::string value;
    std::string reported;
  } mutations[] = {
      {"Hash", &OptionRow::range, "2 to 8192", "Hash: range \"2 to 8192\", engine \"2 to 4096\""},
      {"Max CPUs", &OptionRow::range, "0 to 2048", "Max CPUs: range"},
      {"NalimovUsage", &OptionRow::range, "Frequently, Rarely, Never", "NalimovUsage: range"},
      {"MultiPV", &OptionRow::default_value, "2", "MultiPV: default \"2\", engine \"1\""},
      {"Ponder", &OptionRow::type, "spin", "Ponder: type spin, engine check"},
      {"CPU Usage", &OptionRow::name, "CPU Use", "CPU Usage: offered by the engine, not on the page"},
  };
  for (const Mutation &m : mutations) {
    OptionRows copy = rows;
    const size_t i = row_index(m.option);
    ASSERT_LT(i, copy.size()) << m.option;
    copy[i].*m.field = m.value;
    bool reported = false;
    for (const std::string &difference : differences(copy, offered))
      reported = reported || difference.find(m.reported) != std::string::npos;
    EXPECT_TRUE(reported) << m.reported;
  }
}

// The settings without an option line: the engine holds a value just outside the page's range
// to that range's end, and answers with the value it keeps.
TEST(OptionsPage, RangesOfTheSettingsWithoutAnOptionLine) {
  const OptionsPage page = read_options_page(PAGE_PATH);
  ASSERT_EQ(page.hidden.size(), 3u);
  std::string input;
  std::vector<int> expected;
  for (const OptionRow &row : page.hidden) {
    int low = 0, high = 0;
    ASSERT_EQ(std::sscanf(row.range.c_str(), "%d to %d", &low, &high), 2) << row.name << ": " << row.range;
    input += "setoption name " + row.name + " value " + std::to_string(low - 1) + "\n";
    input += "setoption name " + row.name + " value " + std::to_string(high + 1) + "\n";
    expected.push_back(low);
    expected.push_back(high);
  }
  const EngineRun run = run_engine(input + "quit\n", {"0", "1"});
  std::vector<int> kept;
  for (const std::string &line : output_lines(run.output)) {
    const size_t at = line.find(" set to ");
    if (line.rfind("info string TC Hard", 0) == 0 && at != std::string::npos)
      kept.push_back(std::atoi(line.c_str() + at + 8));
  }
  EXPECT_EQ(kept, expected);
  const OptionRows offered = engine_options()[""];
  for (const OptionRow &row : page.hidden)
    for (const OptionRow &option : offered) EXPECT_NE(row.name, option.name) << "has an option line";
}

}  // namespace
