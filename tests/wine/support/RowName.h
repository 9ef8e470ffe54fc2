#pragma once

#include <string>

// Names each case of a parameterised test after the `name` member of its row.
struct RowName {
    template <typename Info> std::string operator()(const Info& row) const { return row.param.name; }
};
