#pragma once

// Each engine, with the register's busiest statements on the engine's own
// connection and through Qt's driver alone: both paths must store and read the same.

#include "register/register.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace oplever::test {

struct Path {
    Engine engine;
    bool direct;
};

inline std::string pathName(const testing::TestParamInfo<Path>& info) {
    return std::string(info.param.engine == Engine::Sqlite ? "Sqlite" : "Postgres") +
           (info.param.direct ? "" : "ThroughDriver");
}

inline void PrintTo(const Path& path, std::ostream* out) {
    *out << (path.engine == Engine::Sqlite ? "SQLite" : "PostgreSQL")
         << (path.direct ? "" : " through the driver");
}

// Every engine on both paths, for INSTANTIATE_TEST_SUITE_P.
inline const auto kAllPaths =
    testing::Values(Path{Engine::Sqlite, true}, Path{Engine::Postgres, true},
                    Path{Engine::Sqlite, false}, Path{Engine::Postgres, false});

inline std::unique_ptr<Register> openOn(const ScratchRegister& scratch, bool direct) {
    return Register::open(scratch.location(), Register::OpenOptions{direct});
}

} // namespace oplever::test
