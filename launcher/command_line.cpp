// Quoting of the program's arguments for a Windows command line, the command line of cmd.exe for
// a batch file, and the checks that keep cmd.exe out of a directory it would not run in.
#include "command_line.h"

#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

// An empty argument is quoted so that it still shows up as "" on the command line. Any space, tab,
// newline, vertical tab or double quote also forces quotes. Every other argument is copied as it
// stands, backslashes included.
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
        // Backslashes at the end come before the closing quote, so they are doubled like those
        // before an inner quote.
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
    // The size counts the terminating character: abc needs 4. The single 1 covers the terminator,
    // which walkQuoted never emits.
    if (!needsQuotes(argument)) return std::char_traits<Char>::length(argument) + 1;
    size_t size = 1;
    walkQuoted(argument, [&size](Char, size_t count) { size += count; });
    return size;
}

// `out` must have room for quotedSize(argument) characters, terminator included.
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

// Makes one malloc block: count + 1 pointer slots, then all the quoted texts. A single free
// releases everything, and the array ends in a null pointer. Returns nullptr when malloc fails.
template <typename Char>
Char** quoteAll(const Char* const* arguments, int count) {
    const size_t slots = static_cast<size_t>(count) + 1;
    size_t characters = 0;
    for (int i = 0; i < count; ++i) characters += quotedSize(arguments[i]);
    void* block = std::malloc(slots * sizeof(Char*) + characters * sizeof(Char));
    if (block == nullptr) return nullptr;
    Char** quoted = static_cast<Char**>(block);
    // The texts start right after the pointer slots, so each text's room is exactly the quotedSize
    // added up above.
    Char* text = reinterpret_cast<Char*>(quoted + slots);
    for (int i = 0; i < count; ++i) {
        quoted[i] = text;
        quote(arguments[i], text);
        // Moves past the terminator too, because quotedSize includes it.
        text += quotedSize(arguments[i]);
    }
    quoted[count] = nullptr;
    return quoted;
}

template <typename Char>
bool isSwitch(const Char* argument) {
    // The loop also compares the terminating '\0', so only exactly -sh matches; -shx fails on its
    // fourth character. A shorter argument stops at its first mismatch and is not read past.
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
    // Both two-backslash and two-slash starts count, as do mixed ones such as \/.
    return isSeparator(directory[0]) && isSeparator(directory[1]);
}

template <typename Char>
Char asciiLower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// The length of `program` without the trailing dots and spaces Windows drops from a file name.
template <typename Char>
size_t nameLength(const Char* program) {
    // For example, run.bat. and run.bat followed by a space both end up checked as run.bat.
    size_t length = std::char_traits<Char>::length(program);
    while (length > 0 && (program[length - 1] == Char('.') || program[length - 1] == Char(' '))) {
        --length;
    }
    return length;
}

// Whether the first `length` characters of `program` end in `ending` (ASCII lower case), in any
// case.
template <typename Char>
bool endsWith(const Char* program, size_t length, const char* ending) {
    const size_t endingLength = std::char_traits<char>::length(ending);
    if (length < endingLength) return false;
    const Char* tail = program + length - endingLength;
    for (size_t i = 0; i < endingLength; ++i) {
        if (asciiLower(tail[i]) != Char(ending[i])) return false;
    }
    return true;
}

template <typename Char>
bool isFull(const Char* path) {
    if (isUnc(path)) return true;
    const Char drive = asciiLower(path[0]);
    // A drive letter in either case, a colon, and a separator: C:\x and c:/x are full, but C:x and
    // \x are not.
    return drive >= Char('a') && drive <= Char('z') && path[1] == Char(':') && isSeparator(path[2]);
}

template <typename Char>
bool isBatch(const Char* program) {
    const size_t length = nameLength(program);
    return endsWith(program, length, ".bat") || endsWith(program, length, ".cmd");
}

template <typename Char>
bool isInterpreter(const Char* program) {
    const size_t length = nameLength(program);
    if (!endsWith(program, length, "cmd.exe")) return false;
    // The 7 is the length of "cmd.exe". The name must stand alone or follow a separator or a drive
    // colon, so C:\Windows\cmd.exe and C:cmd.exe match but xcmd.exe does not.
    const size_t start = length - 7;
    return start == 0 || isSeparator(program[start - 1]) || program[start - 1] == Char(':');
}

template <typename Char>
bool runsInterpreterInUnc(const Char* directory, const Char* programOrSwitch) {
    // The program counts as running cmd.exe when it is the -sh switch, a batch file, or cmd.exe
    // itself.
    return isUnc(directory) && (isSwitch(programOrSwitch) || isBatch(programOrSwitch) ||
                                isInterpreter(programOrSwitch));
}

// --- the command line of cmd.exe for a batch file

template <typename Char>
bool isRefusedForBatch(Char c) {
    // These characters are refused wherever they appear in a batch argument or script name, and no
    // quoting is tried.
    return c == Char('"') || c == Char('%') || c == Char('\r') || c == Char('\n');
}

template <typename Char>
bool needsQuotesForBatch(Char c) {
    // Casting to unsigned keeps characters above 0x7F, which are negative as a signed char, from
    // passing the <= 0x20 test.
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    if (code <= 0x20 || code == 0x7F) return true;
    for (const char special : {'&', '|', '<', '>', '^', '(', ')', ',', ';', '=', '!'}) {
        if (c == Char(special)) return true;
    }
    return false;
}

template <typename Char>
BatchForm batchForm(const Char* argument) {
    // An empty argument is written as "" so that it still counts as an argument.
    BatchForm form = *argument == Char{} ? BatchForm::kQuoted : BatchForm::kBare;
    for (; *argument != Char{}; ++argument) {
        // A refused character wins over any need for quotes, even after earlier characters asked
        // for them.
        if (isRefusedForBatch(*argument)) return BatchForm::kRefused;
        if (needsQuotesForBatch(*argument)) form = BatchForm::kQuoted;
    }
    return form;
}

template <typename Char>
bool scriptRefused(const Char* script) {
    for (; *script != Char{}; ++script) {
        if (isRefusedForBatch(*script)) return true;
    }
    return false;
}

template <typename Char>
bool holdsNoDirectory(const Char* script) {
    for (; *script != Char{}; ++script) {
        // A separator or a drive colon anywhere means the script already names a directory.
        if (isSeparator(*script) || *script == Char(':')) return false;
    }
    return true;
}

// Hands each character of the line to `emit`. The caller has checked that nothing is refused.
template <typename Char, typename Emit>
void walkBatchLine(const Char* script, const Char* const* arguments, int count, Emit emit) {
    const auto ascii = [&emit](const char* text) {
        for (; *text != '\0'; ++text) emit(Char(*text));
    };
    const auto copy = [&emit](const Char* text) {
        for (; *text != Char{}; ++text) emit(*text);
    };
    // The line is the switches, then an opening quote around the whole command, then "script",
    // then the arguments, then the closing quote. For example, run.bat with a and b c gives the
    // switches followed by "".\run.bat" a "b c"".
    ascii(kBatchSwitches);
    ascii("\"\"");
    // A bare script name is written as .\name.
    if (holdsNoDirectory(script)) ascii(".\\");
    copy(script);
    emit(Char('"'));
    for (int i = 0; i < count; ++i) {
        emit(Char(' '));
        const bool quoted = batchForm(arguments[i]) == BatchForm::kQuoted;
        // Bare arguments contain nothing that needs quotes, so they are copied as they are.
        if (!quoted) {
            copy(arguments[i]);
            continue;
        }
        emit(Char('"'));
        size_t trailingBackslashes = 0;
        for (const Char* at = arguments[i]; *at != Char{}; ++at) {
            emit(*at);
            trailingBackslashes = *at == Char('\\') ? trailingBackslashes + 1 : 0;
        }
        for (; trailingBackslashes > 0; --trailingBackslashes) emit(Char('\\'));
        emit(Char('"'));
    }
    emit(Char('"'));
}

template <typename Char>
size_t batchLineSize(const Char* script, const Char* const* arguments, int count) {
    // A result of 0 means refused, because any real line is at least its terminator. The checks
    // here are the ones walkBatchLine expects to have been made.
    if (scriptRefused(script)) return 0;
    for (int i = 0; i < count; ++i) {
        if (batchForm(arguments[i]) == BatchForm::kRefused) return 0;
    }
    // The 1 is for the terminator, which walkBatchLine does not emit.
    size_t size = 1;
    walkBatchLine(script, arguments, count, [&size](Char) { ++size; });
    return size;
}

// `out` must have room for the nonzero size batchLineSize returned for the same script and
// arguments.
template <typename Char>
void writeBatchLine(const Char* script, const Char* const* arguments, int count, Char* out) {
    walkBatchLine(script, arguments, count, [&out](Char c) { *out++ = c; });
    *out = Char{};
}

}  // namespace

// The public functions below pass the narrow and wide forms straight through to the shared
// templates.
size_t quotedArgumentSize(const char* argument) { return quotedSize(argument); }
size_t quotedArgumentSize(const wchar_t* argument) { return quotedSize(argument); }
void quoteArgument(const char* argument, char* out) { quote(argument, out); }
void quoteArgument(const wchar_t* argument, wchar_t* out) { quote(argument, out); }

// Free the result with a single free. A null result means the allocation failed.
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
bool isFullPath(const char* path) { return isFull(path); }
bool isFullPath(const wchar_t* path) { return isFull(path); }
bool isBatchFile(const char* program) { return isBatch(program); }
bool isBatchFile(const wchar_t* program) { return isBatch(program); }
bool isCommandInterpreter(const char* program) { return isInterpreter(program); }
bool isCommandInterpreter(const wchar_t* program) { return isInterpreter(program); }

bool runsInterpreterInUncDirectory(const char* directory, const char* programOrSwitch) {
    return runsInterpreterInUnc(directory, programOrSwitch);
}

bool runsInterpreterInUncDirectory(const wchar_t* directory, const wchar_t* programOrSwitch) {
    return runsInterpreterInUnc(directory, programOrSwitch);
}

BatchForm batchArgumentForm(const char* argument) { return batchForm(argument); }
BatchForm batchArgumentForm(const wchar_t* argument) { return batchForm(argument); }

// Returns 0 when the script or any argument holds a refused character. In that case
// writeBatchCommand must not be called.
size_t batchCommandSize(const char* script, const char* const* arguments, int count) {
    return batchLineSize(script, arguments, count);
}

size_t batchCommandSize(const wchar_t* script, const wchar_t* const* arguments, int count) {
    return batchLineSize(script, arguments, count);
}

void writeBatchCommand(const char* script, const char* const* arguments, int count, char* out) {
    writeBatchLine(script, arguments, count, out);
}

void writeBatchCommand(const wchar_t* script, const wchar_t* const* arguments, int count,
                       wchar_t* out) {
    writeBatchLine(script, arguments, count, out);
}
