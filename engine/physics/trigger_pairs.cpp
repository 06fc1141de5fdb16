// Closed-form tests for a box or capsule against a sphere when either side is a trigger: the
// distance from the sphere's centre to the box (rounded by its margin, as Bullet's convex path
// sees it) or to the capsule's segment. Solid pairs keep Bullet's own algorithms.
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_world.h"

namespace ld::physics_detail {

namespace {

bool isTrigger(const btCollisionObjectWrapper* w) { return !w->getCollisionObject()->hasContactResponse(); }

/// Signed distance from a point (in the shape's own frame) to a box or a capsule, with the unit
/// normal from the shape towards the point. False for any other shape.
bool distanceTo(const btCollisionShape& shape, const btVector3& p, btScalar& distance, btVector3& normal) {
    btVector3 core(0, 0, 0); // the part the margin rounds: a box's inner box, a capsule's segment
    btScalar margin = 0;
    if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto& box = static_cast<const btBoxShape&>(shape);
        core = box.getHalfExtentsWithoutMargin();
        margin = box.getMargin();
    } else if (shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto& capsule = static_cast<const btCapsuleShape&>(shape);
        core[capsule.getUpAxis()] = capsule.getHalfHeight();
        margin = capsule.getRadius();
    } else {
        return false;
    }
    const btVector3 q(std::clamp(p.x(), -core.x(), core.x()), std::clamp(p.y(), -core.y(), core.y()),
                      std::clamp(p.z(), -core.z(), core.z()));
    const btVector3 d = p - q;
    const btScalar len = d.length();
    if (len > SIMD_EPSILON) {
        normal = d / len;
        distance = len - margin;
        return true;
    }
    // Inside the core: out through the nearest face.
    int axis = 0;
    btScalar room = core.x() - std::abs(p.x());
    for (int i = 1; i < 3; ++i) {
        const btScalar r = core[i] - std::abs(p[i]);
        if (r < room) {
            room = r;
            axis = i;
        }
    }
    normal.setZero();
    normal[axis] = p[axis] < 0 ? -1 : 1;
    distance = -room - margin;
    return true;
}

/// A box or capsule against a sphere, one contact point at most.
class SphereTriggerAlgorithm : public btActivatingCollisionAlgorithm {
public:
    SphereTriggerAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                           const btCollisionObjectWrapper* w1, bool sphereFirst)
        : btActivatingCollisionAlgorithm(ci, w0, w1), sphereFirst_(sphereFirst) {
        if (m_dispatcher->needsCollision(w0->getCollisionObject(), w1->getCollisionObject()))
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
    }
    ~SphereTriggerAlgorithm() override {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* result) override {
        if (!manifold_) return;
        result->setPersistentManifold(manifold_);
        const btCollisionObjectWrapper* sphereWrap = sphereFirst_ ? w0 : w1;
        const btCollisionObjectWrapper* otherWrap = sphereFirst_ ? w1 : w0;
        const auto* sphere = static_cast<const btSphereShape*>(sphereWrap->getCollisionShape());
        const btTransform& at = otherWrap->getWorldTransform();
        const btVector3 centre = sphereWrap->getWorldTransform().getOrigin();
        btScalar distance = 0;
        btVector3 localNormal;
        if (!distanceTo(*otherWrap->getCollisionShape(), at.invXform(centre), distance, localNormal)) return;
        const btScalar radius = sphere->getRadius();
        distance -= radius;
        if (distance < manifold_->getContactBreakingThreshold()) {
            const btVector3 n = at.getBasis() * localNormal; // from the other shape towards the sphere
            const btVector3 onSphere = centre - n * radius;
            // The point and the normal are given on the second object, the normal towards the first.
            if (sphereFirst_)
                result->addContactPoint(n, onSphere - n * distance, distance);
            else
                result->addContactPoint(-n, onSphere, distance);
        }
        result->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_) manifolds.push_back(manifold_);
    }

private:
    btPersistentManifold* manifold_ = nullptr;
    bool sphereFirst_;
};

} // namespace

btCollisionAlgorithm* TriggerPairCreateFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                      const btCollisionObjectWrapper* w0,
                                                                      const btCollisionObjectWrapper* w1) {
    if (!isTrigger(w0) && !isTrigger(w1)) return fallback->CreateCollisionAlgorithm(ci, w0, w1);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereTriggerAlgorithm));
    return new (mem) SphereTriggerAlgorithm(ci, w0, w1, sphereFirst);
}

void installTriggerPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                         TriggerPairCreateFunc (&funcs)[4]) {
    const int others[2] = {BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE};
    for (int i = 0; i < 2; ++i) {
        TriggerPairCreateFunc& sphereFirst = funcs[2 * i];
        TriggerPairCreateFunc& sphereSecond = funcs[2 * i + 1];
        sphereFirst.sphereFirst = true;
        sphereFirst.fallback = config.getCollisionAlgorithmCreateFunc(SPHERE_SHAPE_PROXYTYPE, others[i]);
        sphereSecond.sphereFirst = false;
        sphereSecond.fallback = config.getCollisionAlgorithmCreateFunc(others[i], SPHERE_SHAPE_PROXYTYPE);
        dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, others[i], &sphereFirst);
        dispatcher.registerCollisionCreateFunc(others[i], SPHERE_SHAPE_PROXYTYPE, &sphereSecond);
    }
}

} // namespace ld::physics_detail
