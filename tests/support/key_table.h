// Tables of cases: a row a case, each named for its test, and the row of keys typed on a text.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "editor/editor_codes.h"

// The name of a row's test: its `name` with each character gtest takes in no name made '_'.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};

// Keys typed on a text and the text they leave. Texts are marked: "|" the caret, "[...]" a
// selection, "\n" a CR LF. Upper-case letters are typed with Shift held; \x1b is Escape.
struct KeyCase {
    const char* name;
    const char* before;
    const char* keys;
    const char* after;
    int mode = MODE_COMMAND;  // insert_mode afterwards
    int beeps = 0;            // the beeps on the way
};

inline std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }
