#include "platform/data/SceneReader.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Excerpt.h"
#include "platform/core/FilePaths.h"
#include "platform/core/Node.h"
#include "platform/core/Scene.h"
#include "platform/data/BuildList.h"
#include "platform/data/FieldValue.h"
#include "platform/data/JsonFile.h"
#include "platform/data/SceneChecks.h"
#include "platform/data/TemplateLoader.h"

namespace boxpack {

namespace {

namespace fs = std::filesystem;

// A path named in `namingFile`, relative to that file's directory.
std::string ResolveFrom(const std::string& namingFile, std::string_view path) {
    fs::path p{std::string(path)};
    if (p.is_relative()) p = fs::path(namingFile).parent_path() / p;
    return p.lexically_normal().string();
}

// --- the plan: a file's node tree with its templates expanded, before anything is built ---

// Field values for one component as one file wrote them; read in the scope of that file.
struct FieldSet {
    const Json* fields;
    int scope;
    std::string where;  // "file: node 'Path'", the start of any message about these values
};

struct PlanComponent {
    std::string type;
    std::string where;
    std::vector<FieldSet> sets;  // in order: the template's own values first, overrides after
    Component* built = nullptr;
};

struct PlanNode {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position{0.0f};
    Quat rotation = kIdentityRotation;
    Vec3 scale{1.0f};
    std::vector<PlanComponent> components;
    std::vector<PlanNode> children;
    std::vector<int> scopesRooted;  // the template copies whose root this node is
};

// Where references resolve: the scene's roots, or the root of one template copy.
struct Scope {
    bool isScene = false;
    std::string file;
    Node* root = nullptr;  // set once the copy's root is built
};

class Reader;

// A place in a file being expanded: the scope its references resolve in, the file and how
// messages name it (its PathExcerpt), a node path in it (the parent of an entry being expanded,
// the node itself while its keys are applied; "" at the top), what starts every message about
// it (empty in the file being read; inside a template, where its instance stands: "scene.json:
// node 'Box': "), and how deeply it is nested (children and templates together). The strings
// belong to the caller.
struct Cursor {
    int scope;
    const std::string& file;
    const std::string& shown;
    const std::string& path;
    const std::string& context;
    int depth;
};

using Checks = TemplateLoader::Checks;

class ScopeContext final : public ReadContext {
public:
    ScopeContext(Reader& reader, int scope) : reader_(reader), scope_(scope) {}
    Node* ResolveNode(std::string_view path) override;
    Template LoadTemplate(std::string_view path) override;
    const std::string& CurrentFile() const override;
    Engine& GetEngine() override;

private:
    Reader& reader_;
    int scope_;
};

// Builds one file (a scene, or a copy of a template) into a scene in two passes: every node
// and component first, so that references may point forward; then every field. The
// components' own checks (Component::Validate) run last, when everything is set.
class Reader {
public:
    Reader(Scene& scene, TemplateLoader& session) : scene_(scene), session_(session) {}

    bool ReadSceneData(const Json& data, const std::string& file);
    // The copy's root, or null with Error() set (nothing is left in the scene then).
    Node* BuildTemplate(const Template& source, const std::string& file, Node* parent,
                        const std::pair<Vec3, Quat>* pose);
    const std::string& Error() const { return error_; }

    Scene& GetScene() { return scene_; }
    TemplateLoader& Session() { return session_; }
    const Scope& ScopeAt(int index) const { return scopes_[static_cast<size_t>(index)]; }

private:
    enum class EntryKind { Node, Override };

    bool Fail(const std::string& where, const std::string& what) {
        if (error_.empty()) error_ = where + ": " + what;
        return false;
    }
    int NewScope(bool isScene, const std::string& file) {
        scopes_.push_back(Scope{isScene, file, nullptr});
        return static_cast<int>(scopes_.size()) - 1;
    }

    // A node entry at `slot` ("nodes[2]", "node 'A': children[0]") under `at.path`.
    bool Expand(const Json& entry, const Cursor& at, const std::string& slot, PlanNode& out);
    // A template instance: the template's tree, then the entry's own keys and overrides.
    bool ExpandTemplate(const Json& entry, const Cursor& at, const std::string& where,
                        PlanNode& out);
    // The keys of a node entry or an override, for the node at `at.path`.
    bool ApplyKeys(const Json& entry, EntryKind kind, const Cursor& at, PlanNode& out);
    bool ReadComponents(const Json& list, bool merge, int scope, const std::string& where,
                        PlanNode& out);
    bool CheckKeys(const Json& entry, std::initializer_list<std::string_view> allowed,
                   const std::string& where, std::string_view what);

    Node* Build(PlanNode& plan, Node* parent);
    bool SetFields(PlanNode& plan);
    bool Validate(const PlanNode& plan);

    Scene& scene_;
    TemplateLoader& session_;
    std::vector<Scope> scopes_;
    // Templates being expanded as nodes, outermost first: a file met again is a cycle.
    std::vector<std::pair<std::string, std::string>> chain_;  // canonical, as named
    int nodeCount_ = 0;  // nodes planned so far, against SceneReader::kMaxNodes
    std::string error_;
};

// --- the context codecs read fields in ---

Node* ScopeContext::ResolveNode(std::string_view path) {
    const Scope& scope = reader_.ScopeAt(scope_);
    if (scope.isScene) return path.empty() ? nullptr : reader_.GetScene().Find(path);
    return scope.root != nullptr ? scope.root->Find(path) : nullptr;
}

Template ScopeContext::LoadTemplate(std::string_view path) {
    if (path.empty()) {
        Fail("empty template path");
        return nullptr;
    }
    std::string error;
    Template t = reader_.Session().LoadChecked(ResolveFrom(CurrentFile(), path), error);
    if (!t) Fail(error);
    return t;
}

const std::string& ScopeContext::CurrentFile() const {
    return reader_.ScopeAt(scope_).file;
}

Engine& ScopeContext::GetEngine() {
    return reader_.Session().GetEngine();
}

// --- reading entries ---

bool Reader::CheckKeys(const Json& entry, std::initializer_list<std::string_view> allowed,
                       const std::string& where, std::string_view what) {
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        bool known = false;
        for (std::string_view key : allowed) known = known || key == it.key();
        if (known) continue;
        std::string list;
        for (std::string_view key : allowed) list += (list.empty() ? "" : ", ") + std::string(key);
        return Fail(where, "unknown key " + Quoted(it.key()) + " in " + std::string(what) +
                               " (known keys: " + list + ")");
    }
    return true;
}

bool ValidName(const Json& name) {
    if (!name.is_string()) return false;
    const auto& text = name.get_ref<const std::string&>();
    return !text.empty() && text != "." && text.find('/') == std::string::npos;
}

constexpr std::string_view kNameExpected = "a non-empty string without '/'";

bool Reader::Expand(const Json& entry, const Cursor& at, const std::string& slot, PlanNode& out) {
    const std::string slotWhere = at.context + at.shown + ": " + slot;
    if (at.depth >= SceneReader::kMaxDepth)
        return Fail(slotWhere, "nodes nested deeper than " +
                                   std::to_string(SceneReader::kMaxDepth) + " levels");
    if (!entry.is_object())
        return Fail(slotWhere, "expected a node entry {\"name\": ...}, got " + Describe(entry));

    auto name = entry.find("name");
    if (name != entry.end() && !ValidName(*name))
        return Fail(slotWhere,
                    "'name': expected " + std::string(kNameExpected) + ", got " + Describe(*name));

    if (entry.contains("template")) return ExpandTemplate(entry, at, slotWhere, out);

    if (name == entry.end()) return Fail(slotWhere, "a node needs a \"name\"");
    if (++nodeCount_ > SceneReader::kMaxNodes)
        return Fail(slotWhere, "more than " + std::to_string(SceneReader::kMaxNodes) +
                                   " nodes in one load (the limit of nodes per load)");
    out.name = name->get<std::string>();
    const std::string path = at.path.empty() ? out.name : at.path + "/" + out.name;
    const std::string where = at.context + at.shown + ": node " + QuotedPath(path);
    if (entry.contains("overrides"))
        return Fail(where,
                    "'overrides' belongs to a template instance (an entry with \"template\")");
    if (!CheckKeys(entry,
                   {"name", "tag", "layer", "active", "position", "rotation", "scale", "components",
                    "children"},
                   where, "a node entry"))
        return false;
    return ApplyKeys(entry, EntryKind::Node,
                     Cursor{at.scope, at.file, at.shown, path, at.context, at.depth}, out);
}

// Finds a node of an expanded template by a path of names from its root ("" or "." is the
// root itself); the first child of each name wins, as for references. The answer is a list of
// child indices, which stays valid while overrides rename nodes or append children.
std::optional<std::vector<size_t>> FindPlanNode(const PlanNode& root, std::string_view path) {
    std::vector<size_t> indices;
    const PlanNode* current = &root;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const PlanNode* next = nullptr;
        for (size_t i = 0; i < current->children.size() && next == nullptr; ++i)
            if (current->children[i].name == part) {
                next = &current->children[i];
                indices.push_back(i);
            }
        if (next == nullptr) return std::nullopt;
        current = next;
    }
    return indices;
}

PlanNode& PlanNodeAt(PlanNode& root, const std::vector<size_t>& indices) {
    PlanNode* node = &root;
    for (size_t i : indices) node = &node->children[i];
    return *node;
}

bool Reader::ExpandTemplate(const Json& entry, const Cursor& at, const std::string& where,
                            PlanNode& out) {
    if (!CheckKeys(entry,
                   {"template", "name", "tag", "layer", "active", "position", "rotation", "scale",
                    "components", "children", "overrides"},
                   where, "a template instance"))
        return false;
    const Json& named = entry["template"];
    if (!named.is_string() || named.get_ref<const std::string&>().empty())
        return Fail(where,
                    "'template': expected a path to a template file, got " + Describe(named));

    // Messages about the instance name it by its path in the file that uses it; without a name
    // of its own it takes the template root's, known only once the template is read.
    auto name = entry.find("name");
    auto pathOf = [&](const std::string& own) {
        return at.path.empty() ? own : at.path + "/" + own;
    };
    const std::string instanceWhere =
        name != entry.end()
            ? at.context + at.shown + ": node " + QuotedPath(pathOf(name->get<std::string>()))
            : where;

    const std::string templateFile = ResolveFrom(at.file, named.get<std::string>());
    const std::string templateShown = PathExcerpt(templateFile);
    std::string error;
    Template source = session_.Read(templateFile, error);
    if (!source) return Fail(instanceWhere, "template: " + error);

    const std::string canonical = source->File();
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (chain_[i].first != canonical) continue;
        std::string cycle;
        for (size_t k = i; k < chain_.size(); ++k) cycle += PathExcerpt(chain_[k].second) + " -> ";
        return Fail(instanceWhere, "template cycle: " + cycle + templateShown);
    }

    // The template's own tree, read in a scope of its own: the copy's root.
    const int inner = NewScope(false, templateFile);
    chain_.emplace_back(canonical, templateFile);
    const std::string top;
    const std::string innerContext = instanceWhere + ": ";
    const bool expanded = Expand(
        source->Root(), Cursor{inner, templateFile, templateShown, top, innerContext, at.depth + 1},
        "top level", out);
    chain_.pop_back();
    if (!expanded) return false;
    out.scopesRooted.push_back(inner);

    const std::string path = pathOf(name != entry.end() ? name->get<std::string>() : out.name);
    if (!ApplyKeys(entry, EntryKind::Node,
                   Cursor{at.scope, at.file, at.shown, path, at.context, at.depth}, out))
        return false;

    auto overrides = entry.find("overrides");
    if (overrides == entry.end()) return true;
    const std::string overridesWhere = at.context + at.shown + ": node " + QuotedPath(path);
    if (!overrides->is_object())
        return Fail(overridesWhere,
                    "'overrides': expected an object of node paths, got " + Describe(*overrides));
    // Every path names a node as the template has it, whatever other overrides rename.
    std::vector<std::vector<size_t>> targets;
    for (auto it = overrides->begin(); it != overrides->end(); ++it) {
        auto found = FindPlanNode(out, it.key());
        if (!found)
            return Fail(overridesWhere, "overrides: no node " + QuotedPath(it.key()) +
                                            " in template " + templateShown);
        targets.push_back(std::move(*found));
    }
    size_t index = 0;
    for (auto it = overrides->begin(); it != overrides->end(); ++it, ++index) {
        std::string targetPath = path;
        if (it.key() != "" && it.key() != ".") targetPath += "/" + it.key();
        const std::string targetWhere = at.context + at.shown + ": node " + QuotedPath(targetPath);
        if (!it->is_object())
            return Fail(targetWhere,
                        "override: expected an object of node keys, got " + Describe(*it));
        if (!CheckKeys(*it,
                       {"name", "tag", "layer", "active", "position", "rotation", "scale",
                        "components", "children"},
                       targetWhere, "an override"))
            return false;
        PlanNode& target = PlanNodeAt(out, targets[index]);
        if (auto rename = it->find("name"); rename != it->end()) {
            if (!ValidName(*rename))
                return Fail(targetWhere, "'name': expected " + std::string(kNameExpected) +
                                             ", got " + Describe(*rename));
            target.name = rename->get<std::string>();
        }
        if (!ApplyKeys(*it, EntryKind::Override,
                       Cursor{at.scope, at.file, at.shown, targetPath, at.context, at.depth + 1},
                       target))
            return false;
    }
    return true;
}

bool Reader::ApplyKeys(const Json& entry, EntryKind kind, const Cursor& at, PlanNode& out) {
    const std::string where = at.context + at.shown + ": node " + QuotedPath(at.path);
    if (kind == EntryKind::Node)
        if (auto name = entry.find("name"); name != entry.end())
            out.name = name->get<std::string>();

    ScopeContext ctx(*this, at.scope);
    auto readValue = [&](const char* key, const FieldCodec& codec, void* value) {
        auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (codec.Read(*it, value, ctx)) return true;
        return Fail(where,
                    Quoted(key) + ": expected " + codec.Expected() + ", got " + Describe(*it));
    };
    if (!readValue("tag", CodecOf<std::string>(), &out.tag)) return false;
    if (auto it = entry.find("layer"); it != entry.end()) {
        int layer = 0;
        if (!CodecOf<int>().Read(*it, &layer, ctx) || layer < 0 || layer > 31)
            return Fail(where,
                        "'layer': expected a whole number from 0 to 31, got " + Describe(*it));
        out.layer = layer;
    }
    if (!readValue("active", CodecOf<bool>(), &out.active)) return false;
    if (!readValue("position", CodecOf<Vec3>(), &out.position)) return false;
    if (auto it = entry.find("rotation"); it != entry.end()) {
        if (!CodecOf<Quat>().Read(*it, &out.rotation, ctx))
            return Fail(where,
                        "'rotation': expected Euler angles [x, y, z] in degrees or "
                        "{\"quaternion\": [x, y, z, w]}, got " +
                            Describe(*it));
    }
    if (!readValue("scale", CodecOf<Vec3>(), &out.scale)) return false;

    if (auto it = entry.find("components"); it != entry.end()) {
        // Components named on a template instance (or an override) change the template's own
        // component of that type; those in a plain node entry are all new.
        const bool merge = kind == EntryKind::Override || !out.scopesRooted.empty();
        if (!ReadComponents(*it, merge, at.scope, where, out)) return false;
    }
    if (auto it = entry.find("children"); it != entry.end()) {
        if (!it->is_array())
            return Fail(where, "'children': expected a list of node entries, got " + Describe(*it));
        for (size_t i = 0; i < it->size(); ++i) {
            PlanNode child;
            if (!Expand((*it)[i],
                        Cursor{at.scope, at.file, at.shown, at.path, at.context, at.depth + 1},
                        "node " + QuotedPath(at.path) + ": children[" + std::to_string(i) + "]",
                        child))
                return false;
            out.children.push_back(std::move(child));
        }
    }
    return true;
}

bool Reader::ReadComponents(const Json& list, bool merge, int scope, const std::string& where,
                            PlanNode& out) {
    if (!list.is_array())
        return Fail(where,
                    "'components': expected a list of {\"type\": ..., \"fields\": {...}}, "
                    "got " +
                        Describe(list));
    // The k-th entry of a type matches the k-th component of that type already there.
    std::map<std::string, size_t> seenOfType;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        const std::string slot = where + ": components[" + std::to_string(i) + "]";
        if (!entry.is_object())
            return Fail(slot,
                        "expected {\"type\": ..., \"fields\": {...}}, got " + Describe(entry));
        if (!CheckKeys(entry, {"type", "fields"}, slot, "a component entry")) return false;
        auto type = entry.find("type");
        if (type == entry.end() || !type->is_string())
            return Fail(slot, "'type': expected a component type name, got " +
                                  (type == entry.end() ? std::string("nothing") : Describe(*type)));
        const std::string typeName = type->get<std::string>();
        if (!ComponentRegistry::Instance().Has(typeName))
            return Fail(where, "unknown component type " + Quoted(typeName));
        const Json* fields = nullptr;
        if (auto f = entry.find("fields"); f != entry.end()) {
            if (!f->is_object())
                return Fail(where + ": " + typeName,
                            "'fields': expected an object of field values, got " + Describe(*f));
            fields = &*f;
        }

        PlanComponent* target = nullptr;
        if (merge) {
            size_t wanted = seenOfType[typeName]++;
            for (auto& existing : out.components)
                if (existing.type == typeName && wanted-- == 0) {
                    target = &existing;
                    break;
                }
        }
        if (target == nullptr) {
            out.components.push_back(PlanComponent{typeName, where, {}, nullptr});
            target = &out.components.back();
        }
        if (fields != nullptr) target->sets.push_back(FieldSet{fields, scope, where});
    }
    return true;
}

// --- building ---

Node* Reader::Build(PlanNode& plan, Node* parent) {
    Node* node = scene_.CreateNode(plan.name, parent);
    node->SetTag(plan.tag);
    node->SetLayer(plan.layer);
    node->SetLocalPosition(plan.position);
    node->SetLocalRotation(plan.rotation);
    node->SetLocalScale(plan.scale);
    // Before the children exist, so that they start inactive in the hierarchy and nothing wakes.
    if (!plan.active) node->SetActive(false);
    for (int scope : plan.scopesRooted) scopes_[static_cast<size_t>(scope)].root = node;
    for (auto& component : plan.components) {
        auto made = ComponentRegistry::Instance().Create(component.type);
        if (!made) {
            Fail(component.where, "cannot create a " + component.type);
            return node;
        }
        component.built = node->Attach(std::move(made), /*wake=*/false);
    }
    for (auto& child : plan.children) Build(child, node);
    return node;
}

// Sets a component's fields from every file that gave values, each in its own scope.
class FieldApplier final : public Reflector {
public:
    FieldApplier(Reader& reader, const PlanComponent& component)
        : reader_(reader), component_(component) {}
    std::string error;
    std::set<std::string> seen;

protected:
    void OnField(const FieldInfo& field) override {
        if (!error.empty()) return;
        const std::string name(field.name);
        seen.insert(name);
        for (const FieldSet& set : component_.sets) {
            auto it = set.fields->find(name);
            if (it == set.fields->end()) continue;
            ScopeContext ctx(reader_, set.scope);
            if (std::string message = ReadFieldValue(field, *it, ctx); !message.empty()) {
                Fail(set.where, message);
                return;
            }
        }
        if (std::string message = MissingFieldMessage(field); !message.empty())
            Fail(component_.where, message);
    }

private:
    void Fail(const std::string& where, const std::string& message) {
        error = where + ": " + component_.type + ": " + message;
    }

    Reader& reader_;
    const PlanComponent& component_;
};

bool Reader::SetFields(PlanNode& plan) {
    for (auto& component : plan.components) {
        FieldApplier applier(*this, component);
        component.built->Reflect(applier);
        if (!applier.error.empty()) {
            if (error_.empty()) error_ = applier.error;
            return false;
        }
        for (const FieldSet& set : component.sets)
            for (auto it = set.fields->begin(); it != set.fields->end(); ++it)
                if (!applier.seen.count(it.key()))
                    return Fail(set.where, component.type + ": unknown field " + Quoted(it.key()));
    }
    for (auto& child : plan.children)
        if (!SetFields(child)) return false;
    return true;
}

bool Reader::Validate(const PlanNode& plan) {
    for (const auto& component : plan.components)
        if (std::string why = component.built->Validate(); !why.empty())
            return Fail(component.where, component.type + ": " + why);
    for (const auto& child : plan.children)
        if (!Validate(child)) return false;
    return true;
}

bool Reader::ReadSceneData(const Json& data, const std::string& file) {
    const std::string shown = PathExcerpt(file);
    if (!data.is_object())
        return Fail(shown, "expected a scene {\"nodes\": [...]}, got " + Describe(data));
    if (!CheckKeys(data, {"scene", "nodes"}, shown, "a scene file")) return false;
    if (auto name = data.find("scene"); name != data.end() && !name->is_string())
        return Fail(shown,
                    "'scene': expected the scene's name as a string, got " + Describe(*name));
    auto nodes = data.find("nodes");
    if (nodes == data.end()) return Fail(shown, "a scene needs \"nodes\": [...]");
    if (!nodes->is_array())
        return Fail(shown, "'nodes': expected a list of node entries, got " + Describe(*nodes));

    const int scope = NewScope(true, file);
    const std::string top;
    std::vector<PlanNode> roots(nodes->size());
    for (size_t i = 0; i < nodes->size(); ++i)
        if (!Expand((*nodes)[i], Cursor{scope, file, shown, top, top, 0},
                    "nodes[" + std::to_string(i) + "]", roots[i]))
            return false;
    for (auto& root : roots) Build(root, nullptr);
    if (!error_.empty()) return false;
    for (auto& root : roots)
        if (!SetFields(root)) return false;
    // Checks that span fields run once every field of the file is set.
    if (session_.RunsChecks())
        for (auto& root : roots)
            if (!Validate(root)) return false;
    return true;
}

Node* Reader::BuildTemplate(const Template& source, const std::string& file, Node* parent,
                            const std::pair<Vec3, Quat>* pose) {
    PlanNode plan;
    const int scope = NewScope(false, file);
    chain_.emplace_back(source->File(), file);
    const std::string shown = PathExcerpt(file);
    const std::string top;
    const bool expanded =
        Expand(source->Root(), Cursor{scope, file, shown, top, top, 0}, "top level", plan);
    chain_.pop_back();
    if (!expanded) return nullptr;
    plan.scopesRooted.push_back(scope);

    Node* root = Build(plan, parent);
    if (error_.empty() && SetFields(plan) && session_.RunsChecks()) Validate(plan);
    if (!error_.empty()) {
        scene_.Destroy(root);
        return nullptr;
    }
    // After the fields, so components that keep the node in step with their own fields (a
    // RectTransform) see the pose as a move, not as the template's data.
    if (pose != nullptr) root->SetPositionAndRotation(pose->first, pose->second);
    return root;
}

// A copy of a template with every check, in a scene of its own, for TemplateLoader::LoadChecked.
bool CheckCopy(TemplateLoader& session, const Template& asset, const std::string& file,
               std::string& error) {
    Scene scratch(session.GetEngine(), "template check");
    Reader reader(scratch, session);
    if (reader.BuildTemplate(asset, file, nullptr, nullptr) != nullptr) return true;
    error = reader.Error();
    return false;
}

// A scene file's data built into `scene`; with Checks::Skip, data that passed its checks
// already (Engine::CheckBuild) is built again without repeating them.
bool BuildScene(Scene& scene, const Json& data, const std::string& file, Checks checks,
                std::string* error) {
    if (scene.RootCount() != 0) {
        if (error) *error = PathExcerpt(file) + ": the scene to read into is not empty";
        return false;
    }
    // Assets resolve within the build's folder, or the folder of a scene read on its own.
    Engine& engine = scene.GetEngine();
    const std::string previousFolder = engine.AssetFolder();
    const std::string buildFolder = engine.GetBuildList().folder;
    const std::string absoluteFile = AbsolutePath(file);
    engine.SetAssetFolder(!buildFolder.empty() && IsWithinFolder(absoluteFile, buildFolder)
                              ? buildFolder
                              : fs::path(absoluteFile).parent_path().string());
    TemplateLoader session(engine, checks, CheckCopy);
    Reader reader(scene, session);
    if (!reader.ReadSceneData(data, file)) {
        engine.SetAssetFolder(previousFolder);
        if (error) *error = reader.Error();
        scene.DestroyAll();
        scene.Reclaim();
        return false;
    }
    if (std::string why = checks == Checks::Run ? SceneChecks::Run(scene) : std::string();
        !why.empty()) {
        engine.SetAssetFolder(previousFolder);
        if (error) *error = PathExcerpt(file) + ": " + why;
        scene.DestroyAll();
        scene.Reclaim();
        return false;
    }
    session.Commit();
    if (auto name = data.find("scene"); name != data.end())
        scene.SetName(name->get<std::string>());
    else if (scene.Name().empty())
        scene.SetName(fs::path(file).stem().string());
    return true;
}

}  // namespace

bool SceneReader::ReadScene(Scene& scene, const std::string& path, std::string* error) {
    Json data;
    std::string why;
    if (!ReadJsonFile(path, data, why)) {
        if (error) *error = PathExcerpt(path) + ": " + why;
        return false;
    }
    return ReadSceneJson(scene, data, path, error);
}

bool SceneReader::ReadSceneJson(Scene& scene, const Json& data, const std::string& file,
                                std::string* error) {
    return BuildScene(scene, data, file, Checks::Run, error);
}

bool SceneReader::ReadCheckedSceneJson(Scene& scene, const Json& data, const std::string& file,
                                       std::string* error) {
    return BuildScene(scene, data, file, Checks::Skip, error);
}

Template SceneReader::LoadTemplate(Engine& engine, const std::string& path, std::string* error) {
    TemplateLoader session(engine, Checks::Run, CheckCopy);
    std::string why;
    Template loaded = session.LoadChecked(path, why);
    if (!loaded) {
        if (error) *error = why;
        return nullptr;
    }
    session.Commit();
    return loaded;
}

Node* SceneReader::Instantiate(Scene& scene, const Template& source, Node* parent,
                               const std::pair<Vec3, Quat>* pose) {
    ErrorLog& log = scene.GetEngine().GetErrorLog();
    if (!source) {
        log.Write("Instantiate: no template given");
        return nullptr;
    }
    if (parent != nullptr && (parent->IsDestroyed() || &parent->GetScene() != &scene)) {
        log.Write("Instantiate " + PathExcerpt(source->Name()) +
                  ": the parent is destroyed or in another scene");
        return nullptr;
    }
    // The template was checked when it was loaded: a copy made in play is not checked again.
    TemplateLoader session(scene.GetEngine(), Checks::Skip, CheckCopy);
    Reader reader(scene, session);
    Node* root = reader.BuildTemplate(source, source->Name(), parent, pose);
    if (root == nullptr) {
        log.Write("Instantiate: " + reader.Error());
        return nullptr;
    }
    session.Commit();
    if (root->ActiveInHierarchy()) root->WakeSubtree();
    return root;
}

std::string SceneReader::CheckTemplate(Engine& engine, const Template& source,
                                       const std::function<std::string(const Node&)>& check) {
    if (!source) return "is not given";
    // Nothing in the copy wakes, so nothing of it reaches the engine's services (physics,
    // scheduler, tweens) and it can go with this frame. Its components and the templates its
    // fields name are not checked: the template was (or is being) checked when it was loaded,
    // and a template whose copy checks the template again would never end.
    Scene scratch(engine, "template check");
    TemplateLoader session(engine, Checks::Skip, CheckCopy);
    Reader reader(scratch, session);
    const Node* root = reader.BuildTemplate(source, source->Name(), nullptr, nullptr);
    if (root == nullptr) return "cannot be copied";
    return check(*root);
}

}  // namespace boxpack
