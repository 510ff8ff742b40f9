// Large directories through the stand-in's find functions, whose entries are queried in
// batches: every record equals the one a search for that single name gives, which is queried on
// its own, whatever kind of entry it is and wherever it falls in a batch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "win32_subset.h"

namespace {

struct Listing {
    const char* pattern;
    size_t expectedRecords;
};

class FindBatches : public testing::TestWithParam<Listing> {
protected:
    // 300 entries: more than two batches, with every kind of entry among plain files.
    static void SetUpTestSuite() {
        char root[] = "/tmp/find_batches_test.XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        dir_ = new std::string(root);
        for (int i = 0; i < 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%03d", i % 2 == 0 ? "k" : "f", i);
            const std::string path = *dir_ + "/" + name;
            switch (i % 9) {
            case 1: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
            case 2: ASSERT_EQ(symlink("k000", path.c_str()), 0); break;
            case 3: ASSERT_EQ(symlink("missing-target", path.c_str()), 0); break;
            case 4: ASSERT_EQ(symlink("f001", path.c_str()), 0); break;  // to a directory
            default: {
                const int fd = open(path.c_str(), O_CREAT | O_WRONLY, i % 5 == 0 ? 0444 : 0644);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(ftruncate(fd, i % 7 == 0 ? 5'000'000'000LL + i : i * 31), 0);
                close(fd);
            }
            }
        }
        // Reading the new directory once moves its access time past its change time, so that
        // the "." records of later searches agree.
        find(*dir_ + "/*");
    }
    static void TearDownTestSuite() {
        ASSERT_EQ(std::system(("rm -rf '" + *dir_ + "'").c_str()), 0);
        delete dir_;
    }

    static std::vector<WIN32_FIND_DATAA> find(const std::string& pattern) {
        std::vector<WIN32_FIND_DATAA> records(1);
        const HANDLE search = FindFirstFileA(pattern.c_str(), &records[0]);
        if (search == INVALID_HANDLE_VALUE) return {};
        records.emplace_back();
        while (FindNextFileA(search, &records.back())) records.emplace_back();
        records.pop_back();
        EXPECT_TRUE(FindClose(search));
        return records;
    }

    static std::string* dir_;
};

std::string* FindBatches::dir_ = nullptr;

TEST_P(FindBatches, everyRecordEqualsTheSingleNameSearch) {
    const auto records = find(*dir_ + "/" + GetParam().pattern);
    ASSERT_EQ(records.size(), GetParam().expectedRecords);
    std::map<std::string, int> seen;
    for (const auto& record : records) {
        ++seen[record.cFileName];
        const auto single = find(*dir_ + "/" + record.cFileName);
        ASSERT_EQ(single.size(), 1u) << record.cFileName;
        EXPECT_EQ(std::memcmp(&single[0], &record, sizeof record), 0) << record.cFileName;
    }
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

// "*" also finds "." and ".."; "k*" matches every other entry, so batches fill from a sparser
// stream.
INSTANTIATE_TEST_SUITE_P(Patterns, FindBatches,
                         testing::Values(Listing{"*", 302}, Listing{"k*", 150},
                                         Listing{"f00?", 5}),
                         [](const testing::TestParamInfo<Listing>& listing) {
                             return std::to_string(listing.param.expectedRecords) + "Records";
                         });

}  // namespace
