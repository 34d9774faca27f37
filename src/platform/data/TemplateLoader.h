#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/core/Template.h"

namespace boxpack {

class Engine;

// The template files met during one read of a scene file or a template copy (SceneReader):
// each read once and, when it is to be copied, checked once. Nothing reaches the engine's cache
// (TemplateCache) until Commit, which the reader calls when the whole read succeeds, so a
// refused file leaves no half-checked template behind.
class TemplateLoader {
public:
    // Whether what a read builds is checked: its components (Component::Validate) and the
    // templates its fields name. Loading checks; copies of templates already checked do not.
    enum class Checks { Run, Skip };
    // Builds a copy of `asset` (named `file`) with every check, in a scene of its own, reading
    // the templates the copy meets through `loader`: true when it is fine, else false with
    // `error` set. The scene reader gives it; the loader knows nothing of how a copy is built.
    using CheckCopy = bool (*)(TemplateLoader& loader, const Template& asset,
                               const std::string& file, std::string& error);

    TemplateLoader(Engine& engine, Checks checks, CheckCopy checkCopy)
        : engine_(engine), checks_(checks), checkCopy_(checkCopy) {}
    Engine& GetEngine() { return engine_; }
    bool RunsChecks() const { return checks_ == Checks::Run; }

    // The template file at `file`, read once; null with `error` set.
    Template Read(const std::string& file, std::string& error);
    // The same, checked on its own, as something Instantiate can copy. A loader that skips
    // checks only reads the files that are not checked yet.
    Template LoadChecked(const std::string& file, std::string& error);
    // Hands every template read and checked to the engine's cache.
    void Commit();

private:
    Engine& engine_;
    Checks checks_;
    CheckCopy checkCopy_;
    std::map<std::string, Template> read_;
    std::map<std::string, Template> checked_;
    std::set<std::string> checking_;
};

}  // namespace boxpack
