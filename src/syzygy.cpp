// The engine's side of the Syzygy tablebases: loading Debian's probing library
// with the dynamic loader, checking the table files before it may map them,
// the position in the library's terms, and the root ranking and search probe.
#include "syzygy.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <tbprobe.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gtb.h"
#include "move_generation.h"
#include "output.h"
#include "settings.h"

namespace {

// The entry points, looked up by name. The library's own inline wrappers in
// tbprobe.h call the _impl functions, which is what is done here too.
using init_fn = bool (*)(const char* path);
using probe_wdl_fn = unsigned (*)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens,
                                  uint64_t rooks, uint64_t bishops, uint64_t knights,
                                  uint64_t pawns, unsigned ep, bool turn);
using probe_root_fn = unsigned (*)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens,
                                   uint64_t rooks, uint64_t bishops, uint64_t knights,
                                   uint64_t pawns, unsigned rule50, unsigned ep, bool turn,
                                   unsigned* results);
using root_dtz_fn = int (*)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens,
                            uint64_t rooks, uint64_t bishops, uint64_t knights, uint64_t pawns,
                            unsigned rule50, unsigned castling, unsigned ep, bool turn,
                            bool has_repeated, bool use_rule50, TbRootMoves* results);
using root_wdl_fn = int (*)(uint64_t white, uint64_t black, uint64_t kings, uint64_t queens,
                            uint64_t rooks, uint64_t bishops, uint64_t knights, uint64_t pawns,
                            unsigned rule50, unsigned castling, unsigned ep, bool turn,
                            bool use_rule50, TbRootMoves* results);

// The library is opened once and kept: its symbols stay local (RTLD_LOCAL),
// because the Gaviota library linked into the program exports a tb_init of
// its own. For the same reason tb_free is never called: it reaches tb_init
// through the global symbol scope, which finds Gaviota's. Loading an empty
// path releases the tables instead.
void* library = nullptr;
init_fn tb_init_entry = nullptr;
probe_wdl_fn tb_probe_wdl_entry = nullptr;
probe_root_fn tb_probe_root_entry = nullptr;
root_dtz_fn tb_probe_root_dtz_entry = nullptr;
root_wdl_fn tb_probe_root_wdl_entry = nullptr;
unsigned* tb_largest = nullptr;

// Debian's build of the library takes no lock of its own (it maps a table on
// its first probe), so every call into it holds this one.
std::mutex library_mutex;

// 0 while no table is loaded. Written under library_mutex; read without it by
// every searching thread, whose probes check it again under the lock.
std::atomic<int> max_men{0};
int wdl_tables = 0;
int dtz_tables = 0;
std::string path_setting;
// The ':'-separated directories handed to the library, kept while loaded.
std::string loaded_paths;

constexpr uint8_t WDL_MAGIC[4] = {0x71, 0xe8, 0x23, 0x5d};
constexpr uint8_t DTZ_MAGIC[4] = {0xd7, 0x66, 0x0c, 0xa5};
// A table file is padded to 64 bytes and followed by a 16-byte checksum.
constexpr uint64_t SIZE_GRANULE = 64;
constexpr uint64_t SIZE_REMAINDER = 16;
// A 32-bit program has some 3 GB of address space for everything: the
// library ends the process when a mapping fails, so the tables must fit.
constexpr uint64_t ADDRESS_BUDGET_32BIT = uint64_t{1} << 30;

// A table file damaged inside passes every check made here, and the library
// then reads past the end of its mapping or, on bytes that make no sense,
// recurses until its stack runs out. Such a fault inside a call into the
// library ends that call instead of the program, and the tables are given up
// for the rest of the run: the library's state may be half updated.
thread_local sigjmp_buf* library_call = nullptr;
bool library_broken = false;
struct sigaction previous_segv, previous_bus;

// The handler of a fault from a stack that ran out needs a stack of its own:
// each thread that calls the library gets one before its first call, kept
// until the thread ends.
constexpr size_t SIGNAL_STACK_BYTES = size_t{64} << 10;

struct signal_stack_t {
    bool ready = false;
    void* memory = nullptr;  // set when the stack is this module's own

    ~signal_stack_t() {
        if (memory == nullptr) return;
        stack_t off;
        memset(&off, 0, sizeof(off));
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        free(memory);
    }
};
thread_local signal_stack_t signal_stack;

void give_thread_a_signal_stack() {
    if (signal_stack.ready) return;
    signal_stack.ready = true;
    stack_t current;
    // One set up before (by a sanitizer's runtime, say) serves as well.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    size_t bytes = SIGNAL_STACK_BYTES;
    if (static_cast<size_t>(SIGSTKSZ) > bytes) bytes = static_cast<size_t>(SIGSTKSZ);
    void* memory = malloc(bytes);
    if (memory == nullptr) return;
    stack_t stack;
    memset(&stack, 0, sizeof(stack));
    stack.ss_sp = memory;
    stack.ss_size = bytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        free(memory);
        return;
    }
    signal_stack.memory = memory;
}

void fault_handler(int signal_number, siginfo_t* info, void* context) {
    if (library_call != nullptr) siglongjmp(*library_call, 1);
    const struct sigaction* previous = signal_number == SIGBUS ? &previous_bus : &previous_segv;
    if (previous->sa_flags & SA_SIGINFO) {
        previous->sa_sigaction(signal_number, info, context);
    } else if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
        previous->sa_handler(signal_number);
    } else {
        // The default action, at once: the fault recurs on return.
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
}

void install_fault_handler() {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = fault_handler;
    // On the thread's own signal stack where it has one (SA_ONSTACK): on the
    // stack that faulted there may be no room left.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_segv);
    sigaction(SIGBUS, &action, &previous_bus);
}

// Runs one call into the library (under library_mutex); false when it faulted.
template <typename Call>
bool guarded(Call call) {
    give_thread_a_signal_stack();
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) {
        library_call = nullptr;
        library_broken = true;
        max_men = 0;
        print_out(
            "info string Syzygy tablebases given up: a table file is damaged "
            "(the library read past its end)\n");
        return false;
    }
    library_call = &jump;
    call();
    library_call = nullptr;
    return true;
}

// The library reports its releasing of mapped tables on standard error
// ("munmap: ..."), which tells the user nothing; its calls run with the
// stream pointed at /dev/null.
int silence_stderr() {
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void restore_stderr(int saved) {
    if (saved < 0) return;
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// Hands the library a new path list ("" for none), quietly.
bool init_library(const char* paths) {
    int saved = silence_stderr();
    bool ok = false;
    bool finished = guarded([&] { ok = tb_init_entry(paths); });
    restore_stderr(saved);
    return finished && ok;
}

bool open_library() {
    if (library != nullptr) return true;
    library = dlopen(SYZYGY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        print_out("info string Syzygy tablebases unavailable: cannot load %s (%s)\n",
                  SYZYGY_LIBRARY, error != nullptr ? error : "unknown error");
        return false;
    }
    tb_init_entry = reinterpret_cast<init_fn>(dlsym(library, "tb_init"));
    tb_probe_wdl_entry = reinterpret_cast<probe_wdl_fn>(dlsym(library, "tb_probe_wdl_impl"));
    tb_probe_root_entry = reinterpret_cast<probe_root_fn>(dlsym(library, "tb_probe_root_impl"));
    tb_probe_root_dtz_entry = reinterpret_cast<root_dtz_fn>(dlsym(library, "tb_probe_root_dtz"));
    tb_probe_root_wdl_entry = reinterpret_cast<root_wdl_fn>(dlsym(library, "tb_probe_root_wdl"));
    tb_largest = static_cast<unsigned*>(dlsym(library, "TB_LARGEST"));
    install_fault_handler();
    if (tb_init_entry == nullptr || tb_probe_wdl_entry == nullptr ||
        tb_probe_root_entry == nullptr || tb_probe_root_dtz_entry == nullptr ||
        tb_probe_root_wdl_entry == nullptr || tb_largest == nullptr) {
        print_out("info string Syzygy tablebases unavailable: %s lacks an entry point\n",
                  SYZYGY_LIBRARY);
        dlclose(library);
        library = nullptr;
        return false;
    }
    return true;
}

// The men of a table name such as "KRPvKR.rtbw" (K, then pieces, on each
// side of the 'v'), or 0 when the name is no table of the kind the library
// opens. `kind` becomes 'w' or 'z'.
int table_men(const char* name, char* kind) {
    size_t length = strlen(name);
    if (length < 8 || strcmp(name + length - 5, ".rtbw") != 0) {
        if (length < 8 || strcmp(name + length - 5, ".rtbz") != 0) return 0;
    }
    *kind = name[length - 1];
    int men = 0, sides = 0;
    for (size_t i = 0; i < length - 5; ++i) {
        char c = name[i];
        if (c == 'K') {
            if (i != 0 && name[i - 1] != 'v') return 0;
            ++sides;
        } else if (c == 'v') {
            if (sides != 1) return 0;
            continue;
        } else if (strchr("QRBNP", c) == nullptr || i == 0) {
            return 0;
        }
        ++men;
    }
    return sides == 2 && men <= SYZYGY_MAX_MEN ? men : 0;
}

enum file_check_t { FILE_SOUND, FILE_UNREADABLE, FILE_DAMAGED };

// The first byte after the magic bytes, and the first byte of each table's
// compression data.
constexpr uint8_t FILE_SPLIT = 1;  // a WDL file with a table for each side to move
constexpr uint8_t FILE_HAS_PAWNS = 2;
constexpr uint8_t TABLE_MAPPED = 2;  // DTZ: values through a map after the tables' headers
constexpr uint8_t TABLE_WIDE_MAP = 16;
constexpr uint8_t TABLE_SINGLE_VALUE = 128;
// Of a table without pawns, the placements of its first group: both kings
// (462 without the symmetric ones) or both kings and a third man (31332).
constexpr uint64_t KINGS_PLACEMENTS = 462;
constexpr uint64_t KINGS_AND_ONE_PLACEMENTS = 31332;

uint64_t binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    uint64_t result = 1;
    for (int i = 1; i <= k; ++i) result = result * static_cast<uint64_t>(n - k + i) / i;
    return result;
}

uint64_t saturated_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The placements of a table's leading pawns when the first of them stands on
// `file` (0..3): the tables order the pawn squares a2, h2, a3, h3 .. a7, h7,
// b2, g2 .., and the other leading pawns stand after the first in that order.
uint64_t leading_pawn_placements(int pawns, int file) {
    uint64_t total = 0;
    for (int rank = 0; rank < 6; ++rank) total += binomial(47 - 12 * file - 2 * rank, pawns - 1);
    return total;
}

// The positions one table encodes: its men (one code each, as its header
// lists them) fall into groups of like men, each group placed on the squares
// the ones before it leave.
uint64_t table_positions(const int* men_codes, int men, bool has_pawns, bool both_have_pawns,
                         bool unique_man, int file) {
    int group[SYZYGY_MAX_MEN] = {1};
    int groups = 1;
    int first_group = has_pawns ? 0 : unique_man ? 3 : 2;
    for (int i = 1; i < men; ++i) {
        if (--first_group > 0 || men_codes[i] == men_codes[i - 1]) {
            ++group[groups - 1];
        } else {
            group[groups++] = 1;
        }
    }
    uint64_t positions = has_pawns    ? leading_pawn_placements(group[0], file)
                         : unique_man ? KINGS_AND_ONE_PLACEMENTS
                                      : KINGS_PLACEMENTS;
    int next = 1;
    int free_squares = 64 - group[0];
    if (both_have_pawns && groups > 1) {
        positions *= binomial(48 - group[0], group[1]);
        free_squares -= group[1];
        next = 2;
    }
    for (; next < groups; ++next) {
        positions *= binomial(free_squares, group[next]);
        free_squares -= group[next];
    }
    return positions;
}

// A table file's bytes, read as far as they are needed.
struct file_bytes_t {
    int fd = -1;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    int error = 0;  // of a read that failed

    // The `count` bytes at `offset`, or nullptr past the end of the file or
    // when they cannot be read.
    const uint8_t* at(uint64_t offset, uint64_t count) {
        if (offset > size || count > size - offset) return nullptr;
        const uint64_t end = offset + count;
        if (end > bytes.size()) {
            uint64_t wanted = bytes.size() * 2 > end ? bytes.size() * 2 : end;
            if (wanted < 4096) wanted = 4096;
            if (wanted > size) wanted = size;
            size_t have = bytes.size();
            bytes.resize(static_cast<size_t>(wanted));
            while (have < bytes.size()) {
                ssize_t n =
                    pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (n < 0) error = errno;
                    bytes.resize(have);
                    return nullptr;
                }
                have += static_cast<size_t>(n);
            }
        }
        return bytes.data() + offset;
    }
};

enum header_check_t { HEADER_SOUND, HEADER_CUT, HEADER_DAMAGED };

// The size the table file `name` ("KRvKP.rtbw") must have by its own header,
// in `implied`: the header describes each table of the file (one for each
// file of the leading pawn, for each side to move where a WDL file holds
// both), and from it follow the sizes of the tables' indexes, block lengths
// and data, which come after it in that order, the data of each table
// aligned to 64 bytes; a checksum of 16 bytes ends the file.
header_check_t header_implied_size(file_bytes_t* file, const char* name, char kind,
                                   uint64_t* implied) {
    // The men of each side, and whether one of them (not a king) is the only
    // one of its kind on its side.
    const char* sides_of[3] = {name, strchr(name, 'v'), strchr(name, '.')};
    int men = static_cast<int>(sides_of[2] - sides_of[0]) - 1;
    int pawns[2] = {0, 0};
    bool unique_man = false;
    for (int side = 0; side < 2; ++side) {
        const char* from = side == 0 ? sides_of[0] : sides_of[1] + 1;
        for (const char* kind_of_man = "QRBNP"; *kind_of_man != '\0'; ++kind_of_man) {
            int count = 0;
            for (const char* c = from; c < sides_of[side + 1]; ++c) count += *c == *kind_of_man;
            if (count == 1) unique_man = true;
            if (*kind_of_man == 'P') pawns[side] = count;
        }
    }
    const bool has_pawns = pawns[0] + pawns[1] > 0;
    const bool both_have_pawns = pawns[0] > 0 && pawns[1] > 0;
    const uint8_t* flags = file->at(4, 1);
    if (flags == nullptr) return HEADER_CUT;
    if (((*flags & FILE_HAS_PAWNS) != 0) != has_pawns) return HEADER_DAMAGED;
    const int sides = kind == 'w' && (*flags & FILE_SPLIT) != 0 ? 2 : 1;
    const int files = has_pawns ? 4 : 1;

    // The order of the groups (one or two bytes), then the men of each side.
    uint64_t offset = 5;
    uint64_t positions[4][2];
    for (int f = 0; f < files; ++f) {
        const uint64_t length = 1 + (both_have_pawns ? 1 : 0) + static_cast<uint64_t>(men);
        const uint8_t* bytes = file->at(offset, length);
        if (bytes == nullptr) return HEADER_CUT;
        const uint8_t* codes = bytes + 1 + (both_have_pawns ? 1 : 0);
        for (int s = 0; s < sides; ++s) {
            int men_codes[SYZYGY_MAX_MEN];
            for (int i = 0; i < men; ++i) men_codes[i] = s == 0 ? codes[i] & 0xf : codes[i] >> 4;
            positions[f][s] =
                table_positions(men_codes, men, has_pawns, both_have_pawns, unique_man, f);
        }
        offset += length;
    }
    offset += offset & 1;

    // Each table's compression data: its block and index sizes, its symbols.
    uint64_t index_bytes[4][2], length_bytes[4][2], data_bytes[4][2];
    uint8_t table_flags[4];
    for (int f = 0; f < files; ++f) {
        for (int s = 0; s < sides; ++s) {
            const uint8_t* head = file->at(offset, 2);
            if (head == nullptr) return HEADER_CUT;
            if (s == 0) table_flags[f] = head[0];
            index_bytes[f][s] = length_bytes[f][s] = data_bytes[f][s] = 0;
            if (head[0] & TABLE_SINGLE_VALUE) {
                offset += 2;
                continue;
            }
            head = file->at(offset, 10);
            if (head == nullptr) return HEADER_CUT;
            const int block_bits = head[1], index_bits = head[2], padding = head[3];
            const uint64_t blocks = static_cast<uint64_t>(head[4]) | uint64_t{head[5]} << 8 |
                                    uint64_t{head[6]} << 16 | uint64_t{head[7]} << 24;
            const int longest = head[8], shortest = head[9];
            if (longest < shortest || block_bits >= 64 || index_bits >= 64) return HEADER_DAMAGED;
            offset += 10 + 2 * static_cast<uint64_t>(longest - shortest + 1);
            const uint8_t* count = file->at(offset, 2);
            if (count == nullptr) return HEADER_CUT;
            const uint64_t symbols = count[0] | uint64_t{count[1]} << 8;
            offset += 2 + 3 * symbols + (symbols & 1);
            const uint64_t span = uint64_t{1} << index_bits;
            index_bytes[f][s] = 6 * (positions[f][s] / span + (positions[f][s] % span != 0));
            length_bytes[f][s] = 2 * (blocks + static_cast<uint64_t>(padding));
            data_bytes[f][s] =
                blocks > (UINT64_MAX >> block_bits) ? UINT64_MAX : blocks << block_bits;
        }
    }
    if (kind == 'z') {
        for (int f = 0; f < files; ++f) {
            if ((table_flags[f] & TABLE_MAPPED) == 0) continue;
            if (table_flags[f] & TABLE_WIDE_MAP) offset += offset & 1;
            for (int i = 0; i < 4; ++i) {
                const bool wide = (table_flags[f] & TABLE_WIDE_MAP) != 0;
                const uint8_t* count = file->at(offset, wide ? 2 : 1);
                if (count == nullptr) return HEADER_CUT;
                offset += wide ? 2 + 2 * (count[0] | uint64_t{count[1]} << 8) : 1 + count[0];
            }
        }
        offset += offset & 1;
    }
    if (offset > file->size) return HEADER_CUT;

    uint64_t end = offset;
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) end = saturated_add(end, index_bytes[f][s]);
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) end = saturated_add(end, length_bytes[f][s]);
    for (int f = 0; f < files; ++f) {
        for (int s = 0; s < sides; ++s) {
            end = saturated_add(end, SIZE_GRANULE - 1) / SIZE_GRANULE * SIZE_GRANULE;
            end = saturated_add(end, data_bytes[f][s]);
        }
    }
    end = saturated_add(end, SIZE_GRANULE - 1) / SIZE_GRANULE * SIZE_GRANULE;
    *implied = saturated_add(end, SIZE_REMAINDER);
    return HEADER_SOUND;
}

// The checks of check_table_file on the open file.
file_check_t check_table_bytes(file_bytes_t* file, const char* name, char kind, bool regular,
                               std::string* why) {
    if (!regular) {
        *why = "not a regular file";
        return FILE_DAMAGED;
    }
    if (file->size < SIZE_GRANULE + SIZE_REMAINDER || file->size % SIZE_GRANULE != SIZE_REMAINDER) {
        *why = "wrong size";
        return FILE_DAMAGED;
    }
    const uint8_t* magic = file->at(0, sizeof(WDL_MAGIC));
    if (magic == nullptr && file->error != 0) {
        *why = strerror(file->error);
        return FILE_DAMAGED;
    }
    if (magic == nullptr ||
        memcmp(magic, kind == 'w' ? WDL_MAGIC : DTZ_MAGIC, sizeof(WDL_MAGIC)) != 0) {
        *why = "wrong header";
        return FILE_DAMAGED;
    }
    uint64_t implied = 0;
    const header_check_t header = header_implied_size(file, name, kind, &implied);
    if (header == HEADER_SOUND && implied == file->size) return FILE_SOUND;
    char text[96];
    if (file->error != 0) {
        snprintf(text, sizeof(text), "%s", strerror(file->error));
    } else if (header == HEADER_DAMAGED) {
        snprintf(text, sizeof(text), "wrong header");
    } else if (header == HEADER_CUT) {
        snprintf(text, sizeof(text), "wrong size: %llu bytes, shorter than its header",
                 static_cast<unsigned long long>(file->size));
    } else {
        snprintf(text, sizeof(text), "wrong size: %llu bytes, its header implies %llu",
                 static_cast<unsigned long long>(file->size),
                 static_cast<unsigned long long>(implied));
    }
    *why = text;
    return FILE_DAMAGED;
}

// Whether the library may map the file `name` of the directory: a regular
// file, of a table's size, starting with the magic bytes of its kind, and as
// long as its header says. `why` says what is wrong.
file_check_t check_table_file(const std::string& directory, const char* name, char kind,
                              uint64_t* size, std::string* why) {
    const std::string path = directory + "/" + name;
    file_bytes_t file;
    file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        const int error = errno;
        *why = strerror(error);
        return error == ENOENT ? FILE_DAMAGED : FILE_UNREADABLE;
    }
    struct stat info;
    const bool regular = fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular) file.size = static_cast<uint64_t>(info.st_size);
    const file_check_t result = check_table_bytes(&file, name, kind, regular, why);
    if (result == FILE_SOUND) *size = file.size;
    close(file.fd);
    return result;
}

struct scan_t {
    std::set<std::string> wdl_names, dtz_names;
    int max_men = 0;
    uint64_t bytes = 0;
};

// Checks every table file of one directory; true when the library may be
// given the directory. Tables already found in an earlier directory are not
// counted again: the library takes the first directory that has the file.
bool scan_directory(const std::string& directory, scan_t* scan) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        print_out("info string Syzygy directory %s left out: cannot read it (%s)\n",
                  directory.c_str(), strerror(errno));
        return false;
    }
    scan_t found;
    bool usable = true;
    while (const dirent* entry = readdir(dir)) {
        char kind = 0;
        int men = table_men(entry->d_name, &kind);
        if (men == 0) continue;
        uint64_t size = 0;
        std::string why;
        file_check_t check = check_table_file(directory, entry->d_name, kind, &size, &why);
        if (check == FILE_UNREADABLE) {
            // The library cannot open it either and goes without the table.
            print_out("info string Syzygy table %s/%s left out: cannot read it (%s)\n",
                      directory.c_str(), entry->d_name, why.c_str());
            continue;
        }
        if (check == FILE_DAMAGED) {
            print_out("info string Syzygy directory %s left out: damaged table file %s (%s)\n",
                      directory.c_str(), entry->d_name, why.c_str());
            usable = false;
            break;
        }
        std::string name(entry->d_name, strlen(entry->d_name) - 5);
        if ((kind == 'w' ? scan->wdl_names : scan->dtz_names).count(name) == 0) {
            (kind == 'w' ? found.wdl_names : found.dtz_names).insert(name);
            if (kind == 'w' && men > found.max_men) found.max_men = men;
            found.bytes += size;
        }
    }
    closedir(dir);
    if (!usable) return false;
    if (sizeof(void*) < 8 && scan->bytes + found.bytes > ADDRESS_BUDGET_32BIT) {
        print_out(
            "info string Syzygy directory %s left out: its tables do not fit the address "
            "space of a 32-bit program\n",
            directory.c_str());
        return false;
    }
    scan->wdl_names.insert(found.wdl_names.begin(), found.wdl_names.end());
    scan->dtz_names.insert(found.dtz_names.begin(), found.dtz_names.end());
    if (found.max_men > scan->max_men) scan->max_men = found.max_men;
    scan->bytes += found.bytes;
    return true;
}

bool is_empty_setting(const char* paths) {
    return paths == nullptr || paths[0] == '\0' || strcmp(paths, "<empty>") == 0;
}

// The position as the library's bitboards (bit i is square i, A1 = 0).
struct tb_position_t {
    uint64_t white = 0, black = 0, kings = 0, queens = 0, rooks = 0, bishops = 0, knights = 0,
             pawns = 0;
    unsigned ep = 0;
    bool turn = true;
};

// False for a position the tables cannot hold.
bool fill_position(const position_t* pos, tb_position_t* tb) {
    const int men = max_men.load(std::memory_order_relaxed);
    if (men == 0 || pos->castle_rights != 0 || count_men(pos) > men) return false;
    for (color_t side = WHITE; side <= BLACK; ++side) {
        uint64_t& own = side == WHITE ? tb->white : tb->black;
        for (int i = 0; i < pos->num_pieces[side]; ++i) {
            square_t sq = pos->pieces[side][i];
            uint64_t bit = uint64_t{1} << square_to_index(sq);
            own |= bit;
            switch (piece_type(pos->board[sq])) {
                case KING:
                    tb->kings |= bit;
                    break;
                case QUEEN:
                    tb->queens |= bit;
                    break;
                case ROOK:
                    tb->rooks |= bit;
                    break;
                case BISHOP:
                    tb->bishops |= bit;
                    break;
                case KNIGHT:
                    tb->knights |= bit;
                    break;
                default:
                    return false;
            }
        }
        for (int i = 0; i < pos->num_pawns[side]; ++i) {
            uint64_t bit = uint64_t{1} << square_to_index(pos->pawns[side][i]);
            own |= bit;
            tb->pawns |= bit;
        }
    }
    tb->ep = pos->ep_square != 0 ? static_cast<unsigned>(square_to_index(pos->ep_square)) : 0;
    tb->turn = pos->side_to_move == WHITE;
    return true;
}

// Whether a position since the last capture or pawn move occurred twice:
// the DTZ ranking then prefers progress over a line that may repeat.
bool has_repeated(const position_t* pos) {
    int limit = pos->fifty_move_counter < pos->ply ? pos->fifty_move_counter : pos->ply;
    for (int i = 0; i <= limit; ++i) {
        hashkey_t key = i == 0 ? pos->hash : pos->hash_history[pos->ply - i];
        for (int j = i + 4; j <= limit; j += 2)
            if (pos->hash_history[pos->ply - j] == key) return true;
    }
    return false;
}

// A root move against a library move: from, to and promotion.
bool same_move(move_t move, TbMove tb_move) {
    static constexpr int PROMOTION[8] = {
        0, 0, TB_PROMOTES_KNIGHT, TB_PROMOTES_BISHOP, TB_PROMOTES_ROOK, TB_PROMOTES_QUEEN, 0, 0};
    return static_cast<int>(TB_MOVE_FROM(tb_move)) == square_to_index(get_move_from(move)) &&
           static_cast<int>(TB_MOVE_TO(tb_move)) == square_to_index(get_move_to(move)) &&
           static_cast<int>(TB_MOVE_PROMOTES(tb_move)) == PROMOTION[get_move_promote(move) & 7];
}

// Room for one root ranking: too large for the stack, and the root is ranked
// by the main thread only (under the library's lock).
TbRootMoves root_ranking;

const char* wdl_name(int wdl) {
    static constexpr const char* NAMES[5] = {"Loss", "BlessedLoss", "Draw", "CursedWin", "Win"};
    return wdl >= 0 && wdl <= 4 ? NAMES[wdl] : "?";
}

}  // namespace

bool load_syzygy(const char* paths) {
    unload_syzygy();
    if (is_empty_setting(paths)) return false;
    if (library_broken) {
        print_out(
            "info string Syzygy tablebases not loaded: given up after a damaged table "
            "file; restart the engine\n");
        return false;
    }
    if (!open_library()) return false;

    scan_t scan;
    std::string usable;
    for (const char* piece = paths; piece != nullptr && *piece != '\0';) {
        const char* end = strchr(piece, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - piece) : strlen(piece);
        std::string directory(piece, length);
        while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
        if (!directory.empty() && scan_directory(directory, &scan)) {
            if (!usable.empty()) usable += ':';
            usable += directory;
        }
        piece = end != nullptr ? end + 1 : nullptr;
    }
    if (scan.wdl_names.empty()) {
        print_out("info string Syzygy tablebases not loaded: no usable table found in %s\n", paths);
        return false;
    }
    std::lock_guard<std::mutex> lock(library_mutex);
    loaded_paths = usable;
    if (!init_library(loaded_paths.c_str()) || *tb_largest == 0) {
        init_library("");
        print_out("info string Syzygy tablebases not loaded: the library found no table in %s\n",
                  loaded_paths.c_str());
        return false;
    }
    max_men =
        static_cast<int>(*tb_largest) < scan.max_men ? static_cast<int>(*tb_largest) : scan.max_men;
    wdl_tables = static_cast<int>(scan.wdl_names.size());
    dtz_tables = static_cast<int>(scan.dtz_names.size());
    print_out("info string Syzygy tablebases: %d WDL and %d DTZ tables found, up to %d men\n",
              wdl_tables, dtz_tables, max_men.load());
    return true;
}

void unload_syzygy() {
    std::lock_guard<std::mutex> lock(library_mutex);
    if (library != nullptr && max_men > 0 && !library_broken) init_library("");
    max_men = 0;
    wdl_tables = dtz_tables = 0;
    loaded_paths.clear();
}

int syzygy_max_men() { return max_men.load(std::memory_order_relaxed); }
int syzygy_wdl_tables() { return wdl_tables; }
int syzygy_dtz_tables() { return dtz_tables; }

bool probe_syzygy_wdl(const position_t* pos, int* wdl) {
    tb_position_t tb;
    if (!fill_position(pos, &tb)) return false;
    unsigned result;
    {
        std::lock_guard<std::mutex> lock(library_mutex);
        if (max_men == 0) return false;
        if (!guarded([&] {
                result = tb_probe_wdl_entry(tb.white, tb.black, tb.kings, tb.queens, tb.rooks,
                                            tb.bishops, tb.knights, tb.pawns, tb.ep, tb.turn);
            }))
            return false;
    }
    if (result == TB_RESULT_FAILED || result > TB_WIN) return false;
    *wdl = static_cast<int>(result);
    return true;
}

bool probe_syzygy_dtz(const position_t* pos, int* wdl, int* dtz) {
    tb_position_t tb;
    if (!fill_position(pos, &tb)) return false;
    unsigned result;
    {
        std::lock_guard<std::mutex> lock(library_mutex);
        if (max_men == 0) return false;
        unsigned rule50 =
            pos->fifty_move_counter > 0 ? static_cast<unsigned>(pos->fifty_move_counter) : 0;
        if (!guarded([&] {
                result = tb_probe_root_entry(tb.white, tb.black, tb.kings, tb.queens, tb.rooks,
                                             tb.bishops, tb.knights, tb.pawns, rule50, tb.ep,
                                             tb.turn, nullptr);
            }))
            return false;
    }
    if (result == TB_RESULT_FAILED) return false;
    if (result == TB_RESULT_CHECKMATE || result == TB_RESULT_STALEMATE) {
        // The root probe marks a mated side to move with a win; the WDL table
        // knows better.
        *dtz = 0;
        return probe_syzygy_wdl(pos, wdl);
    }
    *wdl = static_cast<int>(TB_GET_WDL(result));
    int distance = static_cast<int>(TB_GET_DTZ(result));
    *dtz = *wdl > SYZYGY_DRAW ? distance : (*wdl < SYZYGY_DRAW ? -distance : 0);
    return true;
}

bool probe_syzygy_search(const position_t* pos, int ply, float depth, int* score) {
    if (max_men.load(std::memory_order_relaxed) == 0 || pos->fifty_move_counter != 0 ||
        pos->castle_rights != 0)
        return false;
    if (depth < static_cast<float>(options.syzygy_probe_depth)) return false;
    if (count_men(pos) > options.syzygy_probe_limit) return false;
    int wdl;
    if (!probe_syzygy_wdl(pos, &wdl)) return false;
    bool rule50 = options.syzygy_50_move_rule;
    if (wdl == SYZYGY_WIN || (wdl == SYZYGY_CURSED_WIN && !rule50)) {
        *score = syzygy_win_in(ply);
    } else if (wdl == SYZYGY_LOSS || (wdl == SYZYGY_BLESSED_LOSS && !rule50)) {
        *score = syzygy_loss_in(ply);
    } else {
        *score = 0;
        return true;
    }
    // Gaviota's distance to mate, counted from the root like every mate
    // score, is the finer answer where it agrees with the tables; a mate
    // longer than the fifty-move rule allows is no answer of the probe.
    int mate;
    if (options.use_gtb && count_men(pos) <= 5 && probe_gtb_firm(pos, &mate) &&
        is_mate_score(mate) && (mate > 0) == (*score > 0))
        *score = mate > 0 ? mate - ply : mate + ply;
    return true;
}

int rank_syzygy_root_moves(search_data_t* search_data) {
    position_t* pos = &search_data->root_pos;
    root_move_t* moves = search_data->root_moves;
    if (moves[0].move == NO_MOVE) return 0;
    tb_position_t tb;
    if (!fill_position(pos, &tb)) return 0;
    unsigned rule50 =
        pos->fifty_move_counter > 0 ? static_cast<unsigned>(pos->fifty_move_counter) : 0;
    bool use_rule50 = options.syzygy_50_move_rule;
    std::lock_guard<std::mutex> lock(library_mutex);
    if (max_men == 0) return 0;
    root_ranking.size = 0;
    bool repeated = has_repeated(pos);
    int ok = 0;
    if (!guarded([&] {
            ok = tb_probe_root_dtz_entry(tb.white, tb.black, tb.kings, tb.queens, tb.rooks,
                                         tb.bishops, tb.knights, tb.pawns, rule50, 0, tb.ep,
                                         tb.turn, repeated, use_rule50, &root_ranking);
        }))
        return 0;
    if (!ok) {
        root_ranking.size = 0;
        if (!guarded([&] {
                ok = tb_probe_root_wdl_entry(tb.white, tb.black, tb.kings, tb.queens, tb.rooks,
                                             tb.bishops, tb.knights, tb.pawns, rule50, 0, tb.ep,
                                             tb.turn, use_rule50, &root_ranking);
            }))
            return 0;
    }
    if (!ok || root_ranking.size == 0 || root_ranking.size > TB_MAX_MOVES) return 0;

    // Every root move must have its rank, or the ranking says nothing.
    int32_t rank[MAX_MOVES];
    int count = 0;
    int32_t best = INT32_MIN;
    for (; moves[count].move != NO_MOVE; ++count) {
        bool found = false;
        for (unsigned i = 0; i < root_ranking.size && !found; ++i) {
            if (same_move(moves[count].move, root_ranking.moves[i].move)) {
                rank[count] = root_ranking.moves[i].tbRank;
                found = true;
            }
        }
        if (!found) return 0;
        if (rank[count] > best) best = rank[count];
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (rank[i] == best) moves[kept++] = moves[i];
    // The dropped moves' old slots are cleared, not just cut off by the end
    // mark: no reader that remembers the old count may find them.
    for (int i = kept; i < count; ++i) moves[i] = root_move_t{};
    return count;
}

void syzygy_command(const position_t* pos) {
    if (max_men.load() == 0) {
        print_out("Syzygy tablebases not loaded\n");
        return;
    }
    int wdl, dtz;
    if (!probe_syzygy_dtz(pos, &wdl, &dtz)) {
        print_out("Position not in the Syzygy tablebases\n");
        return;
    }
    print_out("syzygy wdl %s dtz %d\n", wdl_name(wdl), dtz);
}

void set_syzygy_path(const char* paths) {
    path_setting = paths != nullptr ? paths : "";
    load_syzygy(path_setting.c_str());
}
