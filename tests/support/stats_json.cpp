/*
 * Parses the statistics once and answers lookups from the top level first, then from the objects
 * directly inside it.
 */
#include "stats_json.h"

#include <gtest/gtest.h>

StatsJson::StatsJson(const std::string& text) {
  // The false turns exceptions off, so bad text gives a discarded value. json_ then stays an empty
  // object and every lookup misses.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    ADD_FAILURE() << "the statistics are not one JSON object:\n" << text;
    return;
  }
  json_ = std::move(j);
}

const nlohmann::json* StatsJson::find(const std::string& key) const {
  if (const auto it = json_.find(key); it != json_.end()) return &*it;
  // Deeper levels are not searched; the first object holding the key wins.
  for (const auto& member : json_)
    if (member.is_object())
      if (const auto it = member.find(key); it != member.end()) return &*it;
  return nullptr;
}

std::string StatsJson::text(const std::string& key) const {
  const nlohmann::json* v = find(key);
  if (!v) return "";
  return v->is_string() ? v->get<std::string>() : v->dump();
}

double StatsJson::number(const std::string& key) const {
  const nlohmann::json* v = find(key);
  return v && v->is_number() ? v->get<double>() : -1.0;
}

long long StatsJson::integer(const std::string& key) const {
  const nlohmann::json* v = find(key);
  return v && v->is_number_integer() ? v->get<long long>() : -1;
}
