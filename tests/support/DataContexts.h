#pragma once

#include <string>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/Reflection.h"

namespace boxpack::test {

// Reads data as if it came from `file`: node paths resolve in `scene` (none without one) and
// no template is loaded. The engine and the scene must outlive it.
class TestReadContext final : public ReadContext {
public:
    explicit TestReadContext(Engine& engine, std::string file = {}, Scene* scene = nullptr)
        : engine_(engine), file_(std::move(file)), scene_(scene) {}
    Node* ResolveNode(std::string_view path) override {
        return scene_ != nullptr ? scene_->Find(path) : nullptr;
    }
    Template LoadTemplate(std::string_view) override { return nullptr; }
    const std::string& CurrentFile() const override { return file_; }
    Engine& GetEngine() override { return engine_; }

private:
    Engine& engine_;
    std::string file_;
    Scene* scene_;
};

// Names nodes by their path from the scene's roots, as a dump does.
class PathWriteContext final : public WriteContext {
public:
    std::string NodePath(const Node& node) override { return node.Path(); }
};

}  // namespace boxpack::test
