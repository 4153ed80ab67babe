#pragma once
// The online library's "key: value" text files ("oconf.bar", "serverConfig.sav"), read through
// the porting layer's file table: lines end with a line feed (a carriage return before it is
// dropped); the key is the text before the first ':', the value all the text after it, both
// without leading blanks; reading stops at the first empty line. Keys are cut to 31 characters
// and values to 255.

#include <string>
#include <utility>
#include <vector>

using KestrelConfigLines = std::vector<std::pair<std::string, std::string>>;

// Cuts a text into its lines' keys and values.
KestrelConfigLines KestrelParseConfigText(const char* text, std::size_t length);
// Reads a file of the application folder; false when it does not open.
bool KestrelReadConfigFile(const char* name, KestrelConfigLines& lines);
