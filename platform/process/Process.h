// Child processes started from an argument vector (never through a shell), their output pipes and their exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"

namespace pf {

// Splits a command line into program arguments. The rule, the whole of it:
// - arguments are separated by runs of blanks (space, tab, carriage return, line feed);
// - a double quote opens a quoted run that the next unescaped double quote closes; blanks inside it belong to
//   the argument and the quotes themselves are dropped; quoted and plain text next to each other form one
//   argument (a"b c"d is `ab cd`), and "" on its own is an empty argument;
// - a backslash followed by a double quote or a backslash stands for that character alone, inside or outside
//   quotes; any other backslash is kept as it stands;
// - nothing else is special: ; | & $ ` ' * ? < > ( ) ~ and the rest arrive in the arguments as written, since
//   no shell ever reads them.
// False (arguments emptied) for an unterminated quote; an empty or all-blank line gives true and no arguments.
// Any thread.
bool SplitCommandLine(const char* commandLine, std::vector<std::string>* arguments);

// Programs of the platform the game was first written for, each with our own program that stands in for it. A
// start whose first argument names such a program (the whole argument, ASCII case ignored, as that platform
// compares names) runs the stand-in instead, with the rest of the arguments unchanged; without an entry the name
// is started as it stands (and is normally not found). The table starts with one entry:
// kUpdateScriptHostName -> kUpdateScriptHostStandIn in the running program's folder.
inline constexpr const char* kUpdateScriptHostName = "cscript.exe";
inline constexpr const char* kUpdateScriptHostStandIn = "qelupdate";

// Sets the program that stands in for name (an absolute path is best: it is started without a PATH search when
// it holds a slash); a null or empty program removes the entry. Any thread.
void SetProgramStandIn(const char* name, const char* program);
// The program standing in for name, or empty when there is none. Any thread.
std::string FindProgramStandIn(const char* name);

// A started child process with its pipes. Owned by its creator until CloseProcess; one thread at a time.
class Process;

// The child's two captured output streams.
enum class ProcessPipe : uint8_t { kOutput, kError };

// Exit codes of children that a signal ended: this base plus the signal number, as shells report them.
inline constexpr int32_t kSignalExitBase = 128;

// Starts arguments[0] (or its stand-in, see SetProgramStandIn) with arguments as its argument vector, the
// parent's environment and current directory; a program name without a slash is looked up on PATH. With captureOutput, standard output and
// standard error go to two pipes read with ReadProcessPipe and standard input reads an empty stream;
// otherwise the child shares the parent's three. Null on failure, with the system error number in
// *errorCode when given (ENOENT for a missing program, EINVAL for an empty vector). Any thread.
Process* StartProcess(const std::vector<std::string>& arguments, bool captureOutput, int* errorCode = nullptr);

// The child's system process id.
int32_t GetProcessId(const Process* process);

// Blocks until something needs the caller: bytes waiting in a captured pipe, a pipe reaching its end, or the
// child ending; at once while any of these stands. kSignaled then, kTimeout when timeoutMs (kInfinite: no
// limit) passed first, kFailed for a null process.
WaitResult WaitProcessActivity(Process* process, uint32_t timeoutMs);

// Reads at most capacity bytes already waiting in the pipe, never blocking. Returns the count: 0 when nothing
// is waiting, the pipe has reached its end, or it is not captured.
size_t ReadProcessPipe(Process* process, ProcessPipe pipe, void* buffer, size_t capacity);

// True while the pipe is captured and has not reached its end (the child and any process it left behind
// still hold its write end, or bytes remain).
bool IsProcessPipeOpen(const Process* process, ProcessPipe pipe);

// Without blocking: true once the child has ended, with its exit code in *exitCode when given (the code it
// exited with, or kSignalExitBase + the signal that ended it). Once the child has ended, every byte it wrote
// is waiting in its pipes.
bool HasProcessEnded(Process* process, int32_t* exitCode = nullptr);

// Waits up to timeoutMs for the child's end, reading nothing: for children that do not capture output (a
// capturing child may stop on a full pipe; drain it with WaitProcessActivity and ReadProcessPipe instead).
// kSignaled with *exitCode when given, kTimeout, or kFailed for a null process.
WaitResult WaitProcessEnd(Process* process, uint32_t timeoutMs, int32_t* exitCode = nullptr);

// Asks the child to end at once (SIGKILL); false when it has already ended or the request failed.
bool KillProcess(Process* process);

// Releases the process: a child still running is killed and reaped (no child is ever left behind
// unreaped), and the pipes are closed. Null is ignored.
void CloseProcess(Process* process);

namespace impl {
// Whether later starts wait on the child through a process descriptor (the default where the kernel has them)
// or, as on kernels without them, by looking for its end every few milliseconds. For tests of the latter.
void SetProcessDescriptorsEnabled(bool enabled);
}  // namespace impl

}  // namespace pf
