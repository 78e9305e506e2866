// The version every program of the system shows with --version.
#pragma once

constexpr char PELMORA_VERSION[] = "1.1.0";
