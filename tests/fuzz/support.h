// Shared pieces of the fuzz targets: a private scratch directory and writing
// the fuzz input into a file there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A directory of this process's own, made on first use and removed with
// everything in it when the process exits normally (a crash leaves it).
const std::string& fuzz_dir();
// Write bytes into fuzz_dir()/name (replacing it) and return the full path.
std::string fuzz_file(const char* name, const uint8_t* data, size_t size);
