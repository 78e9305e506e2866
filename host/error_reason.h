// The reason of a failed file operation, in the plain words a message gives
// it: "no such file", "permission denied", "the disk is full", ...
#pragma once
#include <string>

// What failed: a file named by the user, or the directory a new file was
// to be made in (where a missing name means no such directory).
enum HostReasonOf { HOST_REASON_FILE, HOST_REASON_DIRECTORY };

// The reason for error number `error` (an errno value).
std::string host_error_reason(int error, HostReasonOf of = HOST_REASON_FILE);
