// Quoting of the program's arguments for a Windows command line, and the checks that keep
// cmd.exe out of a directory it would not run in.
#include "command_line.h"

#include <cstdlib>
#include <string>

namespace {

template <typename Char>
bool needsQuotes(const Char* argument) {
    if (*argument == Char{}) return true;
    for (; *argument != Char{}; ++argument) {
        const Char c = *argument;
        if (c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') ||
            c == Char('"')) {
            return true;
        }
    }
    return false;
}

// Walks `argument` as it is written between quotes and hands each piece to `emit`: a character,
// or `count` copies of one. Backslashes are literal unless a double quote follows them (inside
// the argument, or the closing one), in which case each is doubled and an inner quote gets one
// more backslash of its own.
template <typename Char, typename Emit>
void walkQuoted(const Char* argument, Emit emit) {
    const Char backslash = Char('\\');
    const Char quote = Char('"');
    emit(quote, 1);
    for (const Char* at = argument;;) {
        size_t backslashes = 0;
        while (*at == backslash) {
            ++backslashes;
            ++at;
        }
        if (*at == Char{}) {
            emit(backslash, backslashes * 2);
            break;
        }
        if (*at == quote) {
            emit(backslash, backslashes * 2 + 1);
        } else {
            emit(backslash, backslashes);
        }
        emit(*at, 1);
        ++at;
    }
    emit(quote, 1);
}

template <typename Char>
size_t quotedSize(const Char* argument) {
    if (!needsQuotes(argument)) return std::char_traits<Char>::length(argument) + 1;
    size_t size = 1;
    walkQuoted(argument, [&size](Char, size_t count) { size += count; });
    return size;
}

template <typename Char>
void quote(const Char* argument, Char* out) {
    if (!needsQuotes(argument)) {
        std::char_traits<Char>::copy(out, argument, std::char_traits<Char>::length(argument) + 1);
        return;
    }
    walkQuoted(argument, [&out](Char c, size_t count) {
        std::char_traits<Char>::assign(out, count, c);
        out += count;
    });
    *out = Char{};
}

template <typename Char>
Char** quoteAll(const Char* const* arguments, int count) {
    const size_t slots = static_cast<size_t>(count) + 1;
    size_t characters = 0;
    for (int i = 0; i < count; ++i) characters += quotedSize(arguments[i]);
    void* block = std::malloc(slots * sizeof(Char*) + characters * sizeof(Char));
    if (block == nullptr) return nullptr;
    Char** quoted = static_cast<Char**>(block);
    Char* text = reinterpret_cast<Char*>(quoted + slots);
    for (int i = 0; i < count; ++i) {
        quoted[i] = text;
        quote(arguments[i], text);
        text += quotedSize(arguments[i]);
    }
    quoted[count] = nullptr;
    return quoted;
}

template <typename Char>
bool isSwitch(const Char* argument) {
    const char shellSwitch[] = "-sh";
    for (size_t i = 0; i < sizeof shellSwitch; ++i) {
        if (argument[i] != Char(shellSwitch[i])) return false;
    }
    return true;
}

template <typename Char>
bool isSeparator(Char c) {
    return c == Char('\\') || c == Char('/');
}

template <typename Char>
bool isUnc(const Char* directory) {
    return isSeparator(directory[0]) && isSeparator(directory[1]);
}

template <typename Char>
Char asciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

template <typename Char>
bool isBatch(const Char* program) {
    size_t length = std::char_traits<Char>::length(program);
    while (length > 0 && (program[length - 1] == Char('.') || program[length - 1] == Char(' '))) {
        --length;
    }
    if (length < 4) return false;
    const Char* extension = program + length - 4;
    const char* const batchExtensions[] = {".bat", ".cmd"};
    for (const char* batch : batchExtensions) {
        bool same = true;
        for (size_t i = 0; i < 4 && same; ++i) same = asciiLower(extension[i]) == Char(batch[i]);
        if (same) return true;
    }
    return false;
}

template <typename Char>
bool runsInterpreterInUnc(const Char* directory, const Char* programOrSwitch) {
    return isUnc(directory) && (isSwitch(programOrSwitch) || isBatch(programOrSwitch));
}

}  // namespace

size_t quotedArgumentSize(const char* argument) { return quotedSize(argument); }
size_t quotedArgumentSize(const wchar_t* argument) { return quotedSize(argument); }
void quoteArgument(const char* argument, char* out) { quote(argument, out); }
void quoteArgument(const wchar_t* argument, wchar_t* out) { quote(argument, out); }

char** quoteArguments(const char* const* arguments, int count) {
    return quoteAll(arguments, count);
}

wchar_t** quoteArguments(const wchar_t* const* arguments, int count) {
    return quoteAll(arguments, count);
}

bool isShellSwitch(const char* argument) { return isSwitch(argument); }
bool isShellSwitch(const wchar_t* argument) { return isSwitch(argument); }
bool isUncPath(const char* directory) { return isUnc(directory); }
bool isUncPath(const wchar_t* directory) { return isUnc(directory); }
bool isBatchFile(const char* program) { return isBatch(program); }
bool isBatchFile(const wchar_t* program) { return isBatch(program); }

bool runsInterpreterInUncDirectory(const char* directory, const char* programOrSwitch) {
    return runsInterpreterInUnc(directory, programOrSwitch);
}

bool runsInterpreterInUncDirectory(const wchar_t* directory, const wchar_t* programOrSwitch) {
    return runsInterpreterInUnc(directory, programOrSwitch);
}
