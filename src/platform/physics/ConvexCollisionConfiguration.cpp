#include "platform/physics/ConvexCollisionConfiguration.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>

namespace boxpack {

namespace {

// btDefaultCollisionConstructionInfo's pool sizes, and its algorithm pool's element: the
// largest of its algorithms, rounded as it rounds it.
constexpr int kPoolSize = 4096;
constexpr int kAlgorithmSize =
    (std::max({sizeof(btConvexConvexAlgorithm), sizeof(btConvexConcaveCollisionAlgorithm),
               sizeof(btCompoundCollisionAlgorithm),
               sizeof(btCompoundCompoundCollisionAlgorithm)}) +
     16) &
    0xffffffffffff0;

}  // namespace

// What btConvexConcaveCollisionAlgorithm does with the empty shape: a manifold from the
// dispatcher for the pair (the convex object first), cleared when made, handed to the result
// on every test, cleared and released when the pair ends; no contacts, no time of impact.
class ConvexCollisionConfiguration::EmptyPairAlgorithm final
    : public btActivatingCollisionAlgorithm {
public:
    EmptyPairAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                       const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                       bool swapped)
        : btActivatingCollisionAlgorithm(info, body0, body1),
          dispatcher_(info.m_dispatcher1),
          swapped_(swapped) {
        const btCollisionObjectWrapper* convex = swapped ? body1 : body0;
        const btCollisionObjectWrapper* empty = swapped ? body0 : body1;
        manifold_ =
            dispatcher_->getNewManifold(convex->getCollisionObject(), empty->getCollisionObject());
        dispatcher_->clearManifold(manifold_);
    }
    ~EmptyPairAlgorithm() override {
        dispatcher_->clearManifold(manifold_);
        dispatcher_->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* body0,
                          const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                          btManifoldResult* result) override {
        const btCollisionObjectWrapper* convex = swapped_ ? body1 : body0;
        const btCollisionObjectWrapper* empty = swapped_ ? body0 : body1;
        if (!convex->getCollisionShape()->isConvex()) return;
        result->setPersistentManifold(manifold_);
        manifold_->setBodies(convex->getCollisionObject(), empty->getCollisionObject());
        result->refreshContactPoints();
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1.0f;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_ != nullptr) manifolds.push_back(manifold_);
    }

private:
    btDispatcher* dispatcher_;
    btPersistentManifold* manifold_ = nullptr;
    bool swapped_;
};

btCollisionAlgorithm* ConvexCollisionConfiguration::EmptyPairCreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(EmptyPairAlgorithm));
    return new (memory) EmptyPairAlgorithm(info, body0, body1, m_swapped);
}

ConvexCollisionConfiguration::ConvexCollisionConfiguration()
    : manifoldPool_(sizeof(btPersistentManifold), kPoolSize),
      algorithmPool_(kAlgorithmSize, kPoolSize) {
    swappedEmptyPair_.m_swapped = true;
}

btCollisionAlgorithmCreateFunc* ConvexCollisionConfiguration::CreateFuncFor(int type0, int type1,
                                                                            bool boxBox) {
    // The default configuration's order of tests, less those for shapes never built here.
    if (type0 == SPHERE_SHAPE_PROXYTYPE && type1 == SPHERE_SHAPE_PROXYTYPE) return &sphereSphere_;
    if (boxBox && type0 == BOX_SHAPE_PROXYTYPE && type1 == BOX_SHAPE_PROXYTYPE) return &boxBox_;
    const bool convex0 = btBroadphaseProxy::isConvex(type0);
    const bool convex1 = btBroadphaseProxy::isConvex(type1);
    if (convex0 && convex1) return &convexConvex_;
    if (convex0 && type1 == EMPTY_SHAPE_PROXYTYPE) return &emptyPair_;
    if (convex1 && type0 == EMPTY_SHAPE_PROXYTYPE) return &swappedEmptyPair_;
    // Triangle meshes, planes, height fields and distance fields: none built, no contacts.
    if ((convex0 && btBroadphaseProxy::isConcave(type1)) ||
        (convex1 && btBroadphaseProxy::isConcave(type0)))
        return &none_;
    const bool compound0 = btBroadphaseProxy::isCompound(type0);
    const bool compound1 = btBroadphaseProxy::isCompound(type1);
    if (compound0 && compound1) return &compoundCompound_;
    if (compound0) return &compound_;
    if (compound1) return &swappedCompound_;
    return &none_;
}

btCollisionAlgorithmCreateFunc* ConvexCollisionConfiguration::getCollisionAlgorithmCreateFunc(
    int proxyType0, int proxyType1) {
    return CreateFuncFor(proxyType0, proxyType1, true);
}

btCollisionAlgorithmCreateFunc* ConvexCollisionConfiguration::getClosestPointsAlgorithmCreateFunc(
    int proxyType0, int proxyType1) {
    // The default configuration finds the closest points of two boxes with the convex one.
    return CreateFuncFor(proxyType0, proxyType1, false);
}

}  // namespace boxpack
