#include "game/rails/board_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_data.h"
#include "game/rails/routes.h"

namespace ld::game {

void BoardCamera::describe(ClassBuilder<BoardCamera>& b) {
    b.name("BoardCamera")
        .field("area", &BoardCamera::area)
        .field("margin", &BoardCamera::margin)
        .field("topClear", &BoardCamera::topClear)
        .field("cornerSizes", &BoardCamera::cornerSizes)
        .field("endCornerSizes", &BoardCamera::endCornerSizes)
        .field("endRadius", &BoardCamera::endRadius)
        .field("endHeight", &BoardCamera::endHeight)
        .check([](const BoardCamera& c) {
            if (c.cornerSizes.size() > 4 || c.endCornerSizes.size() > 4)
                return std::string("cornerSizes and endCornerSizes have four corners at most");
            if (!(c.margin >= 0)) return std::string("margin must not be negative");
            return std::string();
        });
}

namespace {

/// A renderer's mesh bounds in its object's space: a mesh file's own, else the primitive's.
void meshBounds(const MeshRenderer& r, Vec3& lo, Vec3& hi) {
    if (r.meshFile) {
        lo = r.meshFile->boundsMin;
        hi = r.meshFile->boundsMax;
        return;
    }
    const bool tall = r.mesh == "cylinder" || r.mesh == "capsule"; // 2 high, 1 wide
    hi = {0.5f, tall ? 1.0f : 0.5f, 0.5f};
    lo = -hi;
}

void collect(const Object& o, const Mat4& view, std::vector<Vec2>& out) {
    if (!o.activeSelf()) return;
    if (const auto* r = o.getComponent<MeshRenderer>(); r && r->enabled()) {
        Vec3 lo, hi;
        meshBounds(*r, lo, hi);
        for (int k = 0; k < 8; ++k) {
            const Vec3 local{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
            const Vec4 c = view * Vec4(o.transform().transformPoint(local), 1);
            out.push_back({c.x, c.y});
        }
    }
    for (const Object* child : o.transform().children()) collect(*child, view, out);
}

bool under(const Object& o, const Object& root) {
    for (const Object* p = &o; p; p = p->transform().parent())
        if (p == &root) return true;
    return false;
}

/// Keeps, in each quarter, the points no other point of that quarter lies beyond on both axes:
/// a point further out across and up asks for at least as large a half height, whatever the
/// lift and the corners, so the others never decide.
std::vector<Vec2> outermost(const std::vector<Vec2>& points) {
    std::vector<Vec2> kept;
    for (int quarter = 0; quarter < 4; ++quarter) {
        std::vector<Vec2> q;
        for (const Vec2 p : points)
            if ((p.x >= 0) == bool(quarter & 1) && (p.y >= 0) == bool(quarter & 2)) q.push_back(p);
        std::sort(q.begin(), q.end(), [](Vec2 a, Vec2 b) {
            return std::abs(a.x) != std::abs(b.x) ? std::abs(a.x) > std::abs(b.x) : std::abs(a.y) > std::abs(b.y);
        });
        float highest = -1;
        for (const Vec2 p : q)
            if (std::abs(p.y) > highest) {
                kept.push_back(p);
                highest = std::abs(p.y);
            }
    }
    return kept;
}

} // namespace

std::vector<Vec2> BoardCamera::meshPoints() const {
    std::vector<Vec2> points;
    if (const Object* root = area.get()) collect(*root, object().requireComponent<Camera>().viewMatrix(), points);
    return points;
}

std::vector<Vec2> BoardCamera::endPoints() const {
    std::vector<Vec2> points;
    const Object* root = area.get();
    if (!root) return points;
    const Mat4 view = object().requireComponent<Camera>().viewMatrix();
    for (const RouteContainer* r : engine().findObjectsOfType<RouteContainer>()) {
        if (!under(r->object(), *root) || r->transform().childCount() == 0) continue;
        const Vec3 end = r->transform().children().back()->transform().position();
        for (int k = 0; k < 8; ++k) {
            const Vec3 p =
                end + Vec3(k & 1 ? endRadius : -endRadius, k & 2 ? endHeight : 0, k & 4 ? endRadius : -endRadius);
            const Vec4 c = view * Vec4(p, 1);
            points.push_back({c.x, c.y});
        }
    }
    return points;
}

float BoardCamera::sizeFor(const std::vector<Vec2>& points, const std::vector<Vec2>& cornerSizes, Vec2 screen,
                           float lift) const {
    // A camera-space point (x, y) shows at (W/2 + x·k/s, H/2 + lift + y·k/s), k = H/2, for the
    // half height s: a larger s draws it nearer that middle, so each point asks for a smallest
    // s, and the largest of those frames them all.
    const float k = screen.y / 2;
    const float left = screen.x / 2 - margin, up = screen.y / 2 - lift - std::max(margin, topClear),
                down = screen.y / 2 + lift - margin;
    if (!(left > 0) || !(up > 0) || !(down > 0)) return INFINITY;
    float s = baseSize_;
    for (const Vec2 p : points) {
        const Vec2 a = glm::abs(p);
        float need = std::max(a.x * k / left, a.y * k / (p.y >= 0 ? up : down));
        // The corner of the point's quarter: it clears it by lying inward of the rectangle's
        // inner edge across or its inner edge up.
        const std::size_t corner = (p.y >= 0 ? 0 : 2) + (p.x >= 0 ? 1 : 0);
        if (corner < cornerSizes.size() && cornerSizes[corner].x > 0 && cornerSizes[corner].y > 0) {
            const Vec2 c = cornerSizes[corner];
            const float across = screen.x / 2 - c.x;
            const float upright = (p.y >= 0 ? screen.y / 2 - lift : screen.y / 2 + lift) - c.y;
            const float byX = across > 0 ? a.x * k / across : INFINITY;
            const float byY = upright > 0 ? a.y * k / upright : INFINITY;
            need = std::max(need, std::min(byX, byY));
        }
        s = std::max(s, need);
    }
    return s;
}

void BoardCamera::fit() {
    Camera& cam = object().requireComponent<Camera>();
    if (!cam.orthographic) throw EngineError("BoardCamera needs an orthographic camera");
    if (!collected_) {
        basePosition_ = transform().position();
        meshes_ = outermost(meshPoints());
        ends_ = outermost(endPoints());
        collected_ = true;
    }
    const Vec2 screen = engine().screenSize();
    // The picture may sit a little higher or lower on the screen when that lets it be larger
    // (a corner button on one side only): the lift, in pixels, with the smallest half height.
    float best = INFINITY, bestLift = 0;
    for (int step = 0; step <= 2 * kLiftSteps; ++step) {
        const int i = (step + 1) / 2 * (step % 2 ? 1 : -1); // 0, 1, -1, 2, -2...
        const float lift = screen.y * kMaxLift * static_cast<float>(i) / kLiftSteps;
        const float size =
            std::max(sizeFor(meshes_, cornerSizes, screen, lift), sizeFor(ends_, endCornerSizes, screen, lift));
        if (size < best * 0.999f) {
            best = size;
            bestLift = lift;
        }
    }
    if (!std::isfinite(best)) best = baseSize_;
    cam.orthographicSize = best;
    // Moving the camera down by lift pixels' worth lifts the picture.
    transform().setPosition(basePosition_ - transform().rotation() * Vec3(0, bestLift * best / (screen.y / 2), 0));
    fittedFor_ = screen;
}

void BoardCamera::onFirstFrame() {
    baseSize_ = object().requireComponent<Camera>().orthographicSize;
    fit();
}

void BoardCamera::onLateFrame() {
    if (engine().screenSize() != fittedFor_) fit();
}

} // namespace ld::game
