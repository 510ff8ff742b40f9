// The launcher run as a real process with a preloaded guard (fork_guard) that writes down every
// allocator call a forked child makes before it execs: the children the runtime stand-in forks
// to load a program or the interpreter must call only what is async-signal-safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "launcher_child.h"

namespace fs = std::filesystem;

namespace {

struct ChildCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

class ForkedChild : public ::testing::TestWithParam<ChildCase> {
protected:
    void SetUp() override {
        root = launcherchild::makeRoot("launcher-fork");
        ASSERT_FALSE(root.empty());
        std::ofstream(root / "work" / "unloadable") << "neither a binary nor a script\n";
        fs::permissions(root / "work" / "unloadable", fs::perms::owner_all);
    }

    void TearDown() override { fs::remove_all(root); }

    // Runs the launcher in `root/work` with the guard preloaded and a PATH of several entries,
    // so that a name found nowhere is tried along all of them. Returns the exit status.
    int launch(const std::vector<std::string>& arguments) {
        std::vector<std::string> expanded{LAUNCHER_PATH, (root / "work").string()};
        expanded.insert(expanded.end(), arguments.begin(), arguments.end());
        const std::string path = (root / "no-bin").string() + ":" + (root / "work").string() +
                                 "::/usr/local/bin:/usr/bin:/bin";
        return launcherchild::runQuietly(expanded, {},
                                         {{"PATH", path},
                                          {"LD_PRELOAD", FORK_GUARD_PATH},
                                          {"LAUNCHER_FORK_LOG", (root / "forks").string()}});
    }

    std::string readLog() const {
        std::ifstream in(root / "forks", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path root;
};

TEST_P(ForkedChild, CallsNoAllocatorBeforeItExecs) {
    EXPECT_EQ(launch(GetParam().arguments), GetParam().status);
    const std::string log = readLog();
    // The guard saw the child, so it was in place and watching.
    EXPECT_EQ(std::count(log.begin(), log.end(), 'F'), 1) << "log [" << log << "]";
    EXPECT_EQ(std::count(log.begin(), log.end(), 'A'), 0) << "log [" << log << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ForkedChild,
    ::testing::Values(ChildCase{"ProgramFoundAlongPath", {"true"}, 0},
                      ChildCase{"ProgramFoundNowhere", {"velmora-no-such-program"}, 1},
                      ChildCase{"ProgramNotLoadable", {"unloadable"}, 1},
                      ChildCase{"ProgramWithSlashNotSearched", {"./velmora-no-such-program"}, 1},
                      ChildCase{"Interpreter", {"-sh", "exit", "3"}, 3}),
    [](const ::testing::TestParamInfo<ChildCase>& named) { return named.param.name; });

}  // namespace
