/*
 * Compares glm vectors, rotations and matrices within a tolerance and returns a gtest result that
 * carries the mismatching values, so a failed EXPECT_TRUE prints them.
 */
#pragma once

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace zindle::testing {

inline ::testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    // Straight-line distance, not per axis: 0.00008 off on all three axes is about 0.00014 and
    // fails at 1e-4. A NaN fails too.
    if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
           << expected.y << ", " << expected.z << ")";
}

// The same rotation: q and -q turn everything alike.
inline ::testing::AssertionResult SameRotation(glm::quat actual, glm::quat expected,
                                               float tolerance = 1e-4f) {
    // For unit quaternions, which this needs, the dot is the cosine of half the angle between
    // them, so 1e-4 lets through about 1.6 degrees.
    if (1 - std::abs(glm::dot(actual, expected)) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(w " << actual.w << ", " << actual.x << ", " << actual.y << ", " << actual.z << ") is not (w "
           << expected.w << ", " << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline ::testing::AssertionResult NearMatrix(const glm::mat4& actual, const glm::mat4& expected,
                                             float tolerance = 1e-4f) {
    // glm indexes the column first, so the message's [c][r] is column, then row; the first element
    // that is off ends the search.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(actual[c][r] - expected[c][r]) > tolerance)
                return ::testing::AssertionFailure() << "element [" << c << "][" << r << "] is "
                                                     << actual[c][r] << ", not " << expected[c][r];
    return ::testing::AssertionSuccess();
}

} // namespace zindle::testing
