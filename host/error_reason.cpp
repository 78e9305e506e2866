#include "host/error_reason.h"

#include <cerrno>
#include <cstring>

std::string host_error_reason(int error, HostReasonOf of) {
  const bool dir = of == HOST_REASON_DIRECTORY;
  switch (error) {
    case ENOENT: return dir ? "no such directory" : "no such file";
    case ENOTDIR: return "a part of its path is no directory";
    case EACCES:
    case EPERM: return dir ? "not writable (permission denied)" : "permission denied";
    case EISDIR: return "it is a directory";
    // The file layer's answer for a name that holds no regular file.
    case EINVAL: return dir ? "an invalid argument" : "it is no regular file (a FIFO, a device or a socket)";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "a read-only file system";
    case ELOOP: return "a symbolic link where none is followed, or too many of them";
    case ENAMETOOLONG: return "the name is too long";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EIO: return "an input/output error";
    case EFBIG: return "the file size limit is reached";
    default: break;
  }
  // Others in the system's words, with a lower-case first letter to fit
  // into a sentence.
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}
