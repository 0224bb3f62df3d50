// The engine's side of the Scorpio bitbases: opening the library with the
// dynamic loader, the arguments of a probe and the score of its answer.
#include "egbb.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "output.h"
#include "score.h"
#include "settings.h"

namespace {

// The bitbase library says nothing of calls from several threads at once, so
// the search threads take turns.
std::mutex probe_mutex;

using load_egbb_t = void (*)(char* path, int cache_size, int load_options);
using probe_egbb_t = int (*)(int player, int w_king, int b_king, int piece1, int square1,
                             int piece2, int square2, int piece3, int square3);

constexpr int EGBB_LOAD_OPTION = 2;
constexpr int MAX_EGBB_MEN = 5;
constexpr int MAX_PAIRS = 3;
constexpr int BITBASE_SHIFT = 5000;
constexpr size_t PATH_LENGTH = 4096;

// The file of this build's word size first: the other one cannot be loaded
// into this process unless it was misnamed.
constexpr const char* LIBRARY_NAMES[2] = {
    sizeof(void*) == 8 ? "egbbso64.so" : "egbbso.so",
    sizeof(void*) == 8 ? "egbbso.so" : "egbbso64.so",
};

bool egbb_is_loaded = false;
void* library = nullptr;
load_egbb_t load_egbb = nullptr;
probe_egbb_t probe_egbb_5men = nullptr;
// The directory handed to the library, kept for as long as it is loaded.
char library_directory[PATH_LENGTH];
char path_setting[PATH_LENGTH] = "./";

// The library's piece codes: king 1, queen 2, rook 3, bishop 4, knight 5,
// pawn 6 for White, 6 more for Black.
int egbb_piece(piece_t piece) {
    return (piece_color(piece) == WHITE ? 0 : 6) + (KING + 1 - piece_type(piece));
}

// The directory text as a directory: empty means the working directory, so
// that the file opened always has a path with a slash and the loader never
// searches its library path for it.
bool directory_of(const char* path, char* directory) {
    size_t length = strlen(path);
    if (length == 0) {
        path = "./";
        length = 2;
    }
    bool slash = path[length - 1] == '/';
    if (length + (slash ? 0 : 1) + strlen("egbbso64.so") + 1 > PATH_LENGTH) return false;
    memcpy(directory, path, length);
    if (!slash) directory[length++] = '/';
    directory[length] = '\0';
    return true;
}

// The text is printed as an argument, never as a format.
void report_failure(const char* path) {
    print_out("info string Failed to load egbb from %s.\n", path);
}

}  // namespace

bool open_egbb(const char* path, int cache_size) {
    if (path == nullptr) path = "";
    if (cache_size <= 0) cache_size = EGBB_DEFAULT_CACHE_BYTES;
    close_egbb();

    char directory[PATH_LENGTH];
    if (!directory_of(path, directory)) {
        report_failure(path);
        return false;
    }
    for (const char* name : LIBRARY_NAMES) {
        char file[PATH_LENGTH];
        snprintf(file, sizeof(file), "%s%s", directory, name);
        library = dlopen(file, RTLD_LAZY);
        if (library != nullptr) break;
    }
    if (library != nullptr) {
        load_egbb = reinterpret_cast<load_egbb_t>(dlsym(library, "load_egbb_5men"));
        probe_egbb_5men = reinterpret_cast<probe_egbb_t>(dlsym(library, "probe_egbb_5men"));
        if (load_egbb == nullptr || probe_egbb_5men == nullptr) close_egbb();
    }
    if (library == nullptr) {
        report_failure(path);
        return false;
    }
    memcpy(library_directory, directory, strlen(directory) + 1);
    load_egbb(library_directory, cache_size, EGBB_LOAD_OPTION);
    egbb_is_loaded = true;
    return true;
}

void close_egbb() {
    if (library != nullptr) dlclose(library);
    library = nullptr;
    load_egbb = nullptr;
    probe_egbb_5men = nullptr;
    egbb_is_loaded = false;
}

bool egbb_loaded() { return egbb_is_loaded; }

bool probe_egbb(const position_t* pos, int* score, int ply) {
    if (!egbb_is_loaded) return false;
    int men = pos->num_pieces[WHITE] + pos->num_pieces[BLACK] + pos->num_pawns[WHITE] +
              pos->num_pawns[BLACK];
    SKV_ASSERT_MSG(men <= MAX_EGBB_MEN,
                   "pos->num_pieces[WHITE] + pos->num_pieces[BLACK] + "
                   "pos->num_pawns[WHITE] + pos->num_pawns[BLACK] <= 5");
    if (men > MAX_EGBB_MEN || pos->num_pieces[WHITE] < 1 || pos->num_pieces[BLACK] < 1)
        return false;
    if (pos->castle_rights != 0 || pos->ep_square != 0) return false;

    int piece[MAX_PAIRS] = {0, 0, 0};
    int square[MAX_PAIRS] = {0, 0, 0};
    int count = 0;
    for (color_t side = WHITE; side <= BLACK; ++side) {
        for (int i = 1; i < pos->num_pieces[side] && count < MAX_PAIRS; ++i, ++count) {
            square_t sq = pos->pieces[side][i];
            piece[count] = egbb_piece(pos->board[sq]);
            square[count] = square_to_index(sq);
        }
    }
    for (color_t side = WHITE; side <= BLACK; ++side) {
        for (int i = 0; i < pos->num_pawns[side] && count < MAX_PAIRS; ++i, ++count) {
            piece[count] = egbb_piece(create_piece(side, PAWN));
            square[count] = square_to_index(pos->pawns[side][i]);
        }
    }
    SKV_ASSERT_MSG(count <= MAX_PAIRS, "count <= 3");

    int value;
    {
        std::lock_guard<std::mutex> lock(probe_mutex);
        value = probe_egbb_5men(pos->side_to_move, square_to_index(pos->pieces[WHITE][0]),
                                square_to_index(pos->pieces[BLACK][0]), piece[0], square[0],
                                piece[1], square[1], piece[2], square[2]);
    }
    if (value == EGBB_NO_ANSWER) return false;
    if (value > 0) {
        value += BITBASE_SHIFT - ply;
    } else if (value < 0) {
        value -= BITBASE_SHIFT - ply;
    }
    // Whatever the library answers, a bitbase score is never taken for a mate.
    constexpr int LIMIT = MATE_VALUE - MAX_SEARCH_PLY;
    if (value > LIMIT) value = LIMIT;
    if (value < -LIMIT) value = -LIMIT;
    *score = value;
    return true;
}

void set_use_scorpio_bb(const char* value) {
    options.use_scorpio_bb = option_value_is_true(value);
    if (options.use_scorpio_bb) {
        open_egbb(path_setting, 0);
    } else {
        close_egbb();
    }
}

void set_scorpio_path(const char* path) {
    if (path == nullptr) path = "";
    char directory[PATH_LENGTH];
    if (strlen(path) > 0) {
        if (!directory_of(path, directory)) {
            report_failure(path);
            return;
        }
    } else {
        directory[0] = '\0';
    }
    memcpy(path_setting, directory, strlen(directory) + 1);
    if (options.use_scorpio_bb) open_egbb(path_setting, 0);
}
