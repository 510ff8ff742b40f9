// The Windows rules for splitting the arguments of a command line (those after the program name),
// as CommandLineToArgvW and the runtime's startup read them, for tests of what the launcher
// writes. Header-only, so that the clang-built fuzz target shares it with the unit tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Blanks separate arguments outside quotes; a double quote starts or ends a quoted part, inside
// which a pair of double quotes stands for one; 2n backslashes before a double quote give n
// backslashes and the quote delimits, 2n+1 give n backslashes and a literal quote; backslashes
// before anything else are literal. A line that ends inside quotes ends its last argument.
template <typename Char>
std::vector<std::basic_string<Char>> splitWindowsArguments(const std::basic_string<Char>& line,
                                                           size_t start = 0) {
    const Char quote = Char('"');
    const Char backslash = Char('\\');
    const auto isBlank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
    std::vector<std::basic_string<Char>> arguments;
    size_t i = start;
    const size_t n = line.size();
    for (;;) {
        while (i < n && isBlank(line[i])) ++i;
        if (i >= n) return arguments;
        std::basic_string<Char> argument;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == backslash) {
                size_t backslashes = 0;
                for (; i < n && line[i] == backslash; ++i) ++backslashes;
                if (i < n && line[i] == quote) {
                    argument.append(backslashes / 2, backslash);
                    if (backslashes % 2 == 1) {
                        argument += quote;
                        ++i;
                    }
                } else {
                    argument.append(backslashes, backslash);
                }
            } else if (line[i] == quote) {
                if (quoted && i + 1 < n && line[i + 1] == quote) {
                    argument += quote;
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
}
