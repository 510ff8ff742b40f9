// The launcher run as a real child process for the reliability tests: a folder of the test's own
// with a "work" folder in it, and a run whose standard output and error are silenced, with a
// library preloaded and the variables it reads set.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace launcherchild {

// The status of a child that could not be run or did not exit.
constexpr int kNotRun = -1000;

// A new folder "<temp>/<prefix>-XXXXXX" by its canonical path, holding an empty folder "work";
// empty when it cannot be made.
inline std::filesystem::path makeRoot(const std::string& prefix) {
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(name.data()) == nullptr) return {};
    std::filesystem::path root = std::filesystem::canonical(name);
    std::filesystem::create_directory(root / "work");
    return root;
}

// Runs arguments (the program first) in a child with standard output and error on /dev/null,
// from `directory` unless it is empty, with the variables set. Returns the child's exit status,
// or kNotRun.
inline int runQuietly(std::vector<std::string> arguments, const std::filesystem::path& directory,
                      const std::vector<std::pair<const char*, std::string>>& variables) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0 || dup2(quiet, STDERR_FILENO) < 0 ||
            (!directory.empty() && chdir(directory.c_str()) != 0)) {
            _exit(99);
        }
        for (const auto& [name, value] : variables) {
            if (setenv(name, value.c_str(), 1) != 0) _exit(99);
        }
        execv(argv[0], argv.data());
        _exit(98);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return kNotRun;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
}

}  // namespace launcherchild
