// The engine's file of default weights (src/eval_params_default.cpp) written
// from a flat list of weights: the names ("passed[0][4]") give each field and
// its array shape, the values go in as designated initializers, one per field
// in the record's order, with nested braces for arrays.
#pragma once

#include <string>
#include <vector>

// The whole file for `names` (in the record's flat order) and `values`
// (rounded to the nearest integer); false with a message in `error` when the
// names do not describe fields of ints and arrays of ints laid out in order.
bool format_eval_params_file(const std::vector<std::string>& names,
                             const std::vector<double>& values, std::string* text,
                             std::string* error);
