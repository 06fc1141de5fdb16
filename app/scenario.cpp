#include "app/scenario.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/window.h"
#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/services/adverts.h"
#include "engine/services/progress_store.h"
#include "engine/ui/ui.h"

namespace ld {

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

std::function<std::optional<Vec2>(const Engine&, const Vec3&)>& ScenarioRunner::worldToScreen() {
    static std::function<std::optional<Vec2>(const Engine&, const Vec3&)> f;
    return f;
}
std::function<std::string(Engine&, const std::string&, int, int)>& ScenarioRunner::screenshot() {
    static std::function<std::string(Engine&, const std::string&, int, int)> f;
    return f;
}

ScenarioRunner::ScenarioRunner(HostConfig config) : config_(std::move(config)) {
    host_ = std::make_unique<GameHost>(config_);
    logMark_ = log::history().size();
}
ScenarioRunner::~ScenarioRunner() = default;

bool ScenarioRunner::runFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::cout << file << ": cannot be read\n0 passed, 1 failed\n";
        failed_ = 1;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return runText(ss.str(), file);
}

bool ScenarioRunner::runText(const std::string& text, const std::string& file) {
    file_ = file;
    std::stringstream ss(text);
    std::string l;
    line_ = 0;
    while (std::getline(ss, l)) {
        ++line_;
        const auto hash = l.find('#');
        std::string body = l;
        if (hash != std::string::npos) {
            // A '#' inside quotes is text, not a comment.
            bool quoted = false;
            std::size_t cut = std::string::npos;
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (l[i] == '"') quoted = !quoted;
                if (l[i] == '#' && !quoted) {
                    cut = i;
                    break;
                }
            }
            if (cut != std::string::npos) body = l.substr(0, cut);
        }
        if (splitWords(body).empty()) continue;
        command(body);
    }
    for (auto& f : failures_) std::cout << f << "\n";
    std::cout << passed_ << " passed, " << failed_ << " failed" << std::endl;
    return failed_ == 0;
}

bool ScenarioRunner::fail(const std::string& expected, const std::string& got) {
    ++failed_;
    failures_.push_back(file_ + ":" + std::to_string(line_) + ": expected " + expected + ", got " + got);
    return false;
}
bool ScenarioRunner::pass() {
    ++passed_;
    return true;
}

void ScenarioRunner::frames(long n) {
    for (long i = 0; i < n; ++i) host_->frame(1.0f / 60.0f);
}
void ScenarioRunner::waitSeconds(double s) { frames(std::lround(s * 60.0)); }

// ---- selectors ---------------------------------------------------------------------------------

namespace {

void collect(Object& o, std::vector<Object*>& out) {
    out.push_back(&o);
    for (Object* c : o.transform().children()) collect(*c, out);
}

bool fieldEquals(Object& o, const std::string& cls, const std::string& field, const std::string& value) {
    Component* c = o.getComponent(cls);
    if (!c) return false;
    const FieldInfo* f = c->classInfo().field(field);
    if (!f) return false;
    const std::string t = f->text(*c);
    if (t == value) return true;
    try {
        std::size_t a = 0, b = 0;
        const double x = std::stod(t, &a), y = std::stod(value, &b);
        return a == t.size() && b == value.size() && std::abs(x - y) <= 1e-4;
    } catch (...) {
        return false;
    }
}

bool bindingMatches(const ButtonBinding& b, const std::string& cls, const std::string& method, const std::optional<std::string>& arg) {
    if (b.className != cls || b.methodName != method) return false;
    if (!arg) return true;
    std::string a;
    if (auto* i = std::get_if<int>(&b.arg)) a = std::to_string(*i);
    else if (auto* f = std::get_if<float>(&b.arg)) a = schema::formatFloat(*f);
    else if (auto* s = std::get_if<std::string>(&b.arg)) a = *s;
    return a == *arg;
}

} // namespace

std::vector<Object*> ScenarioRunner::select(const std::string& selIn, std::string& error, std::optional<Vec3>* offset) {
    std::string sel = selIn;
    // Offset: a trailing "+dx,dy[,dz]".
    if (offset) offset->reset();
    const auto plus = sel.rfind('+');
    if (plus != std::string::npos && plus > 0) {
        const std::string tail = sel.substr(plus + 1);
        std::vector<float> v;
        std::stringstream ss(tail);
        std::string part;
        bool ok = !tail.empty();
        while (ok && std::getline(ss, part, ',')) {
            try {
                std::size_t used = 0;
                v.push_back(std::stof(part, &used));
                ok = used == part.size();
            } catch (...) {
                ok = false;
            }
        }
        if (ok && (v.size() == 2 || v.size() == 3)) {
            if (offset) *offset = Vec3(v[0], v[1], v.size() == 3 ? v[2] : 0.0f);
            sel = sel.substr(0, plus);
        }
    }

    std::vector<Object*> all;
    for (Object* r : host_->engine().roots()) collect(*r, all);

    std::vector<Object*> matches;
    std::size_t pos = 0;
    auto readUntil = [&](const std::string& stops) {
        std::string s;
        while (pos < sel.size() && stops.find(sel[pos]) == std::string::npos) s += sel[pos++];
        return s;
    };
    if (sel.rfind("name:", 0) == 0 || sel.rfind("tag:", 0) == 0) {
        const bool byName = sel[0] == 'n';
        pos = byName ? 5 : 4;
        const std::string v = readUntil("@.");
        for (Object* o : all)
            if ((byName ? o->name() : o->tag()) == v) matches.push_back(o);
    } else if (sel.rfind("type:", 0) == 0) {
        pos = 5;
        const std::string cls = readUntil("[@.");
        std::string field, value;
        bool filter = false;
        if (pos < sel.size() && sel[pos] == '[') {
            const auto close = sel.find(']', pos);
            if (close == std::string::npos) {
                error = "selector '" + selIn + "': missing ']'";
                return {};
            }
            const std::string cond = sel.substr(pos + 1, close - pos - 1);
            const auto eq = cond.find('=');
            if (eq == std::string::npos) {
                error = "selector '" + selIn + "': expected [field=value]";
                return {};
            }
            field = cond.substr(0, eq);
            value = cond.substr(eq + 1);
            filter = true;
            pos = close + 1;
        }
        if (!Registry::get().find(cls)) {
            error = "selector '" + selIn + "': unknown type '" + cls + "'";
            return {};
        }
        for (Object* o : all)
            if (o->getComponent(cls) && (!filter || fieldEquals(*o, cls, field, value))) matches.push_back(o);
    } else if (sel.rfind("button:", 0) == 0) {
        pos = 7;
        const std::string cls = readUntil(".");
        ++pos;
        const std::string method = readUntil("(@.");
        std::optional<std::string> arg;
        if (pos < sel.size() && sel[pos] == '(') {
            const auto close = sel.find(')', pos);
            if (close == std::string::npos) {
                error = "selector '" + selIn + "': missing ')'";
                return {};
            }
            arg = sel.substr(pos + 1, close - pos - 1);
            pos = close + 1;
        }
        for (Object* o : all) {
            auto* b = o->getComponent<Button>();
            if (!b) continue;
            for (auto& bd : b->onClick)
                if (bindingMatches(bd, cls, method, arg)) {
                    matches.push_back(o);
                    break;
                }
        }
    } else {
        const std::string path = readUntil("@.");
        for (Object* o : all)
            if (o->path() == path) matches.push_back(o);
    }

    // "@N" and ".field[@N]" steps.
    while (pos < sel.size()) {
        if (sel[pos] == '@') {
            ++pos;
            const std::string n = readUntil(".@");
            int idx = 0;
            try {
                idx = std::stoi(n);
            } catch (...) {
                error = "selector '" + selIn + "': bad index '" + n + "'";
                return {};
            }
            if (idx < 0 || static_cast<std::size_t>(idx) >= matches.size()) return {};
            matches = {matches[static_cast<std::size_t>(idx)]};
        } else if (sel[pos] == '.') {
            ++pos;
            const std::string field = readUntil(".@");
            int idx = 0;
            if (pos < sel.size() && sel[pos] == '@') {
                ++pos;
                const std::string n = readUntil(".@");
                try {
                    idx = std::stoi(n);
                } catch (...) {
                    error = "selector '" + selIn + "': bad index '" + n + "'";
                    return {};
                }
            }
            if (matches.empty()) return {};
            Object* from = matches.front();
            Object* to = nullptr;
            bool found = false;
            for (auto& c : from->components())
                if (const FieldInfo* f = c->classInfo().field(field)) {
                    to = f->follow(*c, idx);
                    found = true;
                    break;
                }
            if (!found) {
                error = "selector '" + selIn + "': '" + from->path() + "' has no field '" + field + "'";
                return {};
            }
            matches.clear();
            if (to) matches.push_back(to);
        } else {
            error = "selector '" + selIn + "': unexpected '" + sel.substr(pos) + "'";
            return {};
        }
    }
    return matches;
}

std::optional<Vec2> ScenarioRunner::screenPoint(Object& o, const Vec3& offset) {
    bool onCanvas = false;
    for (Object* p = &o; p; p = p->transform().parent())
        if (p->getComponent<Canvas>()) onCanvas = true;
    // Objects made for the canvas but not yet under it (a picture before it is attached)
    // also stand in canvas pixels.
    if (!onCanvas && o.getComponent<RectTransform>()) onCanvas = true;
    const Vec3 p = o.transform().position() + offset;
    if (onCanvas) return Vec2(p.x, p.y);
    if (worldToScreen()) return worldToScreen()(host_->engine(), p);
    return std::nullopt;
}

bool ScenarioRunner::pointAt(const std::vector<std::string>& a, std::size_t& i, Vec2& out) {
    auto isNum = [](const std::string& s) {
        try {
            std::size_t u = 0;
            std::stof(s, &u);
            return u == s.size();
        } catch (...) {
            return false;
        }
    };
    if (i + 1 < a.size() && isNum(a[i]) && isNum(a[i + 1])) {
        out = {std::stof(a[i]), std::stof(a[i + 1])};
        i += 2;
        return true;
    }
    if (i >= a.size()) return fail("a selector or X Y", "nothing");
    std::string err;
    std::optional<Vec3> off;
    auto m = select(a[i], err, &off);
    if (!err.empty()) return fail("a valid selector", err);
    if (m.empty()) return fail("an object for '" + a[i] + "'", "none");
    if (!m.front()->activeInHierarchy()) return fail("'" + a[i] + "' to be active", "inactive");
    auto p = screenPoint(*m.front(), off.value_or(Vec3(0)));
    if (!p) return fail("a screen point for '" + a[i] + "'", "none (no camera)");
    out = *p;
    ++i;
    return true;
}

// ---- commands ----------------------------------------------------------------------------------

bool ScenarioRunner::command(const std::string& line) {
    const auto a = splitWords(line);
    if (a.empty()) return true;
    const std::string& cmd = a[0];
    Engine& e = host_->engine();
    auto need = [&](std::size_t n) {
        if (a.size() < n + 1) return fail("'" + cmd + "' with " + std::to_string(n) + " argument(s)", std::to_string(a.size() - 1));
        return true;
    };
    auto number = [&](const std::string& s, double& out) {
        try {
            std::size_t u = 0;
            out = std::stod(s, &u);
            if (u == s.size()) return true;
        } catch (...) {
        }
        return fail("a number", "'" + s + "'");
    };
    auto touch = [&](InputEvent::Kind k, Vec2 p) { e.input().push({k, p, 0, "", 0}); };
    auto selectOne = [&](const std::string& s, Object*& o) {
        std::string err;
        auto m = select(s, err);
        if (!err.empty()) return fail("a valid selector", err);
        o = m.empty() ? nullptr : m.front();
        return true;
    };
    auto needStarted = [&] {
        if (!started_) return fail("'start' before '" + cmd + "'", "no scene");
        return true;
    };

    if (cmd == "seed") {
        double v;
        if (!need(1) || !number(a[1], v)) return false;
        e.random().seed(static_cast<std::uint32_t>(v));
        return true;
    }
    if (cmd == "pref") {
        double v;
        if (!need(2) || !number(a[2], v)) return false;
        host_->prefs().setInt(a[1], static_cast<int>(v));
        return true;
    }
    if (cmd == "start") {
        if (!host_->start(a.size() > 1 ? a[1] : "")) return fail("the scene to open", "an error (see the log)");
        started_ = true;
        return true;
    }
    if (cmd == "screenshot") {
        if (!need(1)) return false;
        // screenshot FILE [WxH]: the picture at the logical size, or scaled to WxH.
        int w = 0, h = 0;
        if (a.size() > 2) {
            const auto x = a[2].find('x');
            double dw = 0, dh = 0;
            if (x == std::string::npos || !number(a[2].substr(0, x), dw) || !number(a[2].substr(x + 1), dh) || dw < 16 ||
                dh < 16 || dw > 7680 || dh > 4320)
                return fail("a size WxH from 16x16 to 7680x4320", a[2]);
            w = static_cast<int>(dw);
            h = static_cast<int>(dh);
        }
        if (!screenshot()) return fail("a screenshot", "needs a window");
        const std::string err = screenshot()(host_->engine(), a[1], w, h);
        if (!err.empty()) return fail("a screenshot", err);
        return true;
    }
    if (cmd == "expect-log") {
        if (!need(1)) return false;
        const auto& h = log::history();
        for (std::size_t i = logMark_; i < h.size(); ++i)
            if (h[i].find(a[1]) != std::string::npos) return pass();
        return fail("a log line containing \"" + a[1] + "\"", "none");
    }
    if (cmd == "expect-pref") {
        double v;
        if (!need(2) || !number(a[2], v)) return false;
        const int got = host_->prefs().getInt(a[1]);
        if (got == static_cast<int>(v)) return pass();
        return fail(a[1] + " = " + a[2], std::to_string(got));
    }
    if (cmd == "expect-sound") {
        // expect-sound CLIP N: the clip was played N times since start (headless output).
        double v;
        if (!need(2) || !number(a[2], v)) return false;
        auto* output = e.findService<AudioBackend>();
        auto* silent = dynamic_cast<SilentAudioBackend*>(output);
        if (output && !silent) return fail("a recording audio output", "a real one");
        int n = 0;
        if (silent)
            for (auto& p : silent->played())
                if (p.path.size() >= a[1].size() && p.path.compare(p.path.size() - a[1].size(), a[1].size(), a[1]) == 0) ++n;
        if (n == static_cast<int>(v)) return pass();
        return fail(a[1] + " played " + a[2] + " time(s)", std::to_string(n));
    }

    if (cmd == "screen") {
        // screen W H: the logical screen from now on (1080 high for the game's canvas); every
        // open canvas is laid out again, as on a resized window.
        double w, h;
        if (!need(2) || !number(a[1], w) || !number(a[2], h)) return false;
        if (w < 160 || h < 120 || w > 7680 || h > 4320) return fail("a screen from 160x120 to 7680x4320", a[1] + "x" + a[2]);
        applyCanvasSize(e, {static_cast<float>(w), static_cast<float>(h)});
        return true;
    }
    if (cmd == "advert") {
        // advert PROVIDER [DELAY]: where adverts come from from now on.
        double delay = 0.5;
        if (!need(1) || (a.size() > 2 && !number(a[2], delay))) return false;
        auto p = makeAdProvider(a[1], delay);
        if (!p) return fail("an advert provider (house, never, instant)", "'" + a[1] + "'");
        e.service<AdService>().setProvider(std::move(p));
        advertMark_ = e.service<AdService>().deliveredCount();
        return true;
    }
    if (cmd == "expect-advert") {
        if (!need(1)) return false;
        if (a[1] != "shown" && a[1] != "none") return fail("expect-advert shown|none", a[1]);
        const bool shown = e.service<AdService>().showing();
        if (shown == (a[1] == "shown")) return pass();
        return fail("advert " + a[1], shown ? "shown" : "none");
    }

    if (!needStarted()) return false;

    if (cmd == "wait-advert") {
        // Frames go on, in step with the clock, until the adverts asked for have loaded and
        // been delivered (at least one since the last 'advert').
        double timeout = 5;
        if (a.size() > 1 && !number(a[1], timeout)) return false;
        auto& ads = e.service<AdService>();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (ads.pendingCount() > 0 || ads.deliveredCount() <= advertMark_) {
            if (std::chrono::steady_clock::now() > until)
                return fail("an advert delivered within " + (a.size() > 1 ? a[1] : std::string("5")) + " s", "none");
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        advertMark_ = ads.deliveredCount();
        frames(1);
        return true;
    }

    if (cmd == "wait") {
        double s;
        if (!need(1) || !number(a[1], s)) return false;
        waitSeconds(s);
        return true;
    }
    if (cmd == "frames") {
        double n;
        if (!need(1) || !number(a[1], n)) return false;
        frames(static_cast<long>(n));
        return true;
    }
    if (cmd == "tap") {
        std::size_t i = 1;
        Vec2 p;
        if (!pointAt(a, i, p)) return false;
        touch(InputEvent::TouchDown, p);
        frames(1);
        touch(InputEvent::TouchUp, p);
        frames(1);
        return true;
    }
    if (cmd == "press" || cmd == "move") {
        double x, y;
        if (!need(2) || !number(a[1], x) || !number(a[2], y)) return false;
        touch(cmd == "press" ? InputEvent::TouchDown : InputEvent::TouchMove, Vec2(x, y));
        frames(1);
        return true;
    }
    if (cmd == "release") {
        touch(InputEvent::TouchUp, e.input().pointerPosition());
        frames(1);
        return true;
    }
    if (cmd == "drag") {
        std::size_t i = 1;
        Vec2 from, to;
        if (!pointAt(a, i, from) || !pointAt(a, i, to)) return false;
        double seconds = 0.25;
        if (i < a.size() && !number(a[i], seconds)) return false;
        // Press on the object's point; the release lands where its position meets the target.
        touch(InputEvent::TouchDown, from);
        frames(1);
        const long steps = std::max(1L, std::lround(seconds * 60.0));
        for (long k = 1; k <= steps; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(steps);
            touch(InputEvent::TouchMove, from + (to - from) * t);
            frames(1);
        }
        touch(InputEvent::TouchUp, to);
        frames(1);
        return true;
    }
    if (cmd == "hold") {
        double s;
        if (!need(1) || !number(a[1], s)) return false;
        const Vec2 c = e.screenSize() * 0.5f;
        touch(InputEvent::TouchDown, c);
        waitSeconds(s);
        touch(InputEvent::TouchUp, c);
        frames(1);
        return true;
    }
    if (cmd == "key") {
        double s;
        if (!need(2) || !number(a[2], s)) return false;
        e.input().push({InputEvent::KeyDown, {}, 0, a[1], 0});
        waitSeconds(s);
        e.input().push({InputEvent::KeyUp, {}, 0, a[1], 0});
        frames(1);
        return true;
    }
    if (cmd == "expect-scene") {
        if (!need(1)) return false;
        if (e.activeSceneName() == a[1]) return pass();
        return fail("scene " + a[1], e.activeSceneName());
    }
    if (cmd == "expect-scene-index") {
        double n;
        if (!need(1) || !number(a[1], n)) return false;
        if (e.activeSceneIndex() == static_cast<int>(n)) return pass();
        return fail("scene index " + a[1], std::to_string(e.activeSceneIndex()));
    }
    if (cmd == "expect-active" || cmd == "expect-exists") {
        if (!need(2)) return false;
        Object* o;
        if (!selectOne(a[1], o)) return false;
        const bool want = a[2] == "true";
        const bool got = cmd == "expect-active" ? (o && o->activeInHierarchy()) : (o != nullptr);
        if (got == want) return pass();
        return fail(a[1] + (cmd == "expect-active" ? " active " : " exists ") + a[2], got ? "true" : "false");
    }
    if (cmd == "expect-count") {
        double n;
        if (!need(2) || !number(a[2], n)) return false;
        std::string err;
        auto m = select(a[1], err);
        if (!err.empty()) return fail("a valid selector", err);
        long count = 0;
        for (Object* o : m)
            if (o->activeInHierarchy()) ++count;
        if (count == static_cast<long>(n)) return pass();
        return fail(a[2] + " active match(es) of " + a[1], std::to_string(count));
    }
    if (cmd == "expect-text") {
        if (!need(2)) return false;
        Object* o;
        if (!selectOne(a[1], o)) return false;
        if (!o) return fail("an object for '" + a[1] + "'", "none");
        auto* t = o->getComponent<Text>();
        if (!t) return fail("a Text on '" + a[1] + "'", "none");
        if (t->text == a[2]) return pass();
        return fail("\"" + a[2] + "\"", "\"" + t->text + "\"");
    }
    if (cmd == "expect-fill") {
        double v;
        if (!need(2) || !number(a[2], v)) return false;
        Object* o;
        if (!selectOne(a[1], o)) return false;
        auto* img = o ? o->getComponent<Image>() : nullptr;
        if (!img) return fail("an Image on '" + a[1] + "'", "none");
        if (std::abs(img->fillAmount() - v) <= 1e-4) return pass();
        return fail("fill " + a[2], schema::formatFloat(img->fillAmount()));
    }
    if (cmd == "expect-field") {
        if (!need(3)) return false;
        Object* o;
        if (!selectOne(a[1], o)) return false;
        if (!o) return fail("an object for '" + a[1] + "'", "none");
        for (auto& c : o->components())
            if (const FieldInfo* f = c->classInfo().field(a[2])) {
                const std::string got = f->text(*c);
                if (got == a[3]) return pass();
                try {
                    std::size_t u1 = 0, u2 = 0;
                    const double g = std::stod(got, &u1), w = std::stod(a[3], &u2);
                    if (u1 == got.size() && u2 == a[3].size() && std::abs(g - w) <= 1e-4) return pass();
                } catch (...) {
                }
                return fail(a[2] + " = " + a[3], got);
            }
        return fail("a field '" + a[2] + "' on '" + a[1] + "'", "none");
    }
    if (cmd == "expect-position") {
        if (!need(4)) return false;
        double x, y, z, tol = 1e-3;
        if (!number(a[2], x) || !number(a[3], y) || !number(a[4], z)) return false;
        if (a.size() > 5 && !number(a[5], tol)) return false;
        Object* o;
        if (!selectOne(a[1], o)) return false;
        if (!o) return fail("an object for '" + a[1] + "'", "none");
        const Vec3 p = o->transform().position();
        if (std::abs(p.x - x) <= tol && std::abs(p.y - y) <= tol && std::abs(p.z - z) <= tol) return pass();
        return fail("position " + a[2] + " " + a[3] + " " + a[4],
                    schema::formatFloat(p.x) + " " + schema::formatFloat(p.y) + " " + schema::formatFloat(p.z));
    }
    return fail("a command", "'" + cmd + "'");
}

} // namespace ld
