// The physics world's collision configuration: Bullet's default one cut down to the shapes the
// world builds. Not for use outside physics/.
#pragma once

#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btEmptyCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSphereSphereCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <LinearMath/btPoolAllocator.h>

namespace boxpack {

// The world's shapes are boxes, spheres, convex hulls, compounds of them, and the empty shape
// of a body without colliders. For those this pairs the same algorithms as Bullet's
// btDefaultCollisionConfiguration (with its default construction info: GJK-EPA penetration
// depth, pools of 4096 manifolds and algorithms), so the world steps exactly as it would with
// that one; but it carries no code for triangle meshes, planes, height fields or distance
// fields, which the world never builds (the default one links them all into the program). A
// pair with such a shape finds no contacts.
//
// The empty shape counts as concave to Bullet, and the default configuration meets a convex
// shape and an empty one with its convex-concave algorithm, which finds no contacts there but
// keeps a manifold for the pair as long as the pair lasts. Manifolds decide the order the
// solver and the islands take the others in (and wake bodies a kinematic one touches), so
// EmptyPairAlgorithm keeps one just as that algorithm does, made and released at the same
// moments.
class ConvexCollisionConfiguration final : public btCollisionConfiguration {
public:
    ConvexCollisionConfiguration();
    ConvexCollisionConfiguration(const ConvexCollisionConfiguration&) = delete;
    ConvexCollisionConfiguration& operator=(const ConvexCollisionConfiguration&) = delete;

    btPoolAllocator* getPersistentManifoldPool() override { return &manifoldPool_; }
    btPoolAllocator* getCollisionAlgorithmPool() override { return &algorithmPool_; }
    btCollisionAlgorithmCreateFunc* getCollisionAlgorithmCreateFunc(int proxyType0,
                                                                    int proxyType1) override;
    btCollisionAlgorithmCreateFunc* getClosestPointsAlgorithmCreateFunc(int proxyType0,
                                                                        int proxyType1) override;

    // A convex shape against the empty shape (`swapped`: the empty one first).
    class EmptyPairAlgorithm;
    struct EmptyPairCreateFunc final : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(
            btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
            const btCollisionObjectWrapper* body1) override;
    };

private:
    btCollisionAlgorithmCreateFunc* CreateFuncFor(int proxyType0, int proxyType1, bool boxBox);

    btGjkEpaPenetrationDepthSolver penetrationSolver_;
    btConvexConvexAlgorithm::CreateFunc convexConvex_{&penetrationSolver_};
    btCompoundCollisionAlgorithm::CreateFunc compound_;
    btCompoundCollisionAlgorithm::SwappedCreateFunc swappedCompound_;
    btCompoundCompoundCollisionAlgorithm::CreateFunc compoundCompound_;
    btSphereSphereCollisionAlgorithm::CreateFunc sphereSphere_;
    btBoxBoxCollisionAlgorithm::CreateFunc boxBox_;
    EmptyPairCreateFunc emptyPair_;
    EmptyPairCreateFunc swappedEmptyPair_;
    btEmptyAlgorithm::CreateFunc none_;
    btPoolAllocator manifoldPool_;
    btPoolAllocator algorithmPool_;
};

}  // namespace boxpack
