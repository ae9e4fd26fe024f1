// The --stats file of a run, read as JSON: the whole text must be one valid
// JSON object (a test fails otherwise), and its members are looked up by
// name, at the top or in a member object ("input": {"kind": ...}), whose
// names the file keeps apart from the top's.
#ifndef TRELVANE_TEST_STATS_JSON_H
#define TRELVANE_TEST_STATS_JSON_H

#include <string>

#include <nlohmann/json.hpp>

class StatsJson {
 public:
  explicit StatsJson(const std::string& text);

  bool has(const std::string& key) const { return find(key) != nullptr; }
  // A string member's text; another member as JSON text ("120", "true",
  // "null"); "" when absent.
  std::string text(const std::string& key) const;
  // A number member; -1 when absent or not a number.
  double number(const std::string& key) const;
  long long integer(const std::string& key) const;
  const nlohmann::json& json() const { return json_; }

 private:
  const nlohmann::json* find(const std::string& key) const;

  nlohmann::json json_ = nlohmann::json::object();
};

// One member of the statistics `text`, which must be valid JSON as a whole.
inline std::string stats_text(const std::string& text, const std::string& key) {
  return StatsJson(text).text(key);
}
inline double stats_number(const std::string& text, const std::string& key) {
  return StatsJson(text).number(key);
}
inline long long stats_integer(const std::string& text, const std::string& key) {
  return StatsJson(text).integer(key);
}

#endif
