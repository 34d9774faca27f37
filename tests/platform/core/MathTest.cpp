/*
 * Checks the conversion between Euler angles and quaternions by round trips and by one rotation
 * with a known result.
 */
#include "platform/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace boxpack::test {
namespace {

TEST(MathTest, EulerRoundTrips) {
    for (Vec3 e : {Vec3(0, 0, 0), Vec3(30, 45, 60), Vec3(350, 10, 200), Vec3(89, 0, 0),
                   Vec3(0, 270, 0), Vec3(10, 20, 30)}) {
        const Vec3 back = EulerFromQuat(QuatFromEuler(e));
        const Quat a = QuatFromEuler(e), b = QuatFromEuler(back);
        // q and -q are the same rotation, so the dot product may come out as 1 or -1.
        EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
    }
    // The editor's order: z, then x, then y.
    const Vec3 v = QuatFromEuler({90, 90, 0}) * Vec3(0, 0, 1);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, -1.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace boxpack::test
