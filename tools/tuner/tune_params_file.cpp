// Writing the default weights file in the layout clang-format would give it,
// kept byte for byte so that a file written from unchanged weights is the
// file as it is.
#include "tune_params_file.h"

#include <charconv>
#include <cmath>

namespace {

constexpr std::size_t COLUMN_LIMIT = 100;

const char* const FILE_HEAD =
    "// The default evaluation weights, the set the engine plays. The tuner writes\n"
    "// this file: one initializer per field of eval_params_t, by name, in the\n"
    "// record's order.\n"
    "#include \"eval_params.h\"\n"
    "\n"
    "// clang-format off\n"
    "const eval_params_t DEFAULT_EVAL_PARAMS = {\n";
const char* const FILE_TAIL = "};\n// clang-format on\n";

// A field of the record: its name, its array extents (none for an int) and
// its values in row-major order.
struct field_t {
    std::string name;
    std::vector<int> extent;
    std::vector<long> values;
};

// "passed[0][4]" into "passed" and {0, 4}; false when it is not that shape.
bool split_name(const std::string& name, std::string* field, std::vector<int>* place) {
    const std::size_t open = name.find('[');
    *field = name.substr(0, open);
    place->clear();
    if (field->empty()) return false;
    for (std::size_t at = open; at != std::string::npos && at < name.size();) {
        if (name[at] != '[') return false;
        const std::size_t close = name.find(']', at);
        if (close == std::string::npos) return false;
        int index = -1;
        const char* first = name.data() + at + 1;
        const char* last = name.data() + close;
        auto [stop, fault] = std::from_chars(first, last, index);
        if (fault != std::errc() || stop != last || index < 0) return false;
        place->push_back(index);
        at = close + 1;
    }
    return true;
}

std::string join(const std::vector<long>& values, std::size_t begin, std::size_t end) {
    std::string text = "{";
    for (std::size_t i = begin; i < end; i++) {
        if (i > begin) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "}";
}

// A list of numbers that starts at column `column` (its opening brace there)
// and ends with `after`: on one line when it fits, else packed, the further
// lines aligned after the brace.
std::string packed_list(const std::vector<long>& values, std::size_t begin, std::size_t end,
                        std::size_t column, const std::string& after) {
    const std::string line = join(values, begin, end);
    if (column + line.size() + after.size() <= COLUMN_LIMIT) return line + after;
    std::string text = "{";
    std::size_t width = column + 1;
    for (std::size_t i = begin; i < end; i++) {
        // Appended piece by piece: g++ 12 warns of an overlap that is not
        // there in the one expression (-Wrestrict).
        std::string item = std::to_string(values[i]);
        if (i + 1 < end) {
            item += ',';
        } else {
            item += '}';
            item += after;
        }
        if (i > begin) {
            if (width + 1 + item.size() > COLUMN_LIMIT) {
                text += '\n';
                text.append(column + 1, ' ');
                width = column + 1;
            } else {
                text += " ";
                width++;
            }
        }
        text += item;
        width += item.size();
    }
    return text;
}

// A table of `rows` rows of `columns` numbers from values[begin]: on one line
// when it fits, else a row a line aligned after the outer brace.
std::string aligned_table(const std::vector<long>& values, std::size_t begin, int rows, int columns,
                          std::size_t column, const std::string& after) {
    std::string line = "{";
    for (int r = 0; r < rows; r++) {
        if (r > 0) line += ", ";
        line += join(values, begin + r * columns, begin + (r + 1) * columns);
    }
    line += "}";
    if (column + line.size() + after.size() <= COLUMN_LIMIT) return line + after;
    std::string text = "{";
    for (int r = 0; r < rows; r++) {
        if (r > 0) {
            text += ",\n";
            text.append(column + 1, ' ');
        }
        const std::size_t first = begin + r * columns;
        text += packed_list(values, first, first + columns, column + 1,
                            r + 1 < rows ? "" : "}" + after);
    }
    return text;
}

// An array of rank 3 or more: a brace a line, an element a line (or block)
// indented by four, each followed by a comma.
std::string block(const std::vector<long>& values, std::size_t begin,
                  const std::vector<int>& extent, std::size_t rank_at, std::size_t indent,
                  const std::string& after) {
    std::size_t inner = 1;
    for (std::size_t d = rank_at + 1; d < extent.size(); d++) inner *= extent[d];
    const std::size_t rest = extent.size() - rank_at - 1;
    std::string text = "{\n";
    for (int e = 0; e < extent[rank_at]; e++) {
        const std::size_t first = begin + e * inner;
        text += std::string(indent + 4, ' ');
        if (rest >= 3)
            text += block(values, first, extent, rank_at + 1, indent + 4, ",");
        else if (rest == 2)
            text += aligned_table(values, first, extent[rank_at + 1], extent[rank_at + 2],
                                  indent + 4, ",");
        else
            text += packed_list(values, first, first + inner, indent + 4, ",");
        text += "\n";
    }
    return text + std::string(indent, ' ') + "}" + after;
}

std::string format_field(const field_t& field) {
    const std::string head = "    ." + field.name + " = ";
    const std::vector<int>& extent = field.extent;
    if (extent.empty()) return head + std::to_string(field.values[0]) + ",\n";
    if (extent.size() == 1)
        return head + packed_list(field.values, 0, field.values.size(), head.size(), ",") + "\n";
    // The tables by rank and file read as a board, a rank a line.
    if (extent.size() == 2 && extent[0] == 8 && extent[1] == 8) {
        std::string text = head + "{\n";
        for (int r = 0; r < 8; r++)
            text += "        " + join(field.values, r * 8, r * 8 + 8) + ",\n";
        return text + "    },\n";
    }
    if (extent.size() == 2)
        return head + aligned_table(field.values, 0, extent[0], extent[1], head.size(), ",") + "\n";
    return head + block(field.values, 0, extent, 0, 4, ",") + "\n";
}

// The fields behind the names, checked to be row-major arrays that follow one
// another.
bool read_fields(const std::vector<std::string>& names, const std::vector<double>& values,
                 std::vector<field_t>* fields, std::string* error) {
    std::vector<int> place;
    for (std::size_t w = 0; w < names.size(); w++) {
        std::string name;
        if (!split_name(names[w], &name, &place)) {
            *error = "the weight name '" + names[w] + "' is not FIELD or FIELD[i]...";
            return false;
        }
        if (!std::isfinite(values[w]) || std::fabs(values[w]) > 1e9) {
            *error = "the weight " + names[w] + " is out of range";
            return false;
        }
        if (fields->empty() || fields->back().name != name) {
            for (const field_t& f : *fields) {
                if (f.name == name) {
                    *error = "the field " + name + " comes twice, apart";
                    return false;
                }
            }
            fields->push_back({name, std::vector<int>(place.size(), 0), {}});
        }
        field_t& field = fields->back();
        if (place.size() != field.extent.size()) {
            *error = "the weight " + names[w] + " has another rank than " + name + " before it";
            return false;
        }
        for (std::size_t d = 0; d < place.size(); d++)
            field.extent[d] = std::max(field.extent[d], place[d] + 1);
        field.values.push_back(std::lround(values[w]));
    }
    // With the extents known, every place must be the next in row-major order.
    std::size_t w = 0;
    for (const field_t& field : *fields) {
        std::size_t size = 1;
        for (int e : field.extent) size *= static_cast<std::size_t>(e);
        if (field.extent.empty() && field.values.size() != 1) {
            *error = "the field " + field.name + " is listed more than once";
            return false;
        }
        if (field.values.size() != size) {
            *error = "the field " + field.name + " lists " + std::to_string(field.values.size()) +
                     " weights of " + std::to_string(size);
            return false;
        }
        for (std::size_t i = 0; i < size; i++, w++) {
            std::string name;
            split_name(names[w], &name, &place);
            std::size_t flat = 0;
            for (std::size_t d = 0; d < place.size(); d++)
                flat = flat * static_cast<std::size_t>(field.extent[d]) +
                       static_cast<std::size_t>(place[d]);
            if (flat != i) {
                *error = "the weight " + names[w] + " is out of its field's order";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool format_eval_params_file(const std::vector<std::string>& names,
                             const std::vector<double>& values, std::string* text,
                             std::string* error) {
    if (names.size() != values.size() || names.empty()) {
        *error = "no weights, or not as many values as names";
        return false;
    }
    std::vector<field_t> fields;
    if (!read_fields(names, values, &fields, error)) return false;
    *text = FILE_HEAD;
    for (const field_t& field : fields) *text += format_field(field);
    *text += FILE_TAIL;
    return true;
}
