// The bounds of every run: how long it may take and how much of its output
// is kept.
#pragma once

#include <chrono>
#include <cstddef>

namespace harness {

// Generous: a sanitized program on a loaded two-core machine is slow to start.
inline constexpr std::chrono::milliseconds kDeadline{20000};

// Far beyond what any program here writes; a run that writes more fails.
inline constexpr size_t kMaxOutput = 1 << 20;

} // namespace harness
