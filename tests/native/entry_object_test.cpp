// The name an entry's path is built from: the record's name, or its short alias where the name
// was left empty for having no exact form in the ANSI code page, or no path at all (a null
// element, no exception) when neither is there. Flags, time and size come from the record, kept
// as the listing keeps it (find_buffer.h). The facts written for the class's builder name the
// same path with the same flags.
#include "entry_object.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"
#include "fake_jni.h"

namespace {

struct NameCase {
    const char* what;
    std::string name;
    std::string alias;
    std::optional<std::u16string> pathName;  // what follows the directory and separator
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class EntryPathName : public testing::TestWithParam<NameCase> {};

template <size_t N>
void copyField(CHAR (&field)[N], const std::string& text) {
    ASSERT_LT(text.size(), N);
    for (size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : '\0';
}

// The record kept as the listing keeps it: the entry of a find buffer of its own.
class KeptRecord {
public:
    explicit KeptRecord(const WIN32_FIND_DATAA& record) {
        if (allocateFindBuffer(&buffer_)) entry_ = keepFindRecord(&buffer_, record);
    }
    ~KeptRecord() { freeFindBuffer(&buffer_); }
    KeptRecord(const KeptRecord&) = delete;
    KeptRecord& operator=(const KeptRecord&) = delete;

    const PackedEntry* entry() const { return entry_; }

private:
    FindBuffer buffer_;
    const PackedEntry* entry_ = nullptr;
};

TEST_P(EntryPathName, IsTheNameOrTheAliasOfAnEmptyName) {
    const NameCase& c = GetParam();
    WIN32_FIND_DATAA record{};
    record.dwFileAttributes = FILE_ATTRIBUTE_HIDDEN;
    record.nFileSizeLow = 7;
    record.ftLastWriteTime = FILETIME{0x89ABCDEF, 0x01234567};
    record.ftLastAccessTime = FILETIME{2, 0xFFFFFFFF};  // past the signed range: bits kept
    record.ftCreationTime = FILETIME{3, 0};
    ASSERT_NO_FATAL_FAILURE(copyField(record.cFileName, c.name));
    ASSERT_NO_FATAL_FAILURE(copyField(record.cAlternateFileName, c.alias));
    const KeptRecord kept(record);
    ASSERT_NE(kept.entry(), nullptr);
    const PackedEntry& packed = *kept.entry();

    const fakejni::EnvPtr env =
        fakejni::makeEnv(fakejni::encodeUtf8, fakejni::EntryClass::ContractOnly);
    JavaBindings bindings;
    ASSERT_TRUE(resolveJavaBindings(env.get(), fakejni::entryClass(env.get()), &bindings));
    EntryPath path;
    ASSERT_TRUE(beginEntryPaths(&path, ansiConversion(GetACP()), "data", 4));
    const std::u16string expectedPath =
        u"data" + std::u16string(1, kPathSeparator) + c.pathName.value_or(u"");

    WCHAR units[kEntryPathCapacity];
    jlong facts[kFactsPerEntry] = {};
    const size_t count = writeEntryFacts(path, packed, units, kEntryPathCapacity, facts);
    if (!c.pathName) {
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(facts[0], kNullEntry);
    } else {
        EXPECT_EQ(std::u16string(units, units + count), expectedPath);
        EXPECT_EQ(facts[0], static_cast<jlong>(count << kPathUnitsShift) | kEntryExists |
                                kEntryWritable | kEntryFile | kEntryHidden | kEntryPlain);
        EXPECT_EQ(facts[kFactSize], 7);
        EXPECT_EQ(facts[kFactLastWrite], 0x0123456789ABCDEF);
        EXPECT_EQ(facts[kFactLastAccess], static_cast<jlong>(0xFFFFFFFF00000002ull));
        EXPECT_EQ(facts[kFactCreation], 3);
    }

    const jobject entry = makeEntryObject(env.get(), bindings, &path, packed);
    EXPECT_EQ(fakejni::failureReport(env.get()), "");
    EXPECT_FALSE(fakejni::pendingException(env.get()).pending);
    if (!c.pathName) {
        EXPECT_EQ(entry, nullptr);
        return;
    }
    ASSERT_NE(entry, nullptr);

    const jobjectArray array = env->NewObjectArray(1, bindings.entryClass, entry);
    const std::vector<fakejni::EntryObject> entries = fakejni::readEntries(env.get(), array);
    EXPECT_EQ(fakejni::failureReport(env.get()), "");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, expectedPath);
    EXPECT_EQ(entries[0].flags[4], 1);
    EXPECT_EQ(entries[0].size, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryPathName,
    testing::Values(
        NameCase{"NameWithAlias", "plain.txt", "PLAIN~1.TXT", u"plain.txt"},
        NameCase{"NameWithoutExactForm", "", "__~~~2CT.TXT", u"__~~~2CT.TXT"},
        // '?' is an ordinary character of a name on Linux, and never stands for a lost one.
        NameCase{"QuestionMarkInTheName", "caf?", "CAF_~1", u"caf?"},
        NameCase{"NeitherNameNorAlias", "", "", std::nullopt},
        NameCase{"LongestNameWithAlias", std::string(259, 'n'), "NNNNNN~1",
                 std::u16string(259, u'n')}),
    caseName<NameCase>);

// The builder learns which entries are themselves a regular file or a directory: a reparse point
// (a link among them) or a device is not, whatever its other attributes. It learns too which are
// symbolic links: only a reparse point with the symbolic link's tag, never a junction, and never a
// record whose dwReserved0 holds the tag without the attribute that makes it one.
TEST(EntryFacts, MarkOnlyRegularFilesAndDirectoriesAsPlainAndSymbolicLinksAsLinks) {
    EntryPath path;
    ASSERT_TRUE(beginEntryPaths(&path, ansiConversion(GetACP()), "data", 4));
    constexpr DWORD kJunctionTag = 0xA0000003u;  // IO_REPARSE_TAG_MOUNT_POINT
    struct Case {
        DWORD attributes;
        DWORD tag;
        bool plain;
        bool link;
    };
    for (const Case& c :
         {Case{FILE_ATTRIBUTE_NORMAL, 0, true, false},
          Case{FILE_ATTRIBUTE_DIRECTORY, 0, true, false},
          Case{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0, true, false},
          Case{FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, true, false},
          Case{FILE_ATTRIBUTE_REPARSE_POINT, 0, false, false},
          Case{FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, false, true},
          Case{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK,
               false, true},
          Case{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, kJunctionTag, false, false},
          Case{FILE_ATTRIBUTE_DEVICE, 0, false, false}}) {
        WIN32_FIND_DATAA record{};
        record.dwFileAttributes = c.attributes;
        record.dwReserved0 = c.tag;
        ASSERT_NO_FATAL_FAILURE(copyField(record.cFileName, "x"));
        const KeptRecord kept(record);
        ASSERT_NE(kept.entry(), nullptr);
        WCHAR units[kEntryPathCapacity];
        jlong facts[kFactsPerEntry] = {};
        ASSERT_GT(writeEntryFacts(path, *kept.entry(), units, kEntryPathCapacity, facts), 0u);
        EXPECT_EQ((facts[0] & kEntryPlain) != 0, c.plain) << c.attributes << " " << c.tag;
        EXPECT_EQ((facts[0] & kEntryLink) != 0, c.link) << c.attributes << " " << c.tag;
        const bool directory = (c.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        EXPECT_EQ((facts[0] & kEntryDirectory) != 0, directory) << c.attributes;
        EXPECT_EQ((facts[0] & kEntryFile) != 0, !directory) << c.attributes;
    }
}

}  // namespace
