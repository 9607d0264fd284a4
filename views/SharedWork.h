// Work shared with helper threads: a paint's independent walks over long
// series. The calling thread takes its share as well and returns once every
// part is done; helpers that come late find nothing left and are not waited
// for, so a busy machine costs the caller no more than doing it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// fn(0) .. fn(n - 1), each once, in any order and on any of the threads;
// with less `work` (records to read) than pays for sharing, or a single
// core, on the calling thread alone. The first failure of a part is raised
// again here, after every part has ended.
void ForEachShared(std::size_t n, std::int64_t work, const std::function<void(std::size_t)>& fn);
// The threads that may take part in ForEachShared: the caller and the
// helpers (1 on a single core).
std::size_t SharedThreadCount();
