#pragma once
#include <string>
#include <string_view>

namespace kiosdeck::helpers {

// The text without the white space (blank, tab, line breaks, form feed, vertical tab) at both ends.
std::string trim_whitespace(std::string_view text);

// The text without the blanks and tabs at both ends: the optional white space around HTTP header
// values and their parameters, where a line break is never white space.
std::string_view trim_blanks(std::string_view text);

// `text` with every occurrence of `secret` replaced by "***"; unchanged when `secret` is empty.
// For error texts that may quote what was typed (a password) before they are logged.
std::string without_secret(std::string text, std::string_view secret);

// A name taken from outside input (an archive entry, a part of a workbook), fit for an error text
// and so for the log: control characters become '?' so that no name can start a line of its own,
// and long names are cut.
std::string printable_name(std::string_view name);

}  // namespace kiosdeck::helpers
