/*
 * Converts between screen pixels and world points, and builds the renderer's matrices, from the
 * node's pose and the camera's public fields. HalfHeight is the shared piece: it gives half the
 * view's height at a depth, and the aspect turns that into half the width. The conversions and the
 * projection matrix apply the lens shift with the same sign, so a picked point agrees with the
 * drawn picture. No result is cached, so a changed field, pose or screen size shows in the next
 * call.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/data/Reflection.h"

namespace boxpack {

namespace {

// Keeps projections of points on the camera's plane finite.
constexpr float kMinimumDivisor = 1e-6f;

// Keeps the sign of a tiny divisor, so a point just behind the camera still projects mirrored;
// zero counts as positive.
float SafeDivisor(float v) {
    if (std::abs(v) >= kMinimumDivisor) return v;
    return v < 0.0f ? -kMinimumDivisor : kMinimumDivisor;
}

}  // namespace

void Camera::Reflect(Reflector& r) {
    r.Field("fieldOfView", fieldOfView, {.min = 1.0, .max = 179.0});
    r.Field("orthographic", orthographic);
    r.Field("orthographicSize", orthographicSize, {.min = 0.001, .max = std::nullopt});
    r.Field("nearClipPlane", nearClipPlane, {.min = 0.001, .max = std::nullopt});
    r.Field("farClipPlane", farClipPlane, {.min = 0.002, .max = std::nullopt});
    r.Field("backgroundColor", backgroundColor);
    r.Field("lensShift", lensShift);
}

std::string Camera::Validate() const {
    if (farClipPlane > nearClipPlane) return {};
    return "farClipPlane (" + std::to_string(farClipPlane) +
           ") must be greater than nearClipPlane (" + std::to_string(nearClipPlane) + ")";
}

float Camera::Aspect() const {
    const Engine& engine = GetEngine();
    return static_cast<float>(engine.ScreenWidth()) / static_cast<float>(engine.ScreenHeight());
}

float Camera::HalfHeight(float depth) const {
    // An orthographic view is equally high at every depth. In perspective the height grows with
    // depth: at 60 degrees and depth 10 the result is 10 * tan(30°), about 5.77. A negative depth
    // gives a negative result, which is what mirrors points behind the camera.
    if (orthographic) return orthographicSize;
    // Code can set any value; the projection stays defined.
    const float fov = std::clamp(fieldOfView, 1e-3f, 179.9f);
    return depth * std::tan(glm::radians(fov) * 0.5f);
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Engine& engine = GetEngine();
    // Pixels from 0 to the screen's width map to -1 to 1: on a screen 800 wide, x = 600 gives 2 *
    // 600 / 800 - 1 = 0.5.
    const float ndcX = 2.0f * screen.x / static_cast<float>(engine.ScreenWidth()) - 1.0f;
    const float ndcY = 2.0f * screen.y / static_cast<float>(engine.ScreenHeight()) - 1.0f;
    const float halfHeight = HalfHeight(screen.z);
    const Vec3 view((ndcX + lensShift.x) * halfHeight * Aspect(), (ndcY + lensShift.y) * halfHeight,
                    screen.z);
    const Node& node = GetNode();
    return node.Position() + node.Rotation() * view;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Node& node = GetNode();
    // Undoes ScreenToWorldPoint step by step in reverse: position, rotation, view size, lens
    // shift, then pixels.
    const Vec3 view = glm::inverse(node.Rotation()) * (world - node.Position());
    const float halfHeight = SafeDivisor(HalfHeight(view.z));
    const float ndcX = view.x / (halfHeight * Aspect()) - lensShift.x;
    const float ndcY = view.y / halfHeight - lensShift.y;
    const Engine& engine = GetEngine();
    return {(ndcX + 1.0f) * 0.5f * static_cast<float>(engine.ScreenWidth()),
            (ndcY + 1.0f) * 0.5f * static_cast<float>(engine.ScreenHeight()), view.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    const Vec3 origin = ScreenToWorldPoint(Vec3(screen, nearClipPlane));
    if (orthographic) return {origin, GetNode().Forward()};
    // Perspective rays fan out, so a second point under the same pixel, one unit deeper, gives the
    // direction. Orthographic rays are parallel and need no second point.
    const Vec3 further = ScreenToWorldPoint(Vec3(screen, nearClipPlane + 1.0f));
    return {origin, glm::normalize(further - origin)};
}

Mat4 Camera::ViewMatrix() const {
    const Node& node = GetNode();
    const Mat4 cameraToWorld =
        glm::translate(Mat4(1.0f), node.Position()) * glm::mat4_cast(node.Rotation());
    // The mirror is the leftmost factor, so it acts last, on points already in the node's view
    // space: a point 5 units ahead goes from z = 5 to z = -5.
    return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
}

Mat4 Camera::ProjectionMatrix() const {
    const float aspect = Aspect();
    // Code can set planes that Validate would refuse. These two limits keep near above zero and
    // far beyond near, so the depth range cannot collapse.
    const float nearPlane = std::max(nearClipPlane, 1e-4f);
    const float farPlane = std::max(farClipPlane, nearPlane * 1.001f);
    const float h = orthographic ? orthographicSize : HalfHeight(nearPlane);
    // With a half height of 5 and a vertical shift of 0.2, bottom is -4 and top is 6, so the
    // view's axis lands at -0.2 in normalised units.
    const float left = (lensShift.x - 1.0f) * h * aspect;
    const float right = (lensShift.x + 1.0f) * h * aspect;
    const float bottom = (lensShift.y - 1.0f) * h;
    const float top = (lensShift.y + 1.0f) * h;
    if (orthographic) return glm::ortho(left, right, bottom, top, nearPlane, farPlane);
    return glm::frustum(left, right, bottom, top, nearPlane, farPlane);
}

Camera* Camera::Main(Scene& scene) {
    Camera* first = nullptr;
    for (Camera* camera : scene.FindComponents<Camera>()) {
        if (!camera->Enabled()) continue;
        if (camera->GetNode().Tag() == "MainCamera") return camera;
        // Kept as the fallback while the search goes on, because a later camera may carry the tag.
        if (first == nullptr) first = camera;
    }
    return first;
}

}  // namespace boxpack
