// Benchmark: a fixed set of positions searched to a fixed depth by an engine driven over UCI,
// with nodes, time and nodes per second per position and in total.
//
// The engine runs as one process ("Max CPUs" 1) with a fixed hash size, and every position
// starts from "ucinewgame", which clears the hash and every learned table: the node counts are
// then the same from run to run, so two builds (or the stand-in version kept for comparison)
// can be compared at equal depth. Time and nodes per second are measured here, from "go" to
// "bestmove"; the node count is the engine's own last reported count.
//
// With --processes N the engine searches in N processes (the main process and N - 1 children at
// normal priority): node counts then vary from run to run, and the time column is the time to
// reach the depth, to be compared with a one-process run.
//
// search_bench [--depth N] [--hash MB] [--processes N] [--engine "COMMAND"] [--quiet]
//   --depth   search depth in plies ("go depth N"), default 6
//   --hash    hash size in MB, default 64
//   --processes  processes that search, default 1
//   --engine  command that starts the engine (run by /bin/sh, so it may carry an emulator
//             prefix); default: the engine program of this build beside the tools folder
//   --quiet   only the total line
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

struct Engine {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
    std::string pending;
};

bool start_engine(Engine& e, const std::string& command, int processes) {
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
        // The engine's test hook: as many processors as processes asked for, on any machine.
        if (processes > 1) setenv("ZELVO_TEST_PROCESSORS", std::to_string(processes).c_str(), 1);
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
    double seconds = 0;
    std::string best_move, score;
};

bool search_position(Engine& e, const BenchPosition& p, int depth, Result& r) {
    send(e, "ucinewgame");
    send(e, std::string("position fen ") + p.fen);
    send(e, "isready");
    if (!read_until(e, "readyok")) return false;
    const auto start = std::chrono::steady_clock::now();
    send(e, "go depth " + std::to_string(depth));
    SearchLines seen;
    if (!read_until(e, "bestmove", &seen)) return false;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    std::fprintf(stderr, "usage: search_bench [--depth N] [--hash MB] [--processes N] [--engine \"COMMAND\"] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int depth = 6;
    int hash_mb = 64;
    int processes = 1;
    bool quiet = false;
    std::string engine_command = default_engine(argv[0]);
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--quiet") quiet = true;
        else if (i + 1 >= argc) return usage();
        else if (a == "--depth") depth = std::atoi(argv[++i]);
        else if (a == "--hash") hash_mb = std::atoi(argv[++i]);
        else if (a == "--processes") processes = std::atoi(argv[++i]);
        else if (a == "--engine") engine_command = argv[++i];
        else return usage();
    }
    if (depth < 1 || hash_mb < 1 || processes < 1) return usage();

    Engine e;
    if (!start_engine(e, engine_command, processes)) {
        std::fprintf(stderr, "cannot start %s\n", engine_command.c_str());
        return 1;
    }
    send(e, "uci");
    if (!read_until(e, "uciok")) {
        std::fprintf(stderr, "no uciok from %s\n", engine_command.c_str());
        return 1;
    }
    send(e, "setoption name Max CPUs value " + std::to_string(processes));
    if (processes > 1) send(e, "setoption name Child Process Priority value Normal");
    send(e, "setoption name Hash value " + std::to_string(hash_mb));

    if (!quiet) {
        if (processes == 1)
            std::printf("search_bench: %s, depth %d, hash %d MB, one process\n", engine_command.c_str(), depth, hash_mb);
        else
            std::printf("search_bench: %s, depth %d, hash %d MB, %d processes (nodes: the main process's report)\n",
                        engine_command.c_str(), depth, hash_mb, processes);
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
