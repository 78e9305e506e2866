// Printable form of a byte string for failure messages: ASCII as is, every
// other byte as <XX>, the whole in double quotes.
#pragma once
#include <string>

std::string show(const std::string& bytes);
