// The option table as the parameter reference's tables and as the bash
// completion script.
#ifndef TRELVANE_CLI_OPTIONS_REFERENCE_H
#define TRELVANE_CLI_OPTIONS_REFERENCE_H

#include <string>

struct Param;

// An option as --help and the reference show it: "-o, --output FILE".
std::string param_shown(const Param& p);

// One Markdown table per group, under the group's title in bold.
std::string reference_tables();

// `page` with the text between its two markers (the lines that start
// "<!-- Written from the option table" and "<!-- End of the tables written
// from the option table") replaced by reference_tables(); false, and
// `page` untouched, when it lacks them.
bool replace_reference_tables(std::string* page);

// The bash completion for trelvane.
std::string completion_script();

#endif
