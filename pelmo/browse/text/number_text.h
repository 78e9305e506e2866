// A count as the browser's messages and screens show it.
#pragma once
#include <cstdint>
#include <string>

// 12,345,678 (a comma between each group of three digits; -1,234).
std::string text_number(int64_t n);
