#pragma once

#include "library/helper_threads.h"
#include "library/model_entry.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::library {

// Unicode default full lower-casing of UTF-8 text, independent of any locale
// (Final_Sigma applies; U+0130 becomes "i" and U+0307).
std::string lower_case_full(std::string_view utf8);

// Whether `a` stands before `b`: lower-cased names compared byte by byte,
// then paths byte by byte.
bool compare_model_entries(const ModelEntry& a, const ModelEntry& b);

// Stable sort of `list` by compare_model_entries; each name is lower-cased once.
// A long list is sorted in parts side by side on up to `threads` threads (0
// for as many as the hardware runs, up to eight), the calling thread one of
// them; the others are started through `start_thread`. Parts of threads that
// cannot be started are sorted on those that did, and the list comes out the
// same. What else the starter throws is thrown once the started threads have
// ended, with `list` as it was.
void sort_model_entries(std::vector<ModelEntry>& list, const ThreadStarter& start_thread = start_std_thread,
                        std::size_t threads = 0);

}  // namespace qm::library
