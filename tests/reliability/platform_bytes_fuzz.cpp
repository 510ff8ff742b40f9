// libFuzzer target for the encoding of the directory string (toPlatformBytes), through the fake
// JNI environment and the stand-in's ANSI code page. The input's byte pairs are the string's
// UTF-16 units (little-endian), any units at all. Each string is either encoded exactly (the
// bytes decode back to the same units, so they hold no '?', '\' or '/' that the string did not)
// or refused without an exception; and it is refused only for a reason: a NUL, an unpaired
// surrogate, or bytes that do not fit in the 260-byte buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_jni.h"
#include "java_bridge.h"
#include "win32_subset.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "platform bytes fuzz: %s\n", what);
        std::abort();
    }
}

bool isHigh(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool isLow(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The UTF-8 length of the text, or -1 when it has a NUL or an unpaired surrogate: the bytes the
// ANSI code page of the stand-in gives, worked out apart from the code under test.
long exactUtf8Length(const std::u16string& text) {
    long length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == 0) return -1;
        if (isHigh(unit) && i + 1 < text.size() && isLow(text[i + 1])) {
            length += 4;
            ++i;
        } else if (isHigh(unit) || isLow(unit)) {
            return -1;
        } else {
            length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        }
    }
    return length;
}

size_t count(const std::u16string& text, char16_t unit) {
    size_t n = 0;
    for (const char16_t c : text) n += c == unit ? 1 : 0;
    return n;
}

size_t count(const std::string& bytes, char byte) {
    size_t n = 0;
    for (const char c : bytes) n += c == byte ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const fakejni::EnvPtr env = fakejni::makeEnv();
    const jstring string = fakejni::newJavaString(env.get(), text);
    char buffer[MAX_PATH];
    WCHAR readUnits[MAX_PATH];
    size_t unitCount = 0;
    size_t length = 0;
    const bool encoded =
        toPlatformBytes(env.get(), ansiConversion(GetACP()), string, readUnits, &unitCount, buffer,
                        sizeof buffer, &length);

    require(fakejni::failures(env.get()).empty(), "JNI misuse");
    require(!fakejni::pendingException(env.get()).pending, "an exception is pending");
    require(fakejni::callCount(env.get(), fakejni::Function::CallObjectMethodV) == 0,
            "String.getBytes() was called");
    const long expected = exactUtf8Length(text);
    const bool fits = expected >= 0 && expected < static_cast<long>(sizeof buffer);
    require(encoded == fits, encoded ? "encoded a string it must refuse"
                                     : "refused a string with an exact form that fits");
    if (!encoded) return 0;

    require(length == static_cast<size_t>(expected) && buffer[length] == '\0',
            "wrong length or no terminator");
    require(std::u16string(readUnits, unitCount) == text, "the units read are not the string's");
    const std::string bytes(buffer, length);
    std::u16string back(length, u'\0');
    const int units = length == 0 ? 0
                                  : MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, buffer,
                                                        static_cast<int>(length), back.data(),
                                                        static_cast<int>(back.size()));
    back.resize(static_cast<size_t>(units > 0 ? units : 0));
    require(back == text, "the bytes do not decode back to the string");
    for (const char c : {'?', '\\', '/', '*'}) {
        require(count(bytes, c) == count(text, static_cast<char16_t>(c)),
                "a '?', '\\', '/' or '*' that the string did not hold");
    }
    return 0;
}
