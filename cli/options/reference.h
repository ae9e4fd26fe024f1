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

// The bash completion for trelvane.
std::string completion_script();

#endif
