// Text for the report page: a fast printf into a string and the escaping
// of what the page quotes from outside (names, messages).
#ifndef TRELVANE_CLI_REPORT_HTML_TEXT_H
#define TRELVANE_CLI_REPORT_HTML_TEXT_H

#include <string>

namespace html {

// Appends `format` with its arguments: a printf of the conversions the
// page uses (%d, %u, %lld, %s, %.Nf, %.Ng and %%), several times faster than
// vsnprintf on the page's tens of thousands of numbers.
void add(std::string* o, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Text for an element or an attribute: &, <, >, " as entities; control
// bytes and bytes that are not UTF-8 shown escaped (\n, \t, \r, \xNN), so
// that a file name of any bytes reads the same on every page.
std::string esc(const std::string& s);

}  // namespace html

#endif
