#pragma once
// The framework's trace hook and the timestamp it is given at construction.

#include <ctime>

// Whether Trace records anything. It does not in this build, so callers skip work done only to
// feed it (the constructor's timestamp, which reads the time zone).
constexpr bool kTraceRecords = false;

// Receives a function name, a line number and a printf format with its values. It does nothing in
// this build; the format attribute keeps the call sites honest.
void Trace(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Local time as "YYYYMMDD HH:MM " followed by the UTC offset as a sign and HHMM ("+0530", "-0330").
// The text lives in a per-thread buffer that the next call on the same thread overwrites.
const char* FormatLocalTimestamp(std::time_t now = std::time(nullptr));
