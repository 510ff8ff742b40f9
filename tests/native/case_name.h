// Readable names for parameterised test cases: the case's `what`, with non-alphanumerics as '_'.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    std::string name = param.param.what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}
