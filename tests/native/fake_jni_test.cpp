// The fake JNI environment itself: the listing tests trust it to notice misuse, so each kind of
// misuse it must catch is shown to be caught, and the charsets the hosts use encode as Java does.
#include "fake_jni.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"

namespace {

using fakejni::Function;

// One kind of JNI misuse: an action run against a fresh fake environment, and a fragment of text
// that the environment's failure report must contain afterwards.
struct Misuse {
    const char* what;
    void (*act)(JNIEnv* env);
    const char* reported;  // part of the recorded failure
};

void PrintTo(const Misuse& c, std::ostream* out) { *out << c.what; }

class FakeJniMisuse : public testing::TestWithParam<Misuse> {};

// A fresh environment per row keeps one misuse from showing up in another row's report. The
// fragment may appear anywhere in the report, and the whole report is printed on failure.
TEST_P(FakeJniMisuse, IsRecorded) {
    const fakejni::EnvPtr env = fakejni::makeEnv();
    GetParam().act(env.get());
    EXPECT_NE(fakejni::failureReport(env.get()).find(GetParam().reported), std::string::npos)
        << fakejni::failureReport(env.get());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FakeJniMisuse,
    testing::Values(Misuse{"EntryNotProvided", [](JNIEnv* env) { env->GetVersion(); },
                           "GetVersion"},
                    Misuse{"VariadicEntryNotProvided",
                           [](JNIEnv* env) {
                               // Calls through the function table so that the variadic NewObject
                               // itself is reached; the fake records it by name as a function it
                               // does not provide.
                               env->functions->NewObject(env, fakejni::entryClass(env), nullptr, 1);
                           },
                           "NewObject:"},
                    Misuse{"DeletedReference",
                           [](JNIEnv* env) {
                               const jstring s = fakejni::newJavaString(env, u"x");
                               // The second DeleteLocalRef uses a reference the first one already
                               // released.
                               env->DeleteLocalRef(s);
                               env->DeleteLocalRef(s);
                           },
                           "after DeleteLocalRef"},
                    Misuse{"ForeignReference",
                           [](JNIEnv* env) {
                               // The address of a stack variable is a reference the fake never
                               // handed out, so GetArrayLength on it is recorded.
                               int local = 0;
                               env->GetArrayLength(reinterpret_cast<jarray>(&local));
                           },
                           "never handed out"},
                    Misuse{"CallWithExceptionPending",
                           [](JNIEnv* env) {
                               // The first FindClass is made to fail, which leaves
                               // NoClassDefFoundError pending. ExceptionCheck is allowed in that
                               // state; the second FindClass is not, and the report names both the
                               // call and the pending class.
                               fakejni::failCall(env, Function::FindClass, 1);
                               env->FindClass("java/lang/String");
                               env->ExceptionCheck();  // allowed while pending
                               env->FindClass("java/lang/String");
                           },
                           "FindClass: called while java/lang/NoClassDefFoundError is pending"},
                    Misuse{"WrongMethodIdentifier",
                           [](JNIEnv* env) {
                               // Takes the id of the Velmora constructor and calls it on a String
                               // through CallObjectMethod, where the fake accepts only the id of
                               // String.getBytes().
                               const jclass velmora = env->FindClass("Velmora");
                               const jmethodID init = env->GetMethodID(
                                   velmora, "<init>", "(Ljava/lang/String;IIIIIJJ)V");
                               env->CallObjectMethod(fakejni::newJavaString(env, u"x"), init);
                           },
                           "other than String.getBytes()"},
                    Misuse{"MoreReferencesThanTheFrameHasRoomFor",
                           [](JNIEnv* env) {
                               // The frame has room for 2 references, and the loop makes 3 inside
                               // it.
                               env->PushLocalFrame(2);
                               for (int i = 0; i < 3; ++i) fakejni::newJavaString(env, u"x");
                               env->PopLocalFrame(nullptr);
                           },
                           "more than its frame was pushed with room for"},
                    Misuse{"PopWithoutPush", [](JNIEnv* env) { env->PopLocalFrame(nullptr); },
                           "PopLocalFrame: no frame was pushed"},
                    Misuse{"ReferenceUsedAfterItsFrameWasPopped",
                           [](JNIEnv* env) {
                               // A reference made inside a frame is released when the frame is
                               // popped, so the fake reports its later use as it reports use after
                               // DeleteLocalRef.
                               env->PushLocalFrame(4);
                               const jstring s = fakejni::newJavaString(env, u"x");
                               env->PopLocalFrame(nullptr);
                               env->GetStringLength(s);
                           },
                           "GetStringLength: a reference used after DeleteLocalRef"},
                    Misuse{"BuilderGivenTheArraysSwapped",
                           [](JNIEnv* env) {
                               // The builder's signature takes the char[] of paths first and the
                               // long[] of facts second; here they are passed the other way round.
                               const jclass velmora = fakejni::entryClass(env);
                               const jmethodID build = env->GetStaticMethodID(
                                   velmora, "buildListing", "([C[J)[LVelmora;");
                               jvalue arguments[2];
                               arguments[0].l = env->NewLongArray(3);
                               arguments[1].l = env->NewCharArray(1);
                               env->CallStaticObjectMethodA(velmora, build, arguments);
                           },
                           "paths that is not a char[]"},
                    Misuse{"ConstructorCalledAsTheBuilder",
                           [](JNIEnv* env) {
                               // The constructor's id is passed where the builder's is expected,
                               // with arguments shaped for the builder.
                               const jclass velmora = fakejni::entryClass(env);
                               const jmethodID init = env->GetMethodID(
                                   velmora, "<init>", "(Ljava/lang/String;IIIIIJJ)V");
                               jvalue arguments[2];
                               arguments[0].l = env->NewCharArray(1);
                               arguments[1].l = env->NewLongArray(3);
                               env->CallStaticObjectMethodA(velmora, init, arguments);
                           },
                           "not the Velmora builder"}),
    caseName<Misuse>);

// The builder of the library's own class makes each element from its five facts and its chars,
// a head of -1 a null element, the milliseconds from the last-write FILETIME; a class from the
// contract alone has no builder.
TEST(FakeJniBuilder, MakesTheElementsAsTheJavaMethodDoes) {
    // Each element takes five longs: a head holding its char count shifted left by 8 with flag
    // bits below, then the last-write FILETIME, the size, the last-access time and the creation
    // time. A head of -1 makes a null element.
    const fakejni::EnvPtr env = fakejni::makeEnv();
    JNIEnv* e = env.get();
    const jclass velmora = fakejni::entryClass(e);
    const jmethodID build = e->GetStaticMethodID(velmora, "buildListing", "([C[J)[LVelmora;");
    ASSERT_NE(build, nullptr);
    // Three chars for the first element and four for the last; the null element takes none, so all
    // 7 are used.
    const jchar chars[] = {'d', '/', 'a', 'd', '/', 'b', 'c'};
    // 1970-01-01T00:00:00.0011234Z: 1 ms after the epoch, and 1,234 intervals beyond it.
    constexpr jlong kEpoch = 116'444'736'000'000'000;
    // clang-format off
    const jlong facts[] = {(3 << 8) | 0x1F, kEpoch + 11'234, 12, 31, 41,
                           -1,              0,               0,  0,  0,
                           (4 << 8) | 0x05, kEpoch - 1,      22, 33, 44};
    // clang-format on
    const jcharArray paths = e->NewCharArray(7);
    e->SetCharArrayRegion(paths, 0, 7, chars);
    const jlongArray factArray = e->NewLongArray(15);
    e->SetLongArrayRegion(factArray, 0, 15, facts);
    jvalue arguments[2];
    arguments[0].l = paths;
    arguments[1].l = factArray;
    const auto result =
        static_cast<jobjectArray>(e->CallStaticObjectMethodA(velmora, build, arguments));
    // Reads the returned array back as plain structs; the null element comes back with present
    // false.
    const std::vector<fakejni::EntryObject> entries = fakejni::readEntries(e, result);
    EXPECT_TRUE(fakejni::failures(e).empty()) << fakejni::failureReport(e);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, u"d/a");
    // flags[4] is set by bit 4 of 0x1F; in the last element, flags[1] and flags[2] follow bits 1
    // and 2 of 0x05.
    EXPECT_EQ(entries[0].flags[4], 1);
    EXPECT_EQ(entries[0].lastWriteMillis, 1);
    // The raw FILETIME is kept unchanged alongside the milliseconds derived from it.
    EXPECT_EQ(entries[0].lastWriteTime, kEpoch + 11'234);
    EXPECT_EQ(entries[0].lastAccessTime, 31);
    EXPECT_EQ(entries[0].creationTime, 41);
    EXPECT_FALSE(entries[1].present);
    EXPECT_EQ(entries[2].path, u"d/bc");
    EXPECT_EQ(entries[2].flags[1], 0);
    EXPECT_EQ(entries[2].flags[2], 1);
    EXPECT_EQ(entries[2].size, 22);
    // kEpoch - 1 is one interval before 1970. Flooring gives -1 ms, where truncating toward zero
    // would give 0.
    EXPECT_EQ(entries[2].lastWriteMillis, -1) << "rounded down before the epoch is shifted";

    // Built from the contract alone, the class has no buildListing, so the lookup returns null and
    // leaves NoSuchMethodError pending.
    const fakejni::EnvPtr contract =
        fakejni::makeEnv(fakejni::encodeUtf8, fakejni::EntryClass::ContractOnly);
    EXPECT_EQ(contract->GetStaticMethodID(fakejni::entryClass(contract.get()), "buildListing",
                                          "([C[J)[LVelmora;"),
              nullptr);
    EXPECT_EQ(fakejni::pendingException(contract.get()).className, "java/lang/NoSuchMethodError");
}

// Every call made here while the exception is pending, up to ExceptionClear, must record no
// failure.
TEST(FakeJniMisuse, NoneRecordedForCallsAllowedWithAnExceptionPending) {
    const fakejni::EnvPtr env = fakejni::makeEnv();
    const jstring s = fakejni::newJavaString(env.get(), u"x");
    // The NewString call that follows fails, returning null and leaving an exception pending.
    fakejni::failCall(env.get(), Function::NewString, 1);
    EXPECT_EQ(env->NewString(nullptr, 0), nullptr);
    EXPECT_TRUE(env->ExceptionCheck());
    EXPECT_EQ(env->PushLocalFrame(1), JNI_OK);
    env->PopLocalFrame(nullptr);
    env->DeleteLocalRef(s);
    env->ExceptionClear();
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(fakejni::failures(env.get()).empty()) << fakejni::failureReport(env.get());
    // Zero live references shows that the DeleteLocalRef made while the exception was pending took
    // effect, and that the pushed frame kept nothing.
    EXPECT_EQ(fakejni::liveLocalRefs(env.get()), 0);
}

// A frame releases what was made in it, and nothing made before it; the reference PopLocalFrame
// hands back is live in the frame around it.
TEST(FakeJniFrames, ReleaseTheirOwnReferencesOnly) {
    const fakejni::EnvPtr env = fakejni::makeEnv();
    JNIEnv* e = env.get();
    const jstring outer = fakejni::newJavaString(e, u"outer");
    // The frame has room for 3 and receives 2 references, so it stays within its capacity.
    ASSERT_EQ(e->PushLocalFrame(3), JNI_OK);
    fakejni::newJavaString(e, u"a");
    const jstring kept = fakejni::newJavaString(e, u"kept");
    // Three live references: outer, plus the two made inside the frame.
    EXPECT_EQ(fakejni::liveLocalRefs(e), 3);
    // Popping releases "a" and kept, then hands back a new reference to kept in the outer scope,
    // which leaves 2 live references: outer and back.
    const jobject back = e->PopLocalFrame(kept);
    EXPECT_EQ(fakejni::openLocalFrames(e), 0u);
    EXPECT_EQ(fakejni::liveLocalRefs(e), 2);
    // Both the handed-back reference and the one made before the frame still work: "kept" has 4
    // chars and "outer" has 5.
    EXPECT_EQ(e->GetStringLength(static_cast<jstring>(back)), 4);
    EXPECT_EQ(e->GetStringLength(outer), 5);
    EXPECT_TRUE(fakejni::failures(e).empty()) << fakejni::failureReport(e);
}

// One charset function, a UTF-16 input, and the bytes Java's encoder gives for that input.
struct Encoding {
    const char* what;
    fakejni::Charset charset;
    std::u16string text;
    std::string bytes;
};

void PrintTo(const Encoding& c, std::ostream* out) { *out << c.what; }

class DefaultCharsets : public testing::TestWithParam<Encoding> {};

TEST_P(DefaultCharsets, EncodeAsJavaDoes) {
    EXPECT_EQ(GetParam().charset(GetParam().text), GetParam().bytes);
}

// In UTF-8 the surrogate pair of U+1F600 becomes one four-byte sequence, while a lone surrogate
// becomes '?'. In Windows-1252, each of the three unmappable code points becomes a single '?', the
// supplementary one included.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultCharsets,
    testing::Values(Encoding{"Utf8", fakejni::encodeUtf8, u"a\u00E9\u20AC\U0001F600",
                             "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                    Encoding{"Utf8LoneSurrogate", fakejni::encodeUtf8,
                             std::u16string(1, u'\xD800') + u"b", "?b"},
                    Encoding{"Windows1252", fakejni::encodeWindows1252,
                             u"a\u00E9\u20AC\u0178\u00FF", "a\xE9\x80\x9F\xFF"},
                    Encoding{"Windows1252Unmappable", fakejni::encodeWindows1252,
                             u"\u0081\u0100\U0001F600", "???"}),
    caseName<Encoding>);

}  // namespace
