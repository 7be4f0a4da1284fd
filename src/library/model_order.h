#pragma once

#include "library/model_entry.h"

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
void sort_model_entries(std::vector<ModelEntry>& list);

}  // namespace qm::library
