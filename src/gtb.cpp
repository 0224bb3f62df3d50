// The engine's layer around the Gaviota probing library: directories, cache,
// the firm probe that moves disk reads to the probe pool, and the scores.
#include "gtb.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtb-probe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "output.h"
#include "score.h"
#include "settings.h"
#include "thread_pool.h"

namespace {

// The probe pool hands an idle worker's request slot to one caller at a time
// (get_slot does not reserve it), so the search threads probe in turn.
std::mutex firm_probe_mutex;

constexpr int MAX_TB_MEN = 5;
constexpr int MAX_SIDE_ENTRIES = 16;  // squares of one side, before the end marker
constexpr unsigned TB_END_SQUARE = 64;
// Room for a directory piece, kept well inside the library's own path buffers
// (tb_MAXPATHLEN) so that a table's file name always fits after it.
constexpr size_t MAX_DIRECTORY_LENGTH = tb_MAXPATHLEN - 64;
constexpr size_t PATH_SETTING_LENGTH = 4096;
constexpr int64_t MAX_CACHE_MEGABYTES = 4096;
constexpr int64_t MEGABYTE = int64_t{1} << 20;
constexpr int FIFTY_MOVE_PLIES = 100;

// The table files of compression scheme 4, the only scheme loaded.
constexpr const char TABLE_SUFFIX[] = ".gtb.cp4";
// A table file starts with a fixed header whose 32-bit word at byte 32 is the
// end of the block index; the index runs from byte 40 to there, one 32-bit
// file offset per block boundary.
constexpr uint32_t INDEX_START = 40;
constexpr uint32_t INDEX_END_FIELD = 32;

const char** tb_paths = nullptr;
thread_pool_t* probe_pool = nullptr;

// The one pool, with static storage for the largest size.
thread_pool_t gtb_pool;
thread_info_t gtb_pool_info[MAX_PROBE_THREADS];
alignas(16) uint8_t gtb_pool_slots[MAX_PROBE_THREADS * GTB_PROBE_SLOT_SIZE];

// The settings of the option hooks.
char path_setting[PATH_SETTING_LENGTH] = "./";

uint32_t read_u32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

bool read_at(int fd, void* buffer, size_t length, uint64_t offset) {
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = pread(fd, bytes, length, static_cast<off_t>(offset));
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// The probing library trusts a table file's header and block index and reads
// through them unchecked (an empty file or a wrong index end crashes it), so
// they are checked here first: the index must end inside the file and its
// offsets must start right after it, never decrease and stay inside the file.
// Damage inside the compressed blocks is caught by the library's decoders.
bool table_file_sound(int fd, uint64_t size) {
    uint8_t header[INDEX_START];
    if (size < INDEX_START + 4 || !read_at(fd, header, sizeof(header), 0)) return false;
    uint32_t index_end = read_u32(header + INDEX_END_FIELD);
    if (index_end < INDEX_START + 4 || index_end > size || (index_end - INDEX_START) % 4 != 0)
        return false;
    uint8_t chunk[4096];
    uint32_t previous = index_end;
    for (uint32_t at = INDEX_START; at < index_end;) {
        uint32_t length = index_end - at < sizeof(chunk) ? index_end - at : sizeof(chunk);
        if (!read_at(fd, chunk, length, at)) return false;
        for (uint32_t i = 0; i < length; i += 4) {
            uint32_t offset = read_u32(chunk + i);
            bool first = at + i == INDEX_START;
            if ((first && offset != index_end) || offset < previous || offset > size) return false;
            previous = offset;
        }
        at += length;
    }
    return true;
}

bool has_table_suffix(const char* name) {
    size_t length = strlen(name);
    size_t suffix = sizeof(TABLE_SUFFIX) - 1;
    return length > suffix && strcmp(name + length - suffix, TABLE_SUFFIX) == 0;
}

enum directory_check_t { DIRECTORY_USABLE, DIRECTORY_UNREADABLE, DIRECTORY_DAMAGED };

// Whether the library may be given the directory; names the first damaged
// table file in `bad_file`. Anything but a regular file under a table's name
// counts as damaged too: the library would block reading a pipe.
directory_check_t check_directory(const char* directory, char* bad_file, size_t bad_file_size) {
    DIR* dir = opendir(directory);
    if (dir == nullptr) return DIRECTORY_UNREADABLE;
    directory_check_t result = DIRECTORY_USABLE;
    while (const dirent* entry = readdir(dir)) {
        if (!has_table_suffix(entry->d_name)) continue;
        char file[PATH_SETTING_LENGTH];
        int n = snprintf(file, sizeof(file), "%s/%s", directory, entry->d_name);
        bool sound = false;
        if (n > 0 && static_cast<size_t>(n) < sizeof(file)) {
            int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == EACCES) continue;  // the library cannot open it either
            struct stat info;
            if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                sound = table_file_sound(fd, static_cast<uint64_t>(info.st_size));
            if (fd >= 0) close(fd);
        }
        if (!sound) {
            snprintf(bad_file, bad_file_size, "%s", entry->d_name);
            result = DIRECTORY_DAMAGED;
            break;
        }
    }
    closedir(dir);
    return result;
}

// Adds one directory piece to the library's list, ending in '/' of its own,
// unless it must be left out; says so for a piece left out, naming it.
// `added` counts the directories the library was given.
bool add_directory(const char* piece, size_t length, int* added) {
    if (length + 1 >= MAX_DIRECTORY_LENGTH) {
        print_out("info string Gaviota TB directory %.*s... left out: path too long\n", 64, piece);
        return true;
    }
    char directory[MAX_DIRECTORY_LENGTH];
    memcpy(directory, piece, length);
    if (directory[length - 1] != '/') directory[length++] = '/';
    directory[length] = '\0';
    char bad_file[256];
    switch (check_directory(directory, bad_file, sizeof(bad_file))) {
        case DIRECTORY_USABLE:
            tb_paths = tbpaths_add(tb_paths, directory);
            ++*added;
            return tb_paths != nullptr;
        case DIRECTORY_UNREADABLE:
            print_out("info string Gaviota TB directory %s left out: cannot read it\n", directory);
            return true;
        case DIRECTORY_DAMAGED:
            print_out("info string Gaviota TB directory %s left out: damaged table file %s\n",
                      directory, bad_file);
            return true;
    }
    return true;
}

// Builds the library's inputs; false for a position no table can hold.
bool fill_probe(const position_t* pos, gtb_probe_t* request) {
    if (count_men(pos) > MAX_TB_MEN) return false;
    request->side_to_move = pos->side_to_move == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    request->ep_square = pos->ep_square != 0 ? square_to_index(pos->ep_square) : TB_END_SQUARE;
    uint32_t castles = 0;
    if (pos->castle_rights & WHITE_OO) castles |= tb_WOO;
    if (pos->castle_rights & BLACK_OO) castles |= tb_BOO;
    if (pos->castle_rights & WHITE_OOO) castles |= tb_WOOO;
    if (pos->castle_rights & BLACK_OOO) castles |= tb_BOOO;
    request->castle_rights = castles;
    for (color_t side = WHITE; side <= BLACK; ++side) {
        uint32_t* squares = side == WHITE ? request->white_squares : request->black_squares;
        uint8_t* types = side == WHITE ? request->white_pieces : request->black_pieces;
        if (pos->num_pieces[side] + pos->num_pawns[side] > MAX_SIDE_ENTRIES) return false;
        int n = 0;
        for (int i = 0; i < pos->num_pieces[side]; ++i, ++n) {
            square_t sq = pos->pieces[side][i];
            squares[n] = static_cast<uint32_t>(square_to_index(sq));
            types[n] = static_cast<uint8_t>(piece_type(pos->board[sq]));
        }
        for (int i = 0; i < pos->num_pawns[side]; ++i, ++n) {
            squares[n] = static_cast<uint32_t>(square_to_index(pos->pawns[side][i]));
            types[n] = tb_PAWN;
        }
        squares[n] = TB_END_SQUARE;
        types[n] = tb_NOPIECE;
    }
    return true;
}

// The library's answer as a score from the side to move's view. Any answer
// but a draw or a mate is treated as no answer.
bool result_to_score(unsigned result, unsigned plies, uint32_t side_to_move, int* score) {
    if (plies >= static_cast<unsigned>(MATE_VALUE)) return false;
    int value;
    if (result == tb_DRAW) {
        value = 0;
    } else if (result == tb_WMATE) {
        value = MATE_VALUE - static_cast<int>(plies);
    } else if (result == tb_BMATE) {
        value = static_cast<int>(plies) - MATE_VALUE;
    } else {
        return false;
    }
    *score = side_to_move == tb_WHITE_TO_MOVE ? value : -value;
    return true;
}

// The fifty-move rule ends the game after a hundred half-moves without a
// capture or a pawn move, unless the hundredth gives mate. A distance to mate
// proves a mate only when the mate comes within what the counter leaves: the
// table does not say whether its mating line resets the counter on the way,
// so the mate must fit without that. A draw stays a draw.
bool mate_within_fifty_moves(const position_t* pos, unsigned result, unsigned plies) {
    if (result == tb_DRAW) return true;
    return plies <= static_cast<unsigned>(FIFTY_MOVE_PLIES) &&
           pos->fifty_move_counter <= FIFTY_MOVE_PLIES - static_cast<int>(plies);
}

// The answer as the search may use it: a mate the fifty-move rule may forbid
// is no answer.
bool answer_to_score(const position_t* pos, unsigned result, unsigned plies, uint32_t side_to_move,
                     int* score) {
    if (!mate_within_fifty_moves(pos, result, plies)) return false;
    return result_to_score(result, plies, side_to_move, score);
}

bool run_hard_probe(const gtb_probe_t* r, unsigned* result, unsigned* plies) {
    return tb_probe_hard(r->side_to_move, r->ep_square, r->castle_rights, r->white_squares,
                         r->black_squares, r->white_pieces, r->black_pieces, result, plies) != 0;
}

// A pool worker's job: the answer is dropped, reading it warms the cache.
void gtb_probe_job(void* slot_args) {
    unsigned result, plies;
    run_hard_probe(static_cast<const gtb_probe_t*>(slot_args), &result, &plies);
}

// What the option settings ask for: the tablebases loaded, or not.
void apply_gtb_settings() {
    if (!options.use_gtb) {
        unload_gtb();
        return;
    }
    int64_t megabytes = options.gtb_cache_size;
    if (megabytes < 0) megabytes = 0;
    if (megabytes > MAX_CACHE_MEGABYTES) megabytes = MAX_CACHE_MEGABYTES;
    load_gtb(path_setting, megabytes * MEGABYTE);
}

}  // namespace

bool load_gtb(const char* paths, int64_t cache_size_bytes) {
    SKV_ASSERT(cache_size_bytes >= 0);
    unload_gtb();
    SKV_ASSERT(tb_paths == nullptr);

    uint64_t cache_bytes = cache_size_bytes > 0 ? static_cast<uint64_t>(cache_size_bytes)
                                                : static_cast<uint64_t>(GTB_DEFAULT_CACHE_BYTES);
    // A 32-bit program cannot ask for 4 GiB; the library then reports its
    // cache as off and the load fails, as for any allocation failure.
    if (cache_bytes > SIZE_MAX) cache_bytes = SIZE_MAX;

    bool listed = (tb_paths = tbpaths_init()) != nullptr;
    int added = 0;
    for (const char* piece = paths; listed && piece != nullptr && *piece != '\0';) {
        const char* end = strchr(piece, ';');
        size_t length = end != nullptr ? static_cast<size_t>(end - piece) : strlen(piece);
        if (length > 0) listed = add_directory(piece, length, &added);
        piece = end != nullptr ? end + 1 : nullptr;
    }
    // Tables loaded from nowhere would only look loaded: every probe fails.
    if (listed && added == 0) {
        print_out("info string failed to load Gaviota TBs: no usable directory\n");
        unload_gtb();
        return false;
    }
    if (listed) {
        tb_init(0, tb_CP4, tb_paths);
        tbcache_init(static_cast<size_t>(cache_bytes), 0);
        tbstats_reset();
    }
    if (!listed || !tb_is_initialized() || !tbcache_is_on()) {
        if (options.verbosity != VERBOSITY_LOW)
            print_out("info string failed to load Gaviota TBs\n");
        unload_gtb();
        return false;
    }

    int threads = options.probe_pool_size;
    if (threads < 0) threads = 0;
    if (threads > MAX_PROBE_THREADS) threads = MAX_PROBE_THREADS;
    init_thread_pool(&gtb_pool, gtb_pool_slots, gtb_pool_info, GTB_PROBE_SLOT_SIZE, threads);
    probe_pool = &gtb_pool;
    if (options.verbosity != VERBOSITY_LOW)
        print_out("info string loaded Gaviota TBs with a pool of %d threads\n",
                  gtb_pool.num_threads);
    return true;
}

void unload_gtb() {
    // The workers go first: a hard probe may still be running on one of them.
    if (probe_pool != nullptr) {
        destroy_thread_pool(probe_pool);
        probe_pool = nullptr;
    }
    if (tb_is_initialized()) {
        if (tbcache_is_on()) tbcache_done();
        tb_done();
    }
    if (tb_paths != nullptr) tb_paths = tbpaths_done(tb_paths);
}

bool gtb_loaded() { return probe_pool != nullptr; }

const char* const* gtb_paths() { return gtb_loaded() ? tb_paths : nullptr; }

bool probe_gtb_firm(const position_t* pos, int* score) {
    std::lock_guard<std::mutex> lock(firm_probe_mutex);
    if (probe_pool == nullptr) return false;
    int slot = 0;
    void* slot_args = nullptr;
    gtb_probe_t local;
    bool have_slot = get_slot(probe_pool, &slot, &slot_args);
    gtb_probe_t* request = have_slot ? static_cast<gtb_probe_t*>(slot_args) : &local;
    if (!fill_probe(pos, request)) return false;

    unsigned result, plies;
    if (tb_probe_soft(request->side_to_move, request->ep_square, request->castle_rights,
                      request->white_squares, request->black_squares, request->white_pieces,
                      request->black_pieces, &result, &plies)) {
        return answer_to_score(pos, result, plies, request->side_to_move, score);
    }
    if (have_slot) run_thread(probe_pool, gtb_probe_job, slot);
    return false;
}

bool probe_gtb_hard(const position_t* pos, int* score) {
    if (!gtb_loaded()) return false;
    gtb_probe_t request;
    if (!fill_probe(pos, &request)) return false;
    unsigned result, plies;
    if (!run_hard_probe(&request, &result, &plies)) return false;
    return answer_to_score(pos, result, plies, request.side_to_move, score);
}

void gtb_command(const position_t* pos) {
    if (!options.use_gtb || !gtb_loaded()) {
        print_out("Gaviota TBs not loaded\n");
        return;
    }
    // The table's own distance, also where the fifty-move rule may forbid the mate.
    gtb_probe_t request;
    unsigned result, plies;
    int score;
    if (!fill_probe(pos, &request) || !run_hard_probe(&request, &result, &plies) ||
        !result_to_score(result, plies, request.side_to_move, &score)) {
        print_out("Tablebase lookup failed\n");
        return;
    }
    int distance = score == 0 ? 0 : (score > 0 ? MATE_VALUE - score : -(MATE_VALUE + score));
    print_out("score: %d%s\n", distance,
              mate_within_fifty_moves(pos, result, plies) ? "" : " (beyond the fifty-move rule)");
}

void set_use_gtb(const char* value) {
    options.use_gtb = option_value_is_true(value);
    apply_gtb_settings();
}

void set_gtb_path(const char* paths) {
    if (paths == nullptr) paths = "";
    size_t length = strlen(paths);
    if (length + 1 > sizeof(path_setting)) {
        print_out("info string Gaviota tablebase path too long\n");
        return;
    }
    // Kept as given: each directory gets its own '/' when the list is read,
    // so that an empty piece ("dir;") never turns into the root directory.
    memcpy(path_setting, paths, length + 1);
    if (options.use_gtb) apply_gtb_settings();
}

void set_gtb_cache_size(int megabytes) {
    options.gtb_cache_size = megabytes;
    if (options.use_gtb) apply_gtb_settings();
}

void set_probe_pool_size(int threads) {
    options.probe_pool_size = threads;
    if (options.use_gtb) apply_gtb_settings();
}
