// The measuring half of bench/run. Prints "name value" lines for the script to put in its
// table. Every figure is printed three times: NAME (the median of its runs), NAME_min and
// NAME_max (the spread).
//
//   qelt_bench_driver times [--cpus LIST] RUNS [--status N] PROGRAM ARGS... --vs PROGRAM ARGS...
//       Runs the two commands by turns (one warm-up each first), their output thrown away;
//       each must end with status 0, the first with N when --status says so.
//       One run launches each command as often as makes the quicker take about 25 ms in
//       all (at most 100 times; "launches" says how often) and takes their means. Prints
//       the wall-clock and CPU (user + system) milliseconds of each, the ratios first /
//       second and the differences first - second of the wall-clock times, taken run by
//       run.
//
//   qelt_bench_driver pty SCENARIO [--runs N] [--dir FOLDER] [--cpus LIST] -- PROGRAM ARGS...
//       Starts the program in a pseudo-terminal of 80x25 (in FOLDER), waits until it has
//       drawn its first screen, and then:
//         pgdn    500 PgDn keys, one at a time, each after the screen answered the last:
//                 CPU milliseconds and bytes written per key;
//         idle    nothing for 10 seconds: the CPU used, as a percentage of the time, and
//                 how often the program was woken (context switches);
//         open    F3 (the file picker), Esc, C (the multi-compare), Esc: milliseconds from
//                 the key to the last byte of the screen it opens;
//         picker  nothing more: milliseconds from starting the program to the last byte
//                 of its first screen (started without a name, that is the file picker);
//         browse  a session through the three views, a jump and the viewers: the peak
//                 resident memory (VmHWM) in KiB, and at its end the resident memory and
//                 the proportional set size (the shared libraries' pages divided among
//                 the processes that map them) in KiB.
//       Alt-X ends the program. A program that ends before it draws anything (one that
//       cannot use a terminal) gives "unavailable" and exit status 3.
//
//   --cpus LIST (for example 0,1 or 0-3) holds the programs measured to those CPUs, as
//   taskset -c does, without a taskset process of its own in the times measured.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// NAME median, NAME_min and NAME_max of the runs.
void printFigure(const std::string& name, const std::vector<double>& values) {
    if (values.empty()) return;
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::printf("%s %.4f\n%s_min %.4f\n%s_max %.4f\n", name.c_str(), median(values), name.c_str(), *lo,
                name.c_str(), *hi);
}

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "qelt_bench_driver: %s\n", message.c_str());
    std::exit(1);
}

// The CPUs of --cpus ("0,1", "0-3", "0,2-3"); empty: no limit.
cpu_set_t cpusOf(const std::string& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::istringstream in(list);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::size_t dash = part.find('-');
        int first = std::atoi(part.c_str());
        int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        if (part.empty() || first < 0 || last < first || last >= CPU_SETSIZE) die("bad CPU list " + list);
        for (int c = first; c <= last; ++c) CPU_SET(c, &set);
    }
    return set;
}

std::string cpuList;  // --cpus, for every program started

// In the child, before exec: the CPUs of --cpus.
void holdToCpus() {
    if (cpuList.empty()) return;
    cpu_set_t set = cpusOf(cpuList);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(125);
}

std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// ---- times

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

// The exit status a command is taken to have run through with: 0, or what `times` was told
// for the first command (`--status N`, for a command whose success ends otherwise).
Timing runOnce(std::vector<std::string> args, int expectedStatus = 0) {
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) die("fork failed");
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        holdToCpus();
        std::vector<char*> argv = argvOf(args);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) < 0) die("wait failed");
    auto t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus)
        die(args[0] + " failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
            ")");
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {msSince(t0, t1), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// How many launches make one run of a command pair: enough that the quicker of the two
// takes about BATCH_MS a run, so that the few milliseconds of a short command are not lost in
// the scheduler's noise (waking an idle CPU alone can take longer than --version).
constexpr double BATCH_MS = 25;
constexpr int MAX_LAUNCHES = 100;

int launchesFor(double quickerMs) {
    if (quickerMs <= 0) return MAX_LAUNCHES;
    return std::clamp(static_cast<int>(BATCH_MS / quickerMs + 0.999), 1, MAX_LAUNCHES);
}

int times(int runs, std::vector<std::string> a, const std::vector<std::string>& b) {
    int statusA = 0;
    if (a.size() > 2 && a[0] == "--status") {
        statusA = std::atoi(a[1].c_str());
        a.erase(a.begin(), a.begin() + 2);
    }
    const Timing warmA = runOnce(a, statusA), warmB = runOnce(b);
    const int launches = launchesFor(std::min(warmA.wallMs, warmB.wallMs));
    std::map<std::string, std::vector<double>> all;
    for (int i = 0; i < runs; ++i) {
        // One run: the launches of both by turns, each command's mean taken.
        Timing x, y;
        for (int n = 0; n < launches; ++n) {
            const Timing tx = runOnce(a, statusA), ty = runOnce(b);
            x.wallMs += tx.wallMs / launches;
            x.cpuMs += tx.cpuMs / launches;
            y.wallMs += ty.wallMs / launches;
            y.cpuMs += ty.cpuMs / launches;
        }
        all["a_wall_ms"].push_back(x.wallMs);
        all["a_cpu_ms"].push_back(x.cpuMs);
        all["b_wall_ms"].push_back(y.wallMs);
        all["b_cpu_ms"].push_back(y.cpuMs);
        all["ratio_wall"].push_back(x.wallMs / y.wallMs);
        all["ratio_cpu"].push_back(y.cpuMs > 0 ? x.cpuMs / y.cpuMs : 0);
        all["diff_wall_ms"].push_back(x.wallMs - y.wallMs);
    }
    for (auto& [name, values] : all) printFigure(name, values);
    std::printf("launches %d\n", launches);
    return 0;
}

// ---- pty

const std::string PGDN = "\x1b[6~", F3 = "\x1bOR", ESC = "\x1b", ENTER = "\r", ALT_X = "\x1bx";

// CPU time of every thread of the process, in milliseconds: the scheduler's own count in
// nanoseconds where the kernel keeps it, else the tick counts of /proc/PID/stat.
double cpuMsOf(pid_t pid) {
    std::string base = "/proc/" + std::to_string(pid);
    double total = 0;
    bool found = false;
    if (DIR* tasks = ::opendir((base + "/task").c_str())) {
        while (dirent* e = ::readdir(tasks)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(base + "/task/" + e->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns) {
                total += ns / 1e6;
                found = true;
            }
        }
        ::closedir(tasks);
    }
    if (found) return total;
    std::ifstream in(base + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stod(f);
        if (i == 15) {
            stime = std::stod(f);
            break;
        }
    }
    return (utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A "Name:   123 kB" field of a file in /proc/PID (status, smaps_rollup), or -1.
long procKb(pid_t pid, const std::string& file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}
long statusKb(pid_t pid, const std::string& field) { return procKb(pid, "status", field); }

// The program ended before or while it was measured.
struct Unavailable {};

class Session {
public:
    Session(std::vector<std::string> args, const std::string& folder) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        started_ = Clock::now();
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) die("forkpty failed");
        if (pid_ == 0) {
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::unsetenv("TMUX");
            holdToCpus();
            std::vector<char*> argv = argvOf(args);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Session() {
        if (!exited_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(master_);
    }

    pid_t pid() const { return pid_; }
    bool exited() const { return exited_; }
    std::size_t bytesRead() const { return bytes_; }

    void send(const std::string& keys) {
        if (exited_) throw Unavailable{};
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            die("write failed");
    }

    // Reads what arrives within `ms`, one read's worth; false when nothing came. lastByte_
    // is the time the last byte arrived.
    bool readSome(int ms) {
        if (exited_) return false;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buffer[65536];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // The terminal's other side is closed: the program has ended, or is ending.
            for (int i = 0; i < 100 && !exited_; ++i) {
                reap();
                if (!exited_) ::usleep(10000);
            }
            return false;
        }
        lastByte_ = Clock::now();
        bytes_ += static_cast<std::size_t>(n);
        answerQueries(std::string_view(buffer, static_cast<std::size_t>(n)));
        return true;
    }

    // Waits for the first byte (at most firstMs), then until nothing has come for quietMs.
    // Returns false when nothing came at all.
    bool settle(int firstMs, int quietMs) {
        if (!readSome(firstMs)) return false;
        while (readSome(quietMs)) {
        }
        return true;
    }

    // Sends keys and waits for the screen's answer.
    bool press(const std::string& keys, int quietMs = 3) {
        send(keys);
        return settle(2000, quietMs);
    }

    Clock::time_point lastByte() const { return lastByte_; }
    Clock::time_point started() const { return started_; }

    // Alt-X, then up to two seconds for the program to end.
    void quit() {
        if (exited_) return;
        send(ALT_X);
        for (int i = 0; i < 200 && !exited_; ++i) {
            if (!readSome(10)) reap();
        }
    }

private:
    void reap() {
        if (exited_) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    }
    // The presenter may ask the terminal what it is (DA1) and where the cursor is; answer
    // as a VT220 without pictures would.
    void answerQueries(std::string_view out) {
        for (const char* query : {"\x1b[c", "\x1b[0c"})
            if (out.find(query) != std::string_view::npos) send("\x1b[?62;22c");
        if (out.find("\x1b[6n") != std::string_view::npos) send("\x1b[1;1R");
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::size_t bytes_ = 0;
    Clock::time_point lastByte_{};
    Clock::time_point started_{};
};

// Starts the program and waits for its first screen.
void start(Session& s) {
    if (!s.settle(5000, 300) || s.exited()) throw Unavailable{};
}

// Presses each key of `keys` in turn and waits for the answer; gives up when the program
// stops answering.
void pressAll(Session& s, const std::vector<std::string>& keys, int quietMs = 3) {
    int silent = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (s.exited()) throw Unavailable{};
        silent = s.press(keys[i], quietMs) ? 0 : silent + 1;
        if (silent >= 5) die("the program stopped answering keys (key " + std::to_string(i + 1) + ")");
    }
}

using Figures = std::map<std::string, double>;

Figures pgdn(Session& s) {
    start(s);
    const int keys = 500;
    const double cpu0 = cpuMsOf(s.pid());
    const std::size_t bytes0 = s.bytesRead();
    pressAll(s, std::vector<std::string>(keys, PGDN));
    const double cpu1 = cpuMsOf(s.pid());
    return {{"cpu_ms_per_key", (cpu1 - cpu0) / keys},
            {"bytes_per_key", static_cast<double>(s.bytesRead() - bytes0) / keys}};
}

// Every time the program was woken: it gave up the CPU to wait and was woken (voluntary
// switches), or was taken off it (involuntary).
long contextSwitches(pid_t pid) {
    return statusKb(pid, "voluntary_ctxt_switches") + statusKb(pid, "nonvoluntary_ctxt_switches");
}

Figures idle(Session& s) {
    start(s);
    const double cpu0 = cpuMsOf(s.pid());
    const long switches0 = contextSwitches(s.pid());
    const std::size_t bytes0 = s.bytesRead();
    auto t0 = Clock::now();
    while (msSince(t0, Clock::now()) < 10000) s.readSome(200);
    const double cpu1 = cpuMsOf(s.pid());
    const long switches1 = contextSwitches(s.pid());
    const double ms = msSince(t0, Clock::now());
    return {{"cpu_percent", 100.0 * (cpu1 - cpu0) / ms},
            {"wakeups", static_cast<double>(switches1 - switches0)},
            {"idle_bytes", static_cast<double>(s.bytesRead() - bytes0)}};
}

Figures open(Session& s) {
    start(s);
    Figures f;
    for (auto [name, key] : {std::pair{"picker_ms", F3}, std::pair{"compare_ms", std::string("c")}}) {
        auto t0 = Clock::now();
        s.send(key);
        if (!s.settle(10000, 300)) die(std::string("no screen after the key for ") + name);
        f[name] = msSince(t0, s.lastByte());
        pressAll(s, {ESC}, 300);
    }
    return f;
}

// The program started without a name: from starting it to the last byte of its first
// screen, the file picker.
Figures picker(Session& s) {
    start(s);
    return {{"first_screen_ms", msSince(s.started(), s.lastByte())}};
}

// Key L on a snapshot whose variables list as tens of megabytes: from the key to the last
// byte of the screen.
Figures variables(Session& s) {
    start(s);
    auto t0 = Clock::now();
    s.send("l");
    if (!s.settle(10000, 300)) die("no screen after the key for the variables");
    Figures f{{"open_ms", msSince(t0, s.lastByte())}};
    pressAll(s, {ESC}, 300);
    return f;
}

Figures browse(Session& s) {
    start(s);
    std::vector<std::string> keys;
    auto add = [&](std::initializer_list<std::string> more) { keys.insert(keys.end(), more); };
    auto pages = [&](int n) { keys.insert(keys.end(), static_cast<std::size_t>(n), PGDN); };
    // Stays clear of the end of memory, where PgDn has nothing to do.
    pages(100);
    add({"v", "h"});
    pages(50);
    add({"v", "d"});
    pages(20);
    add({"v", "a", "j", "c", "0", "0", "0", ENTER});
    pages(100);
    for (const char* viewer : {"e", "b", "l", "y", "m", "g", "x"}) add({viewer, ESC});
    pressAll(s, keys, 20);
    return {{"peak_rss_kb", static_cast<double>(statusKb(s.pid(), "VmHWM"))},
            {"rss_kb", static_cast<double>(procKb(s.pid(), "smaps_rollup", "Rss"))},
            {"pss_kb", static_cast<double>(procKb(s.pid(), "smaps_rollup", "Pss"))}};
}

int pty(const std::string& scenario, int runs, const std::string& folder,
        const std::vector<std::string>& args) {
    static const std::map<std::string, std::function<Figures(Session&)>> SCENARIOS = {
        {"pgdn", pgdn},     {"idle", idle},         {"open", open},
        {"browse", browse}, {"variables", variables}, {"picker", picker}};
    auto it = SCENARIOS.find(scenario);
    if (it == SCENARIOS.end()) die("unknown scenario " + scenario);
    std::map<std::string, std::vector<double>> all;
    for (int i = 0; i < runs; ++i) {
        Session session(args, folder);
        try {
            for (auto& [name, value] : it->second(session)) all[name].push_back(value);
        } catch (const Unavailable&) {
            std::printf("unavailable 1\n");
            return 3;
        }
        session.quit();
    }
    for (auto& [name, values] : all) printFigure(name, values);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qelt_bench_driver times [--cpus LIST] RUNS [--status N] PROGRAM ARGS... --vs PROGRAM ARGS...\n"
                 "       qelt_bench_driver pty pgdn|idle|open|browse|variables|picker [--runs N] [--dir FOLDER] "
                 "[--cpus LIST]\n"
                 "                         -- PROGRAM ARGS...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "times" && args[1] == "--cpus") {
        cpuList = args[2];
        cpusOf(cpuList);
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    if (args.size() >= 4 && args[0] == "times") {
        auto vs = std::find(args.begin() + 2, args.end(), "--vs");
        if (vs == args.end() || vs == args.begin() + 2 || vs + 1 == args.end()) return usage();
        return times(std::max(1, std::atoi(args[1].c_str())), {args.begin() + 2, vs}, {vs + 1, args.end()});
    }
    if (args.size() >= 4 && args[0] == "pty") {
        int runs = 3;
        std::string folder;
        std::size_t i = 2;
        for (; i < args.size() && args[i] != "--"; ++i) {
            if (args[i] == "--runs" && i + 1 < args.size()) {
                runs = std::max(1, std::atoi(args[++i].c_str()));
            } else if (args[i] == "--dir" && i + 1 < args.size()) {
                folder = args[++i];
            } else if (args[i] == "--cpus" && i + 1 < args.size()) {
                cpuList = args[++i];
                cpusOf(cpuList);
            } else {
                return usage();
            }
        }
        if (i + 1 >= args.size()) return usage();
        ::signal(SIGPIPE, SIG_IGN);
        return pty(args[1], runs, folder, {args.begin() + static_cast<long>(i) + 1, args.end()});
    }
    return usage();
}
