// The one place where a system call that a signal interrupted (EINTR) is made
// again: every call of the host layer that can fail so, and is not a transfer
// (host/io_full.h retries those along with short counts), goes through
// host_retry.  Why again at once: the signals this program catches only
// record or restore something and return, so the call has nothing to wait
// for.
#pragma once
#include <cerrno>

// call() again while it returns a negative value with errno EINTR; returns
// what the last call returned, errno as it left it.
template <typename Call>
auto host_retry(Call call) -> decltype(call()) {
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}
