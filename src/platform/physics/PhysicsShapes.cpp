// Physics: collider shapes (boxes, spheres, convex hulls of meshes) as Bullet shapes and as the
// planes the exact ray tests use.
#include "platform/physics/Physics.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsWorld.h"

namespace boxpack {

// Computes the hull at full size for the exact ray planes, then a shrunken one for Bullet, which
// adds a margin around its shape. Returns false, with no shape set, when the points span no face.
bool Physics::World::BuildHull(PhysicsColliderEntry& e, const Mesh& mesh, Vec3 scale) {
    if (mesh.vertices.empty()) return false;
    std::vector<Vec3> points;
    points.reserve(mesh.vertices.size());
    for (const Vec3& v : mesh.vertices) points.push_back(v * scale);

    btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(Vec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    // A hull with volume has at least four faces; a flat one comes back as its two sides; points
    // on a line or a single point make no faces at all.
    if (hull.faces.size() < 2) return false;

    // The mean of the hull's vertices lies within the hull, so it tells the outward side of a face
    // from the inward one.
    DVec3 centroid(0.0);
    for (int i = 0; i < hull.vertices.size(); ++i) centroid += DVec3(FromBt(hull.vertices[i]));
    centroid /= static_cast<double>(hull.vertices.size());

    auto faceVertices = [&hull](int face) {
        std::vector<DVec3> out;
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[face]];
        const btConvexHullComputer::Edge* edge = first;
        do {
            out.emplace_back(FromBt(hull.vertices[edge->getTargetVertex()]));
            edge = edge->getNextEdgeOfFace();
        } while (edge != first);
        return out;
    };
    // Newell's normal, turned to face away from the centroid.
    auto facePlane = [&centroid](const std::vector<DVec3>& v, bool& ok) {
        // Summing over every edge avoids relying on three vertices that might lie on one line. For
        // the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge adds anything, giving
        // (0, 0, 2): the length is twice the area.
        DVec3 n(0.0);
        for (size_t i = 0; i < v.size(); ++i) {
            const DVec3& a = v[i];
            const DVec3& b = v[(i + 1) % v.size()];
            n += DVec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                       (a.x - b.x) * (a.y + b.y));
        }
        const double len = glm::length(n);
        ok = len > 0.0;
        Plane p{ok ? n / len : DVec3(0.0), 0.0};
        double offset = -INFINITY;
        for (const DVec3& x : v) offset = std::max(offset, glm::dot(p.normal, x));
        p.offset = offset;
        // A centroid beyond the plane means the normal points inward, so normal and offset are
        // negated together.
        if (glm::dot(p.normal, centroid) > p.offset) p = Plane{-p.normal, -p.offset};
        return p;
    };

    e.planes.clear();
    const bool flat = hull.faces.size() == 2;
    if (flat) {
        // Both sides from one plane, negated exactly, so a ray crossing it enters and leaves at
        // the same distance; the polygon's edges bound it sideways.
        const std::vector<DVec3> polygon = faceVertices(0);
        bool ok = false;
        const Plane front = facePlane(polygon, ok);
        if (!ok) return false;
        e.planes.push_back(front);
        e.planes.push_back(Plane{-front.normal, -front.offset});
        for (size_t i = 0; i < polygon.size(); ++i) {
            const DVec3& a = polygon[i];
            const DVec3& b = polygon[(i + 1) % polygon.size()];
            // Edge cross face normal lies in the polygon's plane, at right angles to the edge.
            // With edge (1,0,0) and normal (0,0,1) it is (0,-1,0), which already points away from
            // a centroid at (0.5, 0.5, 0).
            DVec3 n = glm::cross(b - a, front.normal);
            const double len = glm::length(n);
            // Coincident vertices give no direction, and dividing by zero would put NaN in the
            // plane.
            if (len == 0.0) continue;
            n /= len;
            if (glm::dot(n, centroid - a) > 0.0) n = -n;
            e.planes.push_back(Plane{n, glm::dot(n, a)});
        }
    } else {
        for (int f = 0; f < hull.faces.size(); ++f) {
            bool ok = false;
            const Plane p = facePlane(faceVertices(f), ok);
            if (ok) e.planes.push_back(p);
        }
    }

    btConvexHullComputer shrunk;
    float margin = kFlatHullMargin;
    const btConvexHullComputer* source = &hull;
    if (!flat) {
        // The last argument caps the shrink at a quarter of the hull's inner radius, so small
        // meshes do not vanish: an inner radius of 0.1 allows at most 0.025. The return value is
        // the shrink really applied, and it becomes the margin.
        const btScalar done = shrunk.compute(&points[0].x, sizeof(Vec3),
                                             static_cast<int>(points.size()), kHullMargin, 0.25f);
        if (done > 0.0f && shrunk.vertices.size() >= 4) {
            margin = done;
            source = &shrunk;
        }
    }
    // Bullet copies the points, so the local hulls may go out of scope.
    auto shape = std::make_unique<btConvexHullShape>(&source->vertices[0].x(),
                                                     source->vertices.size(), sizeof(btVector3));
    shape->setMargin(margin);
    // The bounds cached at construction used the former margin, so they are computed again.
    shape->recalcLocalAabb();
    e.shape = std::move(shape);
    return true;
}

// An empty e.shape afterwards means the collider has no usable shape; non-finite sizes and missing
// meshes end that way.
void Physics::World::BuildShape(PhysicsColliderEntry& e, const ColliderGeometry& g, Vec3 scale) {
    e.shape.reset();
    e.planes.clear();
    const Vec3 s = glm::abs(scale);
    switch (g.shape) {
        case ColliderShape::Box: {
            // Size (2, 1, 1) under scale (1, -3, 1) gives half extents (1, 1.5, 0.5).
            const Vec3 half = glm::abs(g.size) * s * 0.5f;
            if (!IsFinite(half)) break;
            e.halfExtents = DVec3(half);
            e.shape = std::make_unique<btBoxShape>(ToBt(half));
            break;
        }
        case ColliderShape::Sphere: {
            // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5
            // with scale (1, 3, 2) becomes 1.5.
            const float r = std::abs(g.radius) * std::max({s.x, s.y, s.z});
            if (!std::isfinite(r)) break;
            e.radius = r;
            e.shape = std::make_unique<btSphereShape>(r);
            break;
        }
        case ColliderShape::ConvexMesh:
            if (g.mesh && IsFinite(s)) BuildHull(e, *g.mesh, s);
            break;
    }
    if (e.shape) e.shape->setUserPointer(&e);
}

}  // namespace boxpack
