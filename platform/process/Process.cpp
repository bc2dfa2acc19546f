// Child processes over posix_spawn with close-on-exec pipes, a process descriptor to wait on, and the
// command-line splitting rule that stands in for a shell.
#include "platform/process/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace pf {

class Process {
public:
    pid_t pid = 0;
    int processFd = -1;            // pidfd to poll for the child's end; -1 where the kernel has none
    int pipeFds[2] = {-1, -1};     // read ends (non-blocking), indexed by ProcessPipe; -1 once at their end
    bool ended = false;            // the child has been reaped
    int32_t exitCode = 0;          // valid once ended
};

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000ull;
// Without a process descriptor, how often a wait looks whether the child has ended.
constexpr int kExitPollSliceMs = 2;
// What a child reaped by someone else (SIGCHLD ignored) reports: its real code is gone.
constexpr int32_t kUnknownExitCode = -1;
constexpr const char* kEmptyInputPath = "/dev/null";

std::atomic<bool> processDescriptorsEnabled{true};  // relaxed: tests switch it between runs

// One program standing in for another platform's program.
struct StandIn {
    std::string name;
    std::string program;
};

// The running program's folder with its trailing slash; empty when it cannot be read.
std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return std::string();
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::mutex standInMutex;
std::vector<StandIn>* standIns = nullptr;  // guarded by standInMutex; built on first use, kept until exit

std::vector<StandIn>& StandInsLocked() {
    if (standIns == nullptr) {
        standIns = new std::vector<StandIn>;
        const std::string folder = ProgramFolder();
        if (!folder.empty()) standIns->push_back({kUpdateScriptHostName, folder + kUpdateScriptHostStandIn});
    }
    return *standIns;
}

bool SameNameIgnoringCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec)) /
           kNanosecondsPerMillisecond;
}

// Milliseconds left before deadlineMs as poll takes them; -1 waits without limit.
int RemainingMs(bool infinite, uint64_t deadlineMs) {
    if (infinite) return -1;
    const uint64_t now = MonotonicMs();
    if (now >= deadlineMs) return 0;
    const uint64_t left = deadlineMs - now;
    return left > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int>(left);
}

int OpenProcessFd(pid_t pid) {
    if (!processDescriptorsEnabled.load(std::memory_order_relaxed)) return -1;
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void RecordStatus(Process* process, int status) {
    process->ended = true;
    if (WIFEXITED(status)) {
        process->exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        process->exitCode = kSignalExitBase + WTERMSIG(status);
    } else {
        process->exitCode = kUnknownExitCode;
    }
}

// Reaps the child when it has ended (blocking: waits for it). True once it has ended.
bool Reap(Process* process, bool block) {
    if (process->ended) return true;
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(process->pid, &status, block ? 0 : WNOHANG);
        if (result == process->pid) {
            RecordStatus(process, status);
            return true;
        }
        if (result == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: the system reaped it for us (SIGCHLD ignored); it has ended, its code is lost.
        process->ended = true;
        process->exitCode = kUnknownExitCode;
        return true;
    }
}

// The spawn's file actions and attributes, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool haveActions = false;
    bool haveAttributes = false;
    ~SpawnSetup() {
        if (haveActions) posix_spawn_file_actions_destroy(&actions);
        if (haveAttributes) posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

void SetProgramStandIn(const char* name, const char* program) {
    if (name == nullptr || name[0] == '\0') return;
    std::lock_guard<std::mutex> lock(standInMutex);
    std::vector<StandIn>& table = StandInsLocked();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (SameNameIgnoringCase(it->name, name)) {
            table.erase(it);
            break;
        }
    }
    if (program != nullptr && program[0] != '\0') table.push_back({name, program});
}

std::string FindProgramStandIn(const char* name) {
    if (name == nullptr) return std::string();
    std::lock_guard<std::mutex> lock(standInMutex);
    for (const StandIn& entry : StandInsLocked()) {
        if (SameNameIgnoringCase(entry.name, name)) return entry.program;
    }
    return std::string();
}

bool SplitCommandLine(const char* commandLine, std::vector<std::string>* arguments) {
    if (arguments == nullptr) return false;
    arguments->clear();
    if (commandLine == nullptr) return true;
    std::string current;
    bool inArgument = false;  // an argument has begun (a quote begins one even if it stays empty)
    bool quoted = false;
    for (const char* p = commandLine; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
            current.push_back(p[1]);
            inArgument = true;
            ++p;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && IsBlank(c)) {
            if (inArgument) arguments->push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (quoted) {
        arguments->clear();
        return false;
    }
    if (inArgument) arguments->push_back(std::move(current));
    return true;
}

Process* StartProcess(const std::vector<std::string>& arguments, bool captureOutput, int* errorCode) {
    int scratch = 0;
    int& error = errorCode != nullptr ? *errorCode : scratch;
    error = 0;
    if (arguments.empty() || arguments[0].empty()) {
        error = EINVAL;
        return nullptr;
    }
    // The stand-in replaces the program only; what the caller passed after it reaches the child unchanged.
    const std::string standIn = FindProgramStandIn(arguments[0].c_str());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    if (!standIn.empty()) argv[0] = const_cast<char*>(standIn.c_str());
    argv.push_back(nullptr);

    Process* process = new (std::nothrow) Process;
    if (process == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    // Close-on-exec everywhere: a child started at the same time by another thread must not inherit our
    // write ends, or our pipes would not reach their end until that child exits too.
    int outFds[2] = {-1, -1};
    int errFds[2] = {-1, -1};
    auto fail = [&](int code) {
        CloseFd(&outFds[0]);
        CloseFd(&outFds[1]);
        CloseFd(&errFds[0]);
        CloseFd(&errFds[1]);
        delete process;
        error = code;
        return nullptr;
    };
    SpawnSetup setup;
    if (posix_spawn_file_actions_init(&setup.actions) != 0) return fail(ENOMEM);
    setup.haveActions = true;
    if (posix_spawnattr_init(&setup.attributes) != 0) return fail(ENOMEM);
    setup.haveAttributes = true;

    if (captureOutput) {
        if (pipe2(outFds, O_CLOEXEC) != 0 || pipe2(errFds, O_CLOEXEC) != 0) return fail(errno);
        int result = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, kEmptyInputPath, O_RDONLY, 0);
        if (result == 0) result = posix_spawn_file_actions_adddup2(&setup.actions, outFds[1], STDOUT_FILENO);
        if (result == 0) result = posix_spawn_file_actions_adddup2(&setup.actions, errFds[1], STDERR_FILENO);
        if (result != 0) return fail(result);
    }
    // The child starts with no blocked signals and default handlers, whatever this process set up.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    int result = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (result == 0) result = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (result == 0) {
        result = posix_spawnattr_setflags(&setup.attributes,
                                          static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    }
    if (result != 0) return fail(result);

    pid_t pid = 0;
    result = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (result != 0) return fail(result);

    process->pid = pid;
    process->processFd = OpenProcessFd(pid);
    if (captureOutput) {
        CloseFd(&outFds[1]);
        CloseFd(&errFds[1]);
        fcntl(outFds[0], F_SETFL, fcntl(outFds[0], F_GETFL) | O_NONBLOCK);
        fcntl(errFds[0], F_SETFL, fcntl(errFds[0], F_GETFL) | O_NONBLOCK);
        process->pipeFds[static_cast<int>(ProcessPipe::kOutput)] = outFds[0];
        process->pipeFds[static_cast<int>(ProcessPipe::kError)] = errFds[0];
    }
    return process;
}

int32_t GetProcessId(const Process* process) { return process != nullptr ? process->pid : 0; }

WaitResult WaitProcessActivity(Process* process, uint32_t timeoutMs) {
    if (process == nullptr) return WaitResult::kFailed;
    const bool infinite = timeoutMs == kInfinite;
    const uint64_t deadlineMs = infinite ? 0 : MonotonicMs() + timeoutMs;
    for (;;) {
        if (Reap(process, false)) return WaitResult::kSignaled;
        pollfd fds[3];
        nfds_t count = 0;
        for (int fd : process->pipeFds) {
            if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
        }
        const nfds_t pipeCount = count;
        if (process->processFd >= 0) fds[count++] = pollfd{process->processFd, POLLIN, 0};
        int sliceMs = RemainingMs(infinite, deadlineMs);
        if (process->processFd < 0 && (sliceMs < 0 || sliceMs > kExitPollSliceMs)) sliceMs = kExitPollSliceMs;
        const int ready = poll(fds, count, sliceMs);
        if (ready < 0 && errno != EINTR) return WaitResult::kFailed;
        for (nfds_t i = 0; ready > 0 && i < pipeCount; ++i) {
            if (fds[i].revents != 0) return WaitResult::kSignaled;
        }
        // A ready process descriptor means the child has ended: the next pass reaps it.
        if (ready > 0) continue;
        if (RemainingMs(infinite, deadlineMs) == 0) {
            return Reap(process, false) ? WaitResult::kSignaled : WaitResult::kTimeout;
        }
    }
}

size_t ReadProcessPipe(Process* process, ProcessPipe pipe, void* buffer, size_t capacity) {
    if (process == nullptr || buffer == nullptr || capacity == 0) return 0;
    int& fd = process->pipeFds[static_cast<int>(pipe)];
    while (fd >= 0) {
        const ssize_t got = read(fd, buffer, capacity);
        if (got > 0) return static_cast<size_t>(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        CloseFd(&fd);  // the end of the stream, or a pipe that can no longer be read
    }
    return 0;
}

bool IsProcessPipeOpen(const Process* process, ProcessPipe pipe) {
    return process != nullptr && process->pipeFds[static_cast<int>(pipe)] >= 0;
}

bool HasProcessEnded(Process* process, int32_t* exitCode) {
    if (process == nullptr || !Reap(process, false)) return false;
    if (exitCode != nullptr) *exitCode = process->exitCode;
    return true;
}

WaitResult WaitProcessEnd(Process* process, uint32_t timeoutMs, int32_t* exitCode) {
    if (process == nullptr) return WaitResult::kFailed;
    const bool infinite = timeoutMs == kInfinite;
    const uint64_t deadlineMs = infinite ? 0 : MonotonicMs() + timeoutMs;
    while (!Reap(process, false)) {
        if (infinite && process->processFd < 0) {
            Reap(process, true);
            break;
        }
        int sliceMs = RemainingMs(infinite, deadlineMs);
        if (sliceMs == 0) {
            if (Reap(process, false)) break;
            return WaitResult::kTimeout;
        }
        if (process->processFd >= 0) {
            pollfd fd{process->processFd, POLLIN, 0};
            if (poll(&fd, 1, sliceMs) < 0 && errno != EINTR) return WaitResult::kFailed;
        } else {
            if (sliceMs > kExitPollSliceMs) sliceMs = kExitPollSliceMs;
            const timespec slice{0, static_cast<long>(sliceMs) * static_cast<long>(kNanosecondsPerMillisecond)};
            nanosleep(&slice, nullptr);
        }
    }
    if (exitCode != nullptr) *exitCode = process->exitCode;
    return WaitResult::kSignaled;
}

bool KillProcess(Process* process) {
    if (process == nullptr || Reap(process, false)) return false;
    // The child is not reaped yet, so its id cannot have passed to another process.
    return kill(process->pid, SIGKILL) == 0;
}

void CloseProcess(Process* process) {
    if (process == nullptr) return;
    if (!Reap(process, false)) {
        kill(process->pid, SIGKILL);
        Reap(process, true);
    }
    CloseFd(&process->pipeFds[0]);
    CloseFd(&process->pipeFds[1]);
    CloseFd(&process->processFd);
    delete process;
}

namespace impl {
void SetProcessDescriptorsEnabled(bool enabled) { processDescriptorsEnabled.store(enabled, std::memory_order_relaxed); }
}  // namespace impl

}  // namespace pf
