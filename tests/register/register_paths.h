#pragma once

// Each engine, for the tests that store and read the same on both.

#include "register/register.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace oplever::test {

struct Path {
    Engine engine;
};

inline std::string pathName(const testing::TestParamInfo<Path>& info) {
    return info.param.engine == Engine::Sqlite ? "Sqlite" : "Postgres";
}

inline void PrintTo(const Path& path, std::ostream* out) {
    *out << (path.engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

// Every engine, for INSTANTIATE_TEST_SUITE_P.
inline const auto kAllPaths = testing::Values(Path{Engine::Sqlite}, Path{Engine::Postgres});

inline std::unique_ptr<Register> openOn(const ScratchRegister& scratch) {
    return Register::open(scratch.location());
}

} // namespace oplever::test
