/*
 * Tests the camera's conversions between world points, screen points and rays, in perspective and
 * orthographic mode, and how the main camera of a scene is chosen. Screen points are in pixels
 * from the bottom left, with the depth along the camera's forward axis as z. Most checks compare
 * one conversion with its inverse, with the node's pose or with the matrices, so an error in only
 * one of them shows up.
 */
#include "platform/render/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

class CameraTest : public EngineFixture {
protected:
    // The node must be declared before the camera, because members are initialised in order and
    // the camera is added to the node.
    Node* node = scene.CreateNode("Camera");
    Camera* camera = node->AddComponent<Camera>();

    // A camera somewhere, looking down and sideways, as a level's camera does.
    void PlaceTilted() {
        node->SetPosition(Vec3(2.0f, 9.0f, -7.0f));
        node->SetEulerAngles(Vec3(50.0f, 20.0f, 5.0f));
    }
};

TEST_F(CameraTest, ScreenCentreAtDepthIsThatFarAlongForward) {
    PlaceTilted();
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        for (float depth : {0.5f, 3.0f, 40.0f}) {
            // The fixture's screen is 1080 by 1920, so (540, 960) is its centre, the one pixel
            // whose perspective ray runs along forward.
            const Vec3 world = camera->ScreenToWorldPoint(Vec3(540.0f, 960.0f, depth));
            ExpectVec(world, node->Position() + node->Forward() * depth, 1e-4f,
                      ortho ? "orthographic" : "perspective");
        }
    }
}

TEST_F(CameraTest, ScreenToWorldAndBackRoundTrip) {
    PlaceTilted();
    const Vec2 screens[] = {{1080, 1920}, {1920, 1080}};
    // The last pair lies outside the screen, at 1.3 of the width and below the bottom edge, so the
    // conversions must not clamp to the screen.
    const Vec2 fractions[] = {{0, 0},       {1, 1},        {0.5f, 0.5f},
                              {0.1f, 0.9f}, {0.75f, 0.2f}, {1.3f, -0.2f}};
    for (Vec2 size : screens) {
        engine.SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
        for (bool ortho : {false, true}) {
            camera->orthographic = ortho;
            for (Vec2 f : fractions)
                for (float depth : {0.3f, 5.0f, 60.0f}) {
                    const Vec3 screen(f * size, depth);
                    const Vec3 world = camera->ScreenToWorldPoint(screen);
                    // The tolerance grows with depth because rounding in the world position does
                    // too: about 0.01 close up and 0.13 at depth 60.
                    ExpectVec(camera->WorldToScreenPoint(world), screen, 2e-3f * depth + 1e-2f,
                              (ortho ? "ortho " : "persp ") + std::to_string(size.x));
                }
        }
    }
}

TEST_F(CameraTest, WorldToScreenAndBackRoundTrip) {
    PlaceTilted();
    const Vec3 points[] = {{0, 0, 0}, {3, 1, 2}, {-4, 0.5f, 6}, {2, 9, 1}};
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        for (Vec3 p : points) {
            const Vec3 screen = camera->WorldToScreenPoint(p);
            // A positive z means the point is in front of the camera; the way back needs this
            // depth to find the same point.
            EXPECT_GT(screen.z, 0.0f);
            ExpectVec(camera->ScreenToWorldPoint(screen), p, 1e-3f, ortho ? "ortho" : "persp");
        }
    }
}

TEST_F(CameraTest, UnrotatedCameraShowsWorldRightAndUpAsScreenRightAndUp) {
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        // The node still has its initial pose here, at the origin and looking along +z, so (0, 0,
        // 5) lies on the axis.
        const Vec3 centre = camera->WorldToScreenPoint(Vec3(0, 0, 5));
        const Vec3 right = camera->WorldToScreenPoint(Vec3(1, 0, 5));
        const Vec3 up = camera->WorldToScreenPoint(Vec3(0, 1, 5));
        EXPECT_NEAR(centre.x, 540.0f, 1e-3f);
        EXPECT_NEAR(centre.y, 960.0f, 1e-3f);
        EXPECT_GT(right.x, centre.x);
        EXPECT_NEAR(right.y, centre.y, 1e-3f);
        EXPECT_GT(up.y, centre.y);
        EXPECT_NEAR(up.x, centre.x, 1e-3f);
    }
}

TEST_F(CameraTest, ViewEdgesMeetTheScreenEdges) {
    engine.SetScreenSize(1000, 2000);
    camera->fieldOfView = 60.0f;
    const float depth = 10.0f;
    // The field of view is vertical, so half of 60 degrees gives a half height of 10 * tan(30°),
    // about 5.77. The screen is half as wide as it is high, which is why the left edge lies at
    // half that distance.
    const float halfHeight = depth * std::tan(glm::radians(30.0f));
    ExpectVec(camera->WorldToScreenPoint(Vec3(0, halfHeight, depth)), Vec3(500, 2000, depth),
              1e-2f);
    ExpectVec(camera->WorldToScreenPoint(Vec3(-halfHeight * 0.5f, -halfHeight, depth)),
              Vec3(0, 0, depth), 1e-2f);

    camera->orthographic = true;
    // The orthographic size is half the visible height: 4 up and, at this aspect of 0.5, 2
    // sideways. Depth must make no difference, hence the two distances.
    camera->orthographicSize = 4.0f;
    for (float d : {1.0f, 50.0f}) {
        ExpectVec(camera->WorldToScreenPoint(Vec3(2.0f, 4.0f, d)), Vec3(1000, 2000, d), 1e-2f);
        ExpectVec(camera->WorldToScreenPoint(Vec3(-2.0f, -4.0f, d)), Vec3(0, 0, d), 1e-2f);
    }
}

TEST_F(CameraTest, PointsBehindTheCameraHaveNegativeDepthAndPlanePointsStayFinite) {
    EXPECT_LT(camera->WorldToScreenPoint(Vec3(0, 0, -3)).z, 0.0f);
    // This point has depth zero, where a plain perspective divide would give infinity.
    const Vec3 onPlane = camera->WorldToScreenPoint(Vec3(1, 1, 0));
    EXPECT_TRUE(std::isfinite(onPlane.x) && std::isfinite(onPlane.y));
}

TEST_F(CameraTest, RayThroughAScreenPointStartsOnTheNearPlaneAndPassesThroughIt) {
    PlaceTilted();
    const Vec2 pixel(200.0f, 1500.0f);
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        const Ray ray = camera->ScreenPointToRay(pixel);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        ExpectVec(ray.origin, camera->ScreenToWorldPoint(Vec3(pixel, camera->nearClipPlane)),
                  1e-4f);
        const Vec3 far = camera->ScreenToWorldPoint(Vec3(pixel, 30.0f));
        // The ray's direction has unit length, so the dot product is the distance along it to the
        // point nearest to far. If far is on the ray, GetPoint returns far itself.
        const float along = glm::dot(far - ray.origin, ray.direction);
        ExpectVec(ray.GetPoint(along), far, 1e-3f, ortho ? "ortho" : "persp");
        // Only orthographic rays are all parallel to forward; in perspective this holds for the
        // screen centre alone, as checked after the loop.
        if (ortho) ExpectVec(ray.direction, node->Forward(), 1e-5f);
    }
    camera->orthographic = false;
    ExpectVec(camera->ScreenPointToRay(Vec2(540, 960)).direction, node->Forward(), 1e-5f);
}

TEST_F(CameraTest, LensShiftMovesThePictureAndTheConversionsFollow) {
    PlaceTilted();
    const Vec3 onAxis = node->Position() + node->Forward() * 8.0f;
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        // The picture moves against the shift, in units of half the screen: 540 + 0.5 * 540 = 810
        // and 960 - 0.2 * 960 = 768.
        camera->lensShift = Vec2(-0.5f, 0.2f);
        // The axis shows at normalised (0.5, -0.2): three quarters across, 0.4 of the way up.
        ExpectVec(camera->WorldToScreenPoint(onAxis), Vec3(810.0f, 768.0f, 8.0f), 1e-2f,
                  ortho ? "ortho" : "persp");
        const Vec3 screen(100.0f, 1700.0f, 6.0f);
        ExpectVec(camera->WorldToScreenPoint(camera->ScreenToWorldPoint(screen)), screen, 1e-2f);
        const Ray ray = camera->ScreenPointToRay(Vec2(810.0f, 768.0f));
        // With a unit direction, the length of this cross product is the distance of the point
        // from the ray's line.
        EXPECT_NEAR(glm::length(glm::cross(onAxis - ray.origin, ray.direction)), 0.0f, 1e-3f);
    }
}

TEST_F(CameraTest, MatricesProjectLikeWorldToScreen) {
    PlaceTilted();
    const Vec3 points[] = {{0, 0, 0}, {3, 1, 2}, {-4, 0.5f, 6}};
    // Odd variants are orthographic, and variants 2 and 3 add a lens shift, which covers the four
    // combinations.
    for (int variant = 0; variant < 4; ++variant) {
        const bool ortho = variant % 2 == 1;
        camera->orthographic = ortho;
        camera->lensShift = variant < 2 ? Vec2(0.0f) : Vec2(0.3f, -0.25f);
        const Mat4 clip = camera->ProjectionMatrix() * camera->ViewMatrix();
        for (Vec3 p : points) {
            const Vec4 c = clip * Vec4(p, 1.0f);
            ASSERT_GT(c.w, 0.0f);
            const Vec2 ndc = Vec2(c) / c.w;
            const Vec3 expected = camera->WorldToScreenPoint(p);
            // Maps the clip range -1 to 1 onto pixels, so -1 becomes 0 and 1 becomes the full
            // 1080.
            EXPECT_NEAR((ndc.x + 1) * 0.5f * 1080, expected.x, 0.05f);
            EXPECT_NEAR((ndc.y + 1) * 0.5f * 1920, expected.y, 0.05f);
            EXPECT_GT(c.z / c.w, -1.0f);
            EXPECT_LT(c.z / c.w, 1.0f);
        }
    }
}

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheFirstActiveOne) {
    EXPECT_EQ(Camera::Main(scene), camera);
    Node* other = scene.CreateNode("Other");
    auto* second = other->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(scene), camera);
    other->SetTag("MainCamera");
    // The tag outranks creation order, but only while the tagged camera is enabled and its node
    // active, as the next steps show.
    EXPECT_EQ(Camera::Main(scene), second);
    second->SetEnabled(false);
    EXPECT_EQ(Camera::Main(scene), camera);
    second->SetEnabled(true);
    other->SetActive(false);
    EXPECT_EQ(Camera::Main(scene), camera);
    node->SetActive(false);
    // The tagged node is still inactive at this point, so neither camera qualifies and the result
    // is null rather than a fallback.
    EXPECT_EQ(Camera::Main(scene), nullptr);
    other->SetActive(true);
    scene.Destroy(other);
    // No frame runs after Destroy, so a destroyed node's camera must stop counting at once, even
    // though it was active and tagged.
    EXPECT_EQ(Camera::Main(scene), nullptr);
}

}  // namespace
}  // namespace boxpack::test
