// random on point2D! and point3D!, drawn through stand-in generators: the
// range of the coordinates, the zero that stays, the secure source and the
// seed taken from the value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "runtime/base/value.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/datatypes/numbers/point.h"
#include "tests/unit/random_hooks.h"

using namespace zef;

namespace {

uint32_t state = 1;
int secure_draws = 0;

// A small linear congruential stand-in for the bounded draw: 1..n, and
// -(1..-n) for a negative n.
int32_t uniform(bool secure, int32_t n) {
    if (secure) secure_draws++;
    state = state * 1103515245u + 12345u;
    uint32_t span = n < 0 ? uint32_t(-int64_t(n)) : uint32_t(n);
    int64_t r = int64_t((state >> 1) % span) + 1;
    return int32_t(n < 0 ? -r : r);
}
// The widest draw every time: the coordinate itself comes back.
int32_t widest(bool, int32_t n) { return n; }
// The narrowest: every coordinate becomes 0.
int32_t narrowest(bool, int32_t n) { return n < 0 ? -1 : 1; }

class point_random_test : public test_support::random_hooks_test {};

cell point(float x, float y) {
    cell c{};
    return *point2D::make_at(&c, x, y);
}
cell point(float x, float y, float z) {
    cell c{};
    return *point3D::make_at(&c, x, y, z);
}

TEST_F(point_random_test, coordinates_stay_between_zero_and_themselves) {
    series::hooks.random_between = uniform;
    const cell limit = point(-2.5f, 0.0f, 1e30f);
    for (bool secure : {false, true}) {
        secure_draws = 0;
        for (int i = 0; i < 200; i++) {
            cell v = limit;
            draw(&v, false, secure);
            ASSERT_EQ(type_of(&v), uint32_t(TYPE_POINT3D));
            EXPECT_LE(point_coord(&v, 0), 0.0f);
            EXPECT_GE(point_coord(&v, 0), -2.5f);
            EXPECT_EQ(point_coord(&v, 1), 0.0f);
            EXPECT_GE(point_coord(&v, 2), 0.0f);
            EXPECT_LE(point_coord(&v, 2), 1e30f);
        }
        EXPECT_EQ(secure_draws, secure ? 800 : 0);
    }
}

TEST_F(point_random_test, the_widest_and_narrowest_draws_reach_the_ends) {
    for (bool secure : {false, true}) {
        series::hooks.random_between = widest;
        cell v = point(3.5f, -7.0f);
        draw(&v, false, secure);
        EXPECT_EQ(point_coord(&v, 0), 3.5f);
        EXPECT_EQ(point_coord(&v, 1), -7.0f);
        series::hooks.random_between = narrowest;
        draw(&v, false, secure);
        EXPECT_EQ(std::fabs(point_coord(&v, 0)), 0.0f);
        EXPECT_EQ(std::fabs(point_coord(&v, 1)), 0.0f);
    }
}

TEST_F(point_random_test, seed_hashes_the_coordinates) {
    cell two = point(1.5f, 2.0f);
    float xy[2] = {point_coord(&two, 0), point_coord(&two, 1)};
    int32_t expected = int32_t(hashtable::murmur3_bytes(xy, 8));
    draw(&two, true);
    EXPECT_EQ(seeded, expected);
    EXPECT_EQ(type_of(&two), uint32_t(TYPE_UNSET));

    cell three = point(1.5f, 2.0f, 3.0f);
    float xyz[3] = {point_coord(&three, 0), point_coord(&three, 1), point_coord(&three, 2)};
    expected = int32_t(hashtable::murmur3_bytes(xyz, 12));
    draw(&three, true);
    EXPECT_EQ(seeded, expected);
    EXPECT_EQ(type_of(&three), uint32_t(TYPE_UNSET));
}

}  // namespace
