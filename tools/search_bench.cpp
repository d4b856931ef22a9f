// Benchmark: a fixed set of positions searched to a fixed depth by an engine driven over UCI,
// with nodes, time and nodes per second per position and in total.
//
// The engine runs as one process ("Max CPUs" 1) with a fixed hash size, and every position
// starts from "ucinewgame", which clears the hash and every learned table: the node counts are
// then the same from run to run, so two builds (or the stand-in version kept for comparison)
// can be compared at equal depth. Time and nodes per second are measured here, from "go" to
// "bestmove"; the node count is the engine's own last reported count. The time is the processor
// time the engine process spent in that span (from /proc/PID/schedstat), so that a machine busy
// with other work does not count against the engine; where it cannot be read, the wall time.
//
// With --processes N the engine searches in N processes (the main process and N - 1 children at
// normal priority): node counts then vary from run to run (they are the main process's report),
// and the time is the wall time to reach the depth (also with --processes 1, the run to compare with).
//
// search_bench [--depth N] [--hash MB] [--engine "COMMAND"] [--quiet] [--processes N] [--xlog DIR]
//              [--against "COMMAND" | --baseline FILE] [--repeat N]
//   --depth    search depth in plies ("go depth N"), default 6
//   --hash     hash size in MB, default 64
//   --engine   command that starts the engine (run by /bin/sh, so it may carry an emulator
//              prefix); default: the engine program of this build beside the tools folder
//   --quiet    only the total line
//   --processes  processes that search, default 1
//   --xlog     the engine runs in the folder DIR (give the engine command with an absolute path)
//              with its HTML log on, which it writes there: the log must leave the node counts as
//              they are without it
//   --against  a second engine (say, the build before a change) searched in the same run: each
//              position by both, one after the other, the order turned round from one repeat to
//              the next, so that a busy machine slows both alike
//   --baseline a table this program printed before (for the build before a change, same depth
//              and hash), read for its node counts and times in place of a second engine
//   --repeat   searches of each position per engine when comparing, default 3; each position's
//              time is the median of its repeats
// When comparing, each row gives both node counts (they must agree when a change only made the
// search faster), both speeds and the ratio of the engine's speed to the other's.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
};

// The start position, the two positions of the engine's own "tt" command, then middlegames and
// endgames from real games (the shared position set).
constexpr BenchPosition POSITIONS[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"tt-1", "4r3/1b2rp1k/1p1q1bpp/pP1p3P/P1pP4/4PB2/2Q2PP1/2R1RNK1 w - - 0 1"},
    {"tt-2", "2k5/pb1r1pr1/8/1qNp4/1ppB4/6P1/1P3PBP/R4RK1 b - - 0 1"},
    {"middle-1", "r3k2r/1pq1npp1/p6p/3pP2P/1P1Qb3/5N2/P3BPP1/R3K2R w KQkq - 0 19"},
    {"middle-2", "r2nr1k1/pppbqpp1/3p1n1p/4p3/B2PP2B/2P2N2/P1P2PPP/1R1QR1K1 w - - 4 13"},
    {"middle-3", "r4rk1/p3npp1/3q3p/1p1p4/2pPn3/2P1N1PP/PP2NP2/R1Q2RK1 w - - 0 18"},
    {"end-1", "8/1p3p2/p4nk1/3p3p/1P1N3P/2P1r1P1/4R1K1/8 b - - 2 47"},
    {"end-2", "8/1bPk2p1/P2N3p/5p2/3P4/2K5/7P/8 w - - 3 41"},
    {"end-3", "4k3/1p3p2/4b1r1/p1p1Bp2/2P1pP2/7P/P3BK2/6RR b - - 3 32"},
};

// Longest wait for any one line from the engine: generous, a deep search prints "info" lines
// at least every second.
constexpr int LINE_TIMEOUT_MS = 120000;

// Processes the engine searches with (--processes); with that option the times are wall times,
// so that runs with different numbers of processes compare.
int search_processes = 1;
bool wall_time = false;
// The folder the engine runs in with its HTML log on (--xlog); empty: the log stays off.
std::string xlog_directory;

struct Engine {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
    std::string pending;
};

bool start_engine(Engine& e, const std::string& command) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    signal(SIGPIPE, SIG_IGN);
    const std::string shell_command = "exec " + command;
    e.pid = fork();
    if (e.pid < 0) return false;
    if (e.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        // The engine's test hook: as many processors as processes asked for, on any machine (one
        // process starts no children at all, rather than as many as the machine has processors).
        setenv("ZELVO_TEST_PROCESSORS", std::to_string(search_processes).c_str(), 1);
        if (!xlog_directory.empty() && chdir(xlog_directory.c_str()) != 0) _exit(127);
        execl("/bin/sh", "sh", "-c", shell_command.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    e.to = in[1];
    e.from = out[0];
    return true;
}

void send(Engine& e, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(e.to, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += (size_t)n;
    }
}

// The next line from the engine; false when it ended or stayed silent too long.
bool read_line(Engine& e, std::string& line) {
    for (;;) {
        const size_t end = e.pending.find('\n');
        if (end != std::string::npos) {
            line = e.pending.substr(0, end);
            e.pending.erase(0, end + 1);
            return true;
        }
        pollfd p{e.from, POLLIN, 0};
        if (poll(&p, 1, LINE_TIMEOUT_MS) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(e.from, buffer, sizeof buffer);
        if (n <= 0) return false;
        e.pending.append(buffer, (size_t)n);
    }
}

// The last lines of a search that carried a node count and a score, and its "bestmove" line.
struct SearchLines {
    std::string nodes, score, best;
};

// Reads up to the first line that starts with `prefix`; false when it never came.
bool read_until(Engine& e, const char* prefix, SearchLines* seen = nullptr) {
    std::string line;
    while (read_line(e, line)) {
        if (line.rfind(prefix, 0) == 0) {
            if (seen) seen->best = " " + line;
            return true;
        }
        if (!seen) continue;
        if (line.find(" nodes ") != std::string::npos) seen->nodes = line;
        if (line.find(" score ") != std::string::npos) seen->score = line;
    }
    return false;
}

int stop_engine(Engine& e) {
    send(e, "quit");
    close(e.to);
    int status = 0;
    waitpid(e.pid, &status, 0);
    close(e.from);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The word after `key` in a UCI line, empty when absent.
std::string field(const std::string& line, const char* key) {
    const std::string k = std::string(" ") + key + " ";
    const size_t at = line.find(k);
    if (at == std::string::npos) return "";
    const size_t begin = at + k.size();
    const size_t end = line.find(' ', begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

struct Result {
    uint64_t nodes = 0;
    double seconds = 0;       // processor time of the engine (wall time where unreadable)
    double wall_seconds = 0;
    std::string best_move, score;
};

// Processor time the process has run so far, in seconds; negative when it cannot be read.
double processor_seconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return -1;
    unsigned long long ns = 0;
    const bool read = std::fscanf(in, "%llu", &ns) == 1;
    std::fclose(in);
    return read ? ns / 1e9 : -1;
}

bool search_position(Engine& e, const BenchPosition& p, int depth, Result& r) {
    send(e, "ucinewgame");
    send(e, std::string("position fen ") + p.fen);
    send(e, "isready");
    if (!read_until(e, "readyok")) return false;
    const auto start = std::chrono::steady_clock::now();
    const double start_cpu = processor_seconds(e.pid);
    send(e, "go depth " + std::to_string(depth));
    SearchLines seen;
    if (!read_until(e, "bestmove", &seen)) return false;
    const double end_cpu = processor_seconds(e.pid);
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The children's work counts too: with several processes, time to depth is wall time.
    const bool processor_time = !wall_time && start_cpu >= 0 && end_cpu >= 0;
    r.seconds = processor_time ? end_cpu - start_cpu : r.wall_seconds;
    r.nodes = std::strtoull(field(seen.nodes, "nodes").c_str(), nullptr, 10);
    r.best_move = field(seen.best, "bestmove");
    const std::string kind = field(seen.score, "score");
    r.score = kind.empty() ? "-" : kind + " " + field(seen.score, kind.c_str());
    return true;
}

double rate(uint64_t nodes, double seconds) { return seconds > 0 ? nodes / seconds : 0; }

std::string default_engine(const char* argv0) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, (size_t)n) : std::string(argv0);
    path = path.substr(0, path.rfind('/') + 1);
#if defined(__i386__)
    return path + "../engine32";
#else
    return path + "../engine64";
#endif
}

int usage() {
    std::fprintf(stderr,
                 "usage: search_bench [--depth N] [--hash MB] [--engine \"COMMAND\"] [--quiet] [--processes N] [--xlog DIR]\n"
                 "                    [--against \"COMMAND\" | --baseline FILE] [--repeat N]\n");
    return 2;
}

bool open_engine(Engine& e, const std::string& command, int hash_mb) {
    if (!start_engine(e, command)) {
        std::fprintf(stderr, "cannot start %s\n", command.c_str());
        return false;
    }
    send(e, "uci");
    if (!read_until(e, "uciok")) {
        std::fprintf(stderr, "no uciok from %s\n", command.c_str());
        return false;
    }
    send(e, "setoption name Max CPUs value " + std::to_string(search_processes));
    if (search_processes > 1) send(e, "setoption name Child Process Priority value Normal");
    send(e, "setoption name Hash value " + std::to_string(hash_mb));
    if (!xlog_directory.empty()) send(e, "setoption name xLog value true");
    return true;
}

constexpr size_t POSITION_COUNT = sizeof POSITIONS / sizeof POSITIONS[0];

// One engine's figures per position in a comparison: node count and the times of every repeat.
struct Figures {
    uint64_t nodes[POSITION_COUNT] = {};
    std::vector<double> seconds[POSITION_COUNT];
    std::vector<double> wall_seconds[POSITION_COUNT];
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reads the rows of a table this program printed: name, nodes and milliseconds per position.
bool read_baseline(const char* path, Figures& f) {
    FILE* in = std::fopen(path, "r");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    size_t found = 0;
    char line[512], name[64];
    unsigned long long nodes;
    double ms;
    while (std::fgets(line, sizeof line, in)) {
        if (std::sscanf(line, "%63s %llu %lf", name, &nodes, &ms) != 3) continue;
        for (size_t i = 0; i < POSITION_COUNT; i++) {
            if (std::strcmp(name, POSITIONS[i].name) != 0) continue;
            f.nodes[i] = nodes;
            f.seconds[i] = {ms / 1000};
            f.wall_seconds[i] = {ms / 1000};
            found++;
        }
    }
    std::fclose(in);
    if (found != POSITION_COUNT) std::fprintf(stderr, "%s: not every position has a row\n", path);
    return found == POSITION_COUNT;
}

// Searches position `i` once with one engine and adds its figures.
bool measure(Engine& e, size_t i, int depth, Figures& f) {
    Result r;
    if (!search_position(e, POSITIONS[i], depth, r)) {
        std::fprintf(stderr, "%s: no best move from the engine\n", POSITIONS[i].name);
        return false;
    }
    if (!f.seconds[i].empty() && r.nodes != f.nodes[i])
        std::fprintf(stderr, "%s: node count changed between repeats (%llu, %llu)\n", POSITIONS[i].name,
                     (unsigned long long)f.nodes[i], (unsigned long long)r.nodes);
    f.nodes[i] = r.nodes;
    f.seconds[i].push_back(r.seconds);
    f.wall_seconds[i].push_back(r.wall_seconds);
    return true;
}

void print_comparison(const Figures& mine, const Figures& other, const char* other_name) {
    std::printf("%-10s %12s %12s %10s %10s %7s\n", "position", "nodes", other_name, "nodes/s", "other n/s", "ratio");
    uint64_t nodes = 0, other_nodes = 0;
    double seconds = 0, other_seconds = 0, wall = 0, other_wall = 0;
    bool same_tree = true;
    for (size_t i = 0; i < POSITION_COUNT; i++) {
        const double t = median(mine.seconds[i]), other_t = median(other.seconds[i]);
        const double speed = rate(mine.nodes[i], t), other_speed = rate(other.nodes[i], other_t);
        std::printf("%-10s %12llu %12llu %10.0f %10.0f %7.3f%s\n", POSITIONS[i].name,
                    (unsigned long long)mine.nodes[i], (unsigned long long)other.nodes[i], speed, other_speed,
                    other_speed > 0 ? speed / other_speed : 0, mine.nodes[i] == other.nodes[i] ? "" : "  (trees differ)");
        same_tree = same_tree && mine.nodes[i] == other.nodes[i];
        nodes += mine.nodes[i];
        other_nodes += other.nodes[i];
        seconds += t;
        other_seconds += other_t;
        wall += median(mine.wall_seconds[i]);
        other_wall += median(other.wall_seconds[i]);
    }
    const double speed = rate(nodes, seconds), other_speed = rate(other_nodes, other_seconds);
    std::printf("%-10s %12llu %12llu %10.0f %10.0f %7.3f\n", "total", (unsigned long long)nodes,
                (unsigned long long)other_nodes, speed, other_speed, other_speed > 0 ? speed / other_speed : 0);
    std::printf("wall-clock ratio %.3f (the machine's other work included)\n", wall > 0 ? other_wall / wall * nodes / other_nodes : 0);
    std::printf("%s\n", same_tree ? "node counts agree: the same tree" : "NODE COUNTS DIFFER: not the same tree");
}

// Compares the engine with a second one (or a stored table); returns the exit status.
int compare(const std::string& engine_command, const std::string& against, const char* baseline, int depth,
            int hash_mb, int repeat) {
    Figures mine, other;
    if (baseline && !read_baseline(baseline, other)) return 1;
    Engine a, b;
    if (!open_engine(a, engine_command, hash_mb)) return 1;
    if (!baseline && !open_engine(b, against, hash_mb)) return 1;
    std::printf("search_bench: %s against %s, depth %d, hash %d MB, %d process%s, %d repeats\n",
                engine_command.c_str(), baseline ? baseline : against.c_str(), depth, hash_mb, search_processes,
                search_processes == 1 ? "" : "es", repeat);
    for (int round = 0; round < repeat; round++) {
        for (size_t i = 0; i < POSITION_COUNT; i++) {
            const bool other_first = !baseline && round % 2 == 1;
            if (other_first && !measure(b, i, depth, other)) return 1;
            if (!measure(a, i, depth, mine)) return 1;
            if (!baseline && !other_first && !measure(b, i, depth, other)) return 1;
        }
    }
    print_comparison(mine, other, baseline ? "baseline" : "other");
    int status = stop_engine(a) == 0 ? 0 : 1;
    if (!baseline && stop_engine(b) != 0) status = 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = 6;
    int hash_mb = 64;
    int repeat = 3;
    bool quiet = false;
    std::string engine_command = default_engine(argv[0]);
    std::string against;
    const char* baseline = nullptr;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--quiet") quiet = true;
        else if (i + 1 >= argc) return usage();
        else if (a == "--depth") depth = std::atoi(argv[++i]);
        else if (a == "--hash") hash_mb = std::atoi(argv[++i]);
        else if (a == "--processes") {
            search_processes = std::atoi(argv[++i]);
            wall_time = true;
        }
        else if (a == "--engine") engine_command = argv[++i];
        else if (a == "--against") against = argv[++i];
        else if (a == "--baseline") baseline = argv[++i];
        else if (a == "--repeat") repeat = std::atoi(argv[++i]);
        else if (a == "--xlog") xlog_directory = argv[++i];
        else return usage();
    }
    if (depth < 1 || hash_mb < 1 || search_processes < 1 || repeat < 1 || (baseline && !against.empty())) return usage();
    if (baseline || !against.empty()) return compare(engine_command, against, baseline, depth, hash_mb, repeat);

    Engine e;
    if (!open_engine(e, engine_command, hash_mb)) return 1;

    if (!quiet) {
        if (!wall_time)
            std::printf("search_bench: %s, depth %d, hash %d MB, one process\n", engine_command.c_str(), depth, hash_mb);
        else
            std::printf("search_bench: %s, depth %d, hash %d MB, %d process%s, wall time\n", engine_command.c_str(),
                        depth, hash_mb, search_processes, search_processes == 1 ? "" : "es");
        std::printf("%-10s %12s %9s %10s  %-6s %s\n", "position", "nodes", "ms", "nodes/s", "best", "score");
    }
    uint64_t total_nodes = 0;
    double total_seconds = 0;
    for (const BenchPosition& p : POSITIONS) {
        Result r;
        if (!search_position(e, p, depth, r)) {
            std::fprintf(stderr, "%s: no best move from the engine\n", p.name);
            return 1;
        }
        total_nodes += r.nodes;
        total_seconds += r.seconds;
        if (!quiet)
            std::printf("%-10s %12llu %9.0f %10.0f  %-6s %s\n", p.name, (unsigned long long)r.nodes,
                        r.seconds * 1000, rate(r.nodes, r.seconds), r.best_move.c_str(), r.score.c_str());
        std::fflush(stdout);
    }
    std::printf("%-10s %12llu %9.0f %10.0f\n", "total", (unsigned long long)total_nodes, total_seconds * 1000,
                rate(total_nodes, total_seconds));
    return stop_engine(e) == 0 ? 0 : 1;
}
