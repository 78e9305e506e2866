// How a write of consecutive fixed-size runs (table records) is split so that
// a kill can never leave a run half old and half new behind its own first
// byte.
//
// What the plan assumes of the system and the device, and does not check
// (as a database engine assumes a sector is written whole or not at all):
// a positioned write that a kill interrupts stops at a multiple of
// HOST_WRITE_PAGE bytes from the start of the file, and a write that crosses
// no such boundary is whole or not done at all.  Linux copies a write into
// the page cache page by page, and a killed process leaves the pages it has
// copied; a page size that is a multiple of HOST_WRITE_PAGE (4, 16 or 64 KiB)
// keeps to it.  A power failure is another matter, which the plan does not
// address.  Where the assumption holds, a run that crosses a boundary (a
// straddler) cannot be replaced in one step, so the plan writes the bytes as
// segments, in order:
//   - a segment ends with a whole straddler whose first byte is the caller's
//     mark instead of its own, so while that run may be half written it
//     carries the mark;
//   - the next segment starts at that straddler again and writes it with its
//     own first byte: a kill inside it can only stop at a boundary inside
//     the straddler (whose later bytes are already in place) or between runs.
// At any moment at most one run is neither its old nor its new bytes, and
// that run starts with the mark.  Every segment but the first rewrites one
// run: one write per straddler instead of one per run.
#pragma once
#include <cstdint>

constexpr int64_t HOST_WRITE_PAGE = 4096;

// One write of the plan: bytes [from, to) of the data (offsets from its
// start), with byte mark_at replaced by the mark (-1: none).
struct RunWrite {
  long from;
  long to;
  long mark_at;
};

struct RunWritePlan {
  int64_t offset;  // where byte 0 of the data goes in the file
  long unit;       // bytes per run, at least 1
  long n;          // bytes to write: whole runs, perhaps then part of one
  long start;      // where the next segment starts
  long search;     // first run that may end the next segment
  bool done;
};

RunWritePlan run_write_plan(int64_t offset, long unit, long n);
// The next write of the plan; false once every byte has been written.
bool run_write_next(RunWritePlan* plan, RunWrite* out);
