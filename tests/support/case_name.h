// Test names for parametrised cases, made from a case's own description so
// that they read well and are the same on every build.
#ifndef TRELVANE_TEST_CASE_NAME_H
#define TRELVANE_TEST_CASE_NAME_H

#include <cctype>
#include <string>

// `text` with every run of characters other than letters and digits turned
// into one '_', none at either end, and a minus sign before a number spelt
// out: "row 2: (c, c+1) alike" gives "row_2_c_c_1_alike", "log_level -1"
// gives "log_level_minus_1".
inline std::string case_name(const std::string& text) {
  std::string n;
  bool gap = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool sign = c == '-' && i + 1 < text.size() &&
                      std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                      (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
    if (sign) {
      if (!n.empty()) n += '_';
      n += "minus";
      gap = true;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !n.empty()) n += '_';
      n += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return n;
}

// A name generator for INSTANTIATE_TEST_SUITE_P over cases with a `what`.
struct NameFromWhat {
  template <class Info>
  std::string operator()(const Info& info) const {
    return case_name(info.param.what);
  }
};

#endif
