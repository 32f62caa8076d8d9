#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commands/external_url.h"
#include "commands/opener.h"

extern char** environ;

namespace kelvora::commands {
namespace {

Error failedToOpen(int error) { return {"failed to open external URL: " + std::string(std::strerror(error))}; }

}  // namespace

Result<void> ProcessOpener::open(std::string_view url) {
    std::string link(url);
    std::vector<char*> argv{program_.data(), link.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ))
        return failedToOpen(error);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return failedToOpen(errno);
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 0) return {};
        return Error{openerExitedText(formatExitStatus(static_cast<std::uint32_t>(code)))};
    }
    if (WIFSIGNALED(status))
        return Error{openerExitedText("terminated by signal " + std::to_string(WTERMSIG(status)))};
    return Error{openerExitedText("unknown")};
}

std::unique_ptr<Opener> systemOpener() { return std::make_unique<ProcessOpener>("xdg-open"); }

}  // namespace kelvora::commands
