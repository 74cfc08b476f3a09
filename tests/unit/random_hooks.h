// The datatypes' random actions draw through the generator hooks, which
// the language cannot reach until a generator is installed: a fixture for
// cases that install stand-in generators, putting the hooks back after
// each case and keeping the seed a value hands to the generator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/core/datatype.h"
#include "runtime/datatypes/series/series.h"
#include "tests/unit/runtime_fixture.h"

namespace zef::test_support {

class random_hooks_test : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_runtime();
        saved_between = series::hooks.random_between;
        saved_seed = series::hooks.random_seed;
        series::hooks.random_seed = remember_seed;
    }
    void TearDown() override {
        series::hooks.random_between = saved_between;
        series::hooks.random_seed = saved_seed;
    }
    static cell* draw(cell* value, bool seed, bool secure = false) {
        return datatype::implementation<action_sig::random>(type_of(value), ACT_RANDOM)(value, seed,
                                                                                       secure, false);
    }
    static inline int32_t seeded = 0;

private:
    static void remember_seed(int32_t seed) { seeded = seed; }
    int32_t (*saved_between)(bool, int32_t) = nullptr;
    void (*saved_seed)(int32_t) = nullptr;
};

}  // namespace zef::test_support
