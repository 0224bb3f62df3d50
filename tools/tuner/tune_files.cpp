// Reading and writing the tuner's text files.
#include "tune_files.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <unordered_set>

namespace {

// The carriage return counts as blank, so files with Windows line ends read the same.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next field of `rest` (taken off it), or an empty view at the end.
std::string_view next_field(std::string_view* rest) {
    std::size_t start = 0;
    while (start < rest->size() && is_blank((*rest)[start])) start++;
    std::size_t stop = start;
    while (stop < rest->size() && !is_blank((*rest)[stop])) stop++;
    // The view points into the caller's line and is good only as long as that text lives. The
    // blank after the field stays in `rest` and is skipped by the next call.
    std::string_view field = rest->substr(start, stop - start);
    rest->remove_prefix(stop);
    return field;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// from_chars takes no leading plus sign, so one is removed first. It also stops without a fault at
// the first foreign character, hence the test against `end`: "12x" is refused, though 12 has by
// then been written to *value. Callers must not use *value after a false. A number too large for
// an int is refused through `fault`.
bool parse_int(std::string_view text, int* value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [stop, fault] = std::from_chars(text.data(), end, *value);
    return fault == std::errc() && stop == end && !text.empty();
}

// Works as parse_int does, with one more test: from_chars reads "inf" and "nan" as numbers, and
// isfinite keeps them out of results and weights.
bool parse_double(std::string_view text, double* value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [stop, fault] = std::from_chars(text.data(), end, *value);
    return fault == std::errc() && stop == end && !text.empty() && std::isfinite(*value);
}

// Whether a line holds nothing but a comment or blanks.
bool is_skipped(std::string_view line) {
    // Trimmed first, so that an indented # still starts a comment and a line of blanks counts as
    // empty.
    line = trimmed(line);
    return line.empty() || line.front() == '#';
}

}  // namespace

// Reads ten fixed fields and then any number of terms. The outputs are filled along the way, so
// after a fault they may hold parts of the bad line and must not be used.
std::string parse_trace_line(std::string_view line, std::string* game, tune_trace_t* trace,
                             bool* black_to_move, double* result) {
    std::string_view rest = line;
    const char* names[] = {"game",   "result", "side to move",   "phase",          "scale0",
                           "scale1", "flags",  "midgame offset", "endgame offset", "eval"};
    std::string_view fields[10];
    // All ten fields are split off before any is read, so a line cut short is reported by the
    // first field it lacks.
    for (int f = 0; f < 10; f++) {
        fields[f] = next_field(&rest);
        if (fields[f].empty()) return std::string("no ") + names[f] + " field";
    }
    *game = std::string(fields[0]);
    if (!parse_double(fields[1], result) || *result < 0.0 || *result > 1.0) {
        return "the result '" + std::string(fields[1]) + "' is not a number from 0 to 1";
    }
    if (fields[2] != "w" && fields[2] != "b") {
        return "the side to move '" + std::string(fields[2]) + "' is not w or b";
    }
    *black_to_move = fields[2] == "b";
    int flags = 0;
    // The order must follow fields 3 to 9 of the line, as field f is stored through numbers[f -
    // 3]: field 6, the flags, goes to numbers[3].
    int* numbers[] = {&trace->phase,          &trace->scale[0],       &trace->scale[1], &flags,
                      &trace->midgame_offset, &trace->endgame_offset, &trace->eval};
    for (int f = 3; f < 10; f++) {
        if (!parse_int(fields[f], numbers[f - 3])) {
            return std::string("the ") + names[f] + " '" + std::string(fields[f]) +
                   "' is not an integer";
        }
    }
    // The file's bits are not those of tune_entry_t: here 1 is cannot_win_own and 2
    // cannot_win_other, while the packed flags use 2 and 4 and keep 1 for the side to move.
    if (flags < 0 || flags > 3) return "the flags '" + std::string(fields[6]) + "' are not 0..3";
    trace->cannot_win_own = (flags & 1) != 0;
    trace->cannot_win_other = (flags & 2) != 0;
    // read_trace_file passes the same trace for every line, so the terms of the line before must
    // go.
    trace->terms.clear();
    for (std::string_view field = next_field(&rest); !field.empty(); field = next_field(&rest)) {
        // In "17:2:-1" the colons are at 2 and 4, which gives index 17, midgame 2 and endgame -1.
        // With fewer than two colons `second` is npos and the term is refused. A third colon ends
        // up in the last part, where parse_int refuses it.
        const std::size_t first = field.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : field.find(':', first + 1);
        tune_trace_term_t term{};
        if (second == std::string_view::npos || !parse_int(field.substr(0, first), &term.index) ||
            !parse_int(field.substr(first + 1, second - first - 1), &term.midgame) ||
            !parse_int(field.substr(second + 1), &term.endgame)) {
            return "the term '" + std::string(field) + "' is not INDEX:MG:EG";
        }
        // Only the form is checked here. The range of the index and counts and a repeated index
        // are left to add_tune_entry.
        trace->terms.push_back(term);
    }
    return "";
}

// Writes what parse_trace_line reads, so the two must change together. The game's name must hold
// no blank, which would split it into two fields, and must not start with #, which would make the
// line a comment.
std::string format_trace_line(const std::string& game, const tune_trace_t* trace,
                              bool black_to_move, double result) {
    char result_text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.5 gives "0.5" and 1.0 gives "1".
    auto [end, fault] = std::to_chars(result_text, result_text + sizeof result_text, result);
    (void)fault;  // the buffer holds any double
    std::string line = game + " " + std::string(result_text, end) + (black_to_move ? " b " : " w ");
    const int flags = (trace->cannot_win_own ? 1 : 0) | (trace->cannot_win_other ? 2 : 0);
    for (int number : {trace->phase, trace->scale[0], trace->scale[1], flags, trace->midgame_offset,
                       trace->endgame_offset, trace->eval}) {
        line += std::to_string(number) + " ";
    }
    for (const tune_trace_term_t& term : trace->terms) {
        line += std::to_string(term.index) + ":" + std::to_string(term.midgame) + ":" +
                std::to_string(term.endgame) + " ";
    }
    // Every number and term was followed by a blank, so exactly one is left over at the end, even
    // when there are no terms.
    line.pop_back();
    return line;
}

// Stops at the first faulty line. Entries added before it stay in both sets, so a caller that gets
// false should drop them.
bool read_trace_file(const std::string& path, uint64_t split_seed, tune_entries_t* training,
                     tune_entries_t* held_out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be opened";
        return false;
    }
    // last_game starts empty, and a parsed game name never is, so the first position always has
    // its game hashed.
    std::string line, game, last_game;
    bool last_held_out = false;
    tune_trace_t trace{};
    long number = 0;
    while (std::getline(in, line)) {
        number++;
        if (is_skipped(line)) continue;
        bool black_to_move = false;
        double result = 0.0;
        std::string fault = parse_trace_line(line, &game, &trace, &black_to_move, &result);
        if (fault.empty()) {
            // A game's positions come one after another: hash its name once.
            if (game != last_game) {
                last_held_out = is_held_out_game(game, split_seed);
                last_game = game;
            }
            fault =
                add_tune_entry(last_held_out ? held_out : training, &trace, black_to_move, result);
        }
        if (!fault.empty()) {
            *error = path + ":" + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    // getline ends the loop at the end of the file and at a read error alike. Only bad() tells
    // them apart, and without it a file read in part would pass for a whole one.
    if (in.bad()) {
        *error = path + ": a read failed";
        return false;
    }
    return true;
}

// A weight's index is its place among the lines that are not skipped, so the order of the file has
// to match the indices in the traces. The three vectors grow together and share that index.
bool read_weight_list(const std::string& path, tune_weight_list_t* list, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be opened";
        return false;
    }
    *list = tune_weight_list_t{};
    std::unordered_set<std::string> seen;
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        number++;
        if (is_skipped(line)) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        std::string_view rest = line;
        // Never empty, since is_skipped has already passed over blank lines.
        const std::string name(next_field(&rest));
        const std::string_view value_text = next_field(&rest);
        const std::string_view mark = next_field(&rest);
        double value = 0.0;
        // A name alone is allowed, and its value is then 0.
        if (!value_text.empty() && !parse_double(value_text, &value)) {
            *error = where + "the value '" + std::string(value_text) + "' is not a number";
            return false;
        }
        // The mark is the third field, so "NAME fixed" has already failed above with "fixed" taken
        // for the value. A fourth field is refused here.
        if (!(mark.empty() || mark == "fixed") || !next_field(&rest).empty()) {
            *error = where + "expected NAME [VALUE [fixed]]";
            return false;
        }
        if (!seen.insert(name).second) {
            *error = where + "the name " + name + " is listed twice";
            return false;
        }
        // Tested before the append, so the highest index that can be given is 65535, the last one
        // a packed term can hold.
        if (list->names.size() >= static_cast<std::size_t>(TUNE_MAX_WEIGHTS)) {
            *error = where + "more than 65536 weights";
            return false;
        }
        list->names.push_back(name);
        list->values.push_back(value);
        list->fixed.push_back(mark == "fixed" ? 1 : 0);
    }
    return true;
}

std::string numbered_name(const char* stem, long number) {
    // Appended rather than stem + std::to_string(number): g++ 12 at -O3 warns
    // of an overlap in the latter that is not there (-Wrestrict).
    std::string name = stem;
    name += std::to_string(number);
    return name;
}

// A count of 3 gives w0, w1 and w2, all free and at 0. A count of 0 or less gives an empty list.
tune_weight_list_t default_weight_list(int count) {
    tune_weight_list_t list;
    for (int w = 0; w < count; w++) {
        list.names.push_back(numbered_name("w", w));
        list.values.push_back(0.0);
        list.fixed.push_back(0);
    }
    return list;
}

// A star counts only as the last character: "piece_value*" fixes each name that starts with
// piece_value, and "*" alone fixes every weight. Weights fixed earlier stay fixed.
bool fix_weights_by_name(tune_weight_list_t* list, const std::string& pattern, std::string* error) {
    const bool prefix = !pattern.empty() && pattern.back() == '*';
    const std::string stem = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
    bool found = false;
    for (std::size_t w = 0; w < list->names.size(); w++) {
        const std::string& name = list->names[w];
        // For a name shorter than the stem, compare takes what there is and finds it unequal, so
        // no length test is needed.
        if (prefix ? name.compare(0, stem.size(), stem) == 0 : name == stem) {
            list->fixed[w] = 1;
            found = true;
        }
    }
    if (!found) *error = "no weight is called " + pattern;
    return found;
}

// Writes one line a weight and stops at the shorter of the two vectors.
void write_weights_fragment(std::ostream& out, const std::vector<std::string>& names,
                            const std::vector<double>& values, const std::string& line_format) {
    for (std::size_t w = 0; w < names.size() && w < values.size(); w++) {
        // lround rounds halves away from zero, so 2.5 is written as 3 and -2.5 as -3.
        const std::string fields[][2] = {{"{name}", names[w]},
                                         {"{value}", std::to_string(std::lround(values[w]))},
                                         {"{index}", std::to_string(w)}};
        std::string line;
        // `at` moves through the format only, so text put in is not searched again and a name
        // holding "{value}" comes out as it is. Braces that match no field are copied one
        // character at a time. With the value 12.6, "{name} = {value}," gives the name followed by
        // " = 13,".
        for (std::size_t at = 0; at < line_format.size();) {
            bool replaced = false;
            for (const auto& field : fields) {
                if (line_format.compare(at, field[0].size(), field[0]) == 0) {
                    line += field[1];
                    at += field[0].size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced) line += line_format[at++];
        }
        out << line << '\n';
    }
}

std::string parse_data_line(std::string_view line, tune_data_line_t* data) {
    std::string_view fields[4];
    std::string_view rest = line;
    for (int f = 0; f < 4; f++) {
        const std::size_t bar = rest.find('|');
        // The first three fields must end in a bar and the fourth must not, so this one test
        // refuses both too few and too many fields.
        if ((bar == std::string_view::npos) != (f == 3)) {
            return "expected four fields apart by '|': FEN | RESULT | SCORE | GAME";
        }
        fields[f] = trimmed(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    if (fields[0].empty()) return "the FEN is empty";
    // The three results are exact in binary, so comparing doubles with != is sound, and "1" and
    // "1.0" both pass. This is stricter than parse_trace_line, which takes any result from 0 to 1.
    if (!parse_double(fields[1], &data->result) ||
        (data->result != 0.0 && data->result != 0.5 && data->result != 1.0)) {
        return "the result '" + std::string(fields[1]) + "' is not 1.0, 0.5 or 0.0";
    }
    if (!parse_int(fields[2], &data->score)) {
        return "the score '" + std::string(fields[2]) + "' is not an integer";
    }
    if (fields[3].empty()) return "the game is empty";
    // Copied last, so a refused line leaves the old FEN and game in *data, while result and score
    // may already have changed.
    data->fen = std::string(fields[0]);
    data->game = std::string(fields[3]);
    return "";
}
