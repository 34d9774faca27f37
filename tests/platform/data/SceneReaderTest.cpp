/*
 * Runs the scene reader and the build list on JSON files written for each test, and checks both
 * what they build and the text they refuse with. The fixture registers three small component
 * types, gives the test a directory of its own and points a shared journal at its call list, so a
 * test can see which components woke, in what order and with which label. Tests write files, load
 * them through the engine or the reader, then look up nodes by path. Refusals of scenes are rows
 * of one table run by a single parameterised test, which also checks that the scene loaded before
 * survives. The later parts cover template copies, overrides and caching, the order of Awake and
 * Start, and build lists with their folder limits and settings.
 */
#include "platform/data/SceneReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/ComponentRegistry.h"
#include "platform/core/Excerpt.h"
#include "platform/data/BuildList.h"
#include "platform/data/JsonFile.h"
#include "platform/data/TemplateCache.h"
#include "platform/render/MeshRenderer.h"
#include "support/EngineFixture.h"

namespace boxpack {

enum class Mood { Calm, Angry };
// Gives the reader the words for a Mood, so "Angry" in the data sets Mood::Angry. A template can
// be specialised only in a namespace that encloses it, so this stands in boxpack itself, ahead of
// `namespace test`.
template <>
struct EnumNames<Mood> {
    // The order here is the order a refusal lists the names in: "Sad" gives `expected one of
    // "Calm" "Angry"`, which the WrongEnum row compares word for word.
    static constexpr std::pair<Mood, const char*> entries[] = {{Mood::Calm, "Calm"},
                                                               {Mood::Angry, "Angry"}};
};

namespace test {
namespace {

namespace fs = std::filesystem;

using Calls = std::vector<std::string>;
// Probes are made by the reader, which knows nothing of the fixture, so they reach the test's call
// list through this pointer. SetUp points it at `calls` and TearDown sets it back to null; while
// it is null a probe logs nothing.
Calls* journal = nullptr;

// A plain struct, not a component: having a Reflect of its own is what lets it be a nested object
// in Probe's data. {"high": 4} changes `high` and leaves `low` at 0, and a key that Reflect does
// not name, such as "middle", is refused.
struct Limits {
    float low = 0.0f;
    float high = 1.0f;
    void Reflect(Reflector& r) {
        r.Field("low", low);
        r.Field("high", high);
    }
};

// A field of every kind scene data can set, and a journal of its lifecycle.
class Probe : public Component {
public:
    // On its own a flag is accepted by its type, but Validate refuses it while `target` is empty,
    // so data that sets it must set `target` too.
    bool flag = false;
    int count = 0;
    float speed = 1.0f;
    std::string label;
    Vec3 offset{0.0f};
    Quat turn = kIdentityRotation;
    Color tint;
    Mood mood = Mood::Calm;
    std::vector<int> steps;
    Limits limits;
    // Written in the data as a node path. In a scene file the path starts at the scene's roots; in
    // a template file it starts at the template's root, so "Lid" means that copy's Lid.
    Ref<Node> target;
    // Also written as a node path, but it ends up at the Probe on that node; a node without one is
    // refused with "node 'B' has no Probe".
    Ref<Probe> partner;
    // Holds a loaded template and places no copy of it, so a template may name its own file here
    // without making a cycle.
    Template spawn;

    // The strings are the keys the JSON in these tests uses and the names the refusals quote, so
    // renaming one means changing the data and the expected messages with it. A field the data
    // leaves out keeps its initial value, or, in a template instance, the value from the template.
    void Reflect(Reflector& r) override {
        r.Field("flag", flag);
        // Both ends are allowed values: 10 is accepted and 11 is refused as "out of range (between
        // 0 and 10)".
        r.Field("count", count, {.min = 0, .max = 10, .required = false});
        // An empty `max` leaves the range open at the top, and the message follows: -1 is refused
        // with "at least 0" where `count` would say "between".
        r.Field("speed", speed, {.min = 0, .max = {}, .required = false});
        r.Field("label", label);
        r.Field("offset", offset);
        r.Field("turn", turn);
        r.Field("tint", tint);
        r.Field("mood", mood);
        r.Field("steps", steps);
        r.Field("limits", limits);
        r.Field("target", target);
        r.Field("partner", partner);
        r.Field("spawn", spawn);
    }
    // Checks what no single field can show. An empty string accepts the component; other text
    // becomes the end of the refusal, after the file, node and component. The condition groups as
    // (flag && !target), so a probe without the flag passes with or without a target. In the row
    // ValidateRefusesATemplateCopy the template alone passes, and the scene's null target is what
    // makes the copy fail.
    std::string Validate() const override {
        return flag && !target ? "a flagged probe needs a target" : "";
    }
    // The journal shows whether the fields were set before Awake.
    void Awake() override { Log("Awake"); }
    // Logged apart from Awake so that a test can tell the two phases: Awake entries are there as
    // soon as a load returns, Start entries after the next frame.
    void Start() override { Log("Start"); }
    // An entry reads "Awake:box", the call and then the label at that moment. Had Awake run before
    // the fields were read, the label would still be empty and the entry would be "Awake:".
    void Log(const std::string& call) {
        if (journal) journal->push_back(call + ":" + label);
    }
};

// Holds a reference the data must set.
class Anchor : public Component {
public:
    Ref<Node> anchor;
    void Reflect(Reflector& r) override {
        // A required field is refused both when its key is left out and when it is null; either
        // way the message says "missing". The check is made even for a component entry with no
        // "fields" at all.
        r.Field("anchor", anchor, {.min = {}, .max = {}, .required = true});
    }
};

// Has no fields and logs nothing. It serves as a second component type: beside a Probe on one node
// it shows that a reference picks by type, and on an instance whose template lacks it, that the
// component is added.
class Mark : public Component {};

// Owns the files and the call list of one test. Files are named relative to `dir`, and refusals
// are compared with full paths built from it.
class SceneReaderTest : public EngineFixture {
protected:
    // Filled through `journal`. Tests clear it between steps so that later comparisons hold just
    // the calls of the step at hand.
    Calls calls;
    fs::path dir;

    void SetUp() override {
        auto& registry = ComponentRegistry::Instance();
        registry.Register<Probe>("Probe");
        registry.Register<Anchor>("Anchor");
        registry.Register<Mark>("Mark");
        journal = &calls;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterised tests contain slashes, as in "Table/SceneRefusalTest". Left in,
        // they would split the directory name into nested directories.
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id keeps apart two runs of the same test at the same time, which would
        // otherwise delete each other's files.
        dir = fs::temp_directory_path() /
              ("boxpack-scenes-" + name + "-" + std::to_string(::getpid()));
        // A process id can come round again, so files left by a run that ended early are removed
        // first. Rows that expect "no such file" depend on an empty directory.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The scene is reset first, while `calls` and the files still exist. The journal is then
        // cleared before the fixture and its `calls` are destroyed, or the pointer would be left
        // pointing at a vector that is gone.
        engine.ResetScene();
        journal = nullptr;
        fs::remove_all(dir);
    }

    // Writes a file under the test's directory; returns its path.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        // Lets a name carry folders, such as "game/scenes/boot.json", without the test making them
        // first.
        fs::create_directories(path.parent_path());
        // Binary mode writes the bytes exactly as given, which matters for the row with bytes that
        // are not UTF-8 and for the expected columns. The stream is a temporary, so it is flushed
        // and closed at the end of this statement and the file can be read as soon as Write
        // returns.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // The text that `$` stands for in the refusal table.
    std::string D() const { return dir.string(); }

    // Loads a scene file through the engine; the error, or "" on success.
    std::string Load(const std::string& name) {
        std::string error;
        if (engine.LoadSceneFile((dir / name).string(), &error)) return "";
        // "" means success to the callers, so a refusal that gave no message is turned into text;
        // otherwise a failed load would pass for a good one.
        return error.empty() ? "(refused without a message)" : error;
    }
    // Searches the scene that is current at the time of the call, so a pointer taken before a
    // successful load does not stand for a node of the new scene. Null when no node has the path.
    Node* At(const std::string& path) { return Current().Find(path); }
    // Null both for a missing node and for a node without a Probe, so a test asserts on it before
    // reading fields.
    Probe* ProbeAt(const std::string& path) {
        Node* node = At(path);
        return node ? node->GetComponent<Probe>() : nullptr;
    }
};

// Floor's world position in steps: (1, 0, 0) scaled by 2 is (2, 0, 0), turned 90° about y it is
// (0, 0, -2), and moved by (1, 2, 3) it is (1, 2, 1). A wrong order of scale, turn and move would
// give another point.
TEST_F(SceneReaderTest, ReadsNodesWithTheirKeysAndLocalTransforms) {
    Write("scene.json", R"({"scene": "Yard", "nodes": [
        {"name": "Container", "tag": "Holder", "layer": 8, "position": [1, 2, 3],
         "rotation": [0, 90, 0], "scale": [2, 2, 2], "children": [
            {"name": "Floor", "position": [1, 0, 0]},
            {"name": "Lid", "active": false,
             "rotation": {"quaternion": [0, 0, 0.7071068, 0.7071068]}}]},
        {"name": "Plain"}]})");
    ASSERT_EQ(Load("scene.json"), "");
    EXPECT_EQ(Current().Name(), "Yard");
    ASSERT_EQ(Current().RootCount(), 2u);
    Node* container = At("Container");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->Tag(), "Holder");
    EXPECT_EQ(container->Layer(), 8);
    ExpectVec(container->LocalPosition(), {1, 2, 3});
    ExpectVec(container->LocalEulerAngles(), {0, 90, 0});
    ExpectVec(container->LocalScale(), {2, 2, 2});
    // Local transforms compose: (1, 0, 0) scaled by 2, turned 90° about y, moved by (1, 2, 3).
    ExpectVec(At("Container/Floor")->Position(), {1, 2, 1});
    // The quaternion is written x, y, z, w. Here z and w are both 0.7071068, the sine and cosine
    // of 45°, half the angle, so it is a turn of 90° about z.
    Node* lid = At("Container/Lid");
    EXPECT_FALSE(lid->ActiveSelf());
    ExpectVec(lid->LocalEulerAngles(), {0, 0, 90});
    // Has a name and nothing else, so it shows the value each left out key falls back to.
    Node* plain = At("Plain");
    EXPECT_EQ(plain->Tag(), "Untagged");
    EXPECT_EQ(plain->Layer(), 0);
    EXPECT_TRUE(plain->ActiveSelf());
    ExpectVec(plain->LocalScale(), {1, 1, 1});
}

// Without a "scene" key the name comes from the file, less its folder and extension. An empty list
// of nodes is a valid scene, unlike a missing one, which the MissingNodes row refuses.
TEST_F(SceneReaderTest, SceneNameDefaultsToTheFileName) {
    Write("meadow.json", R"({"nodes": []})");
    ASSERT_EQ(Load("meadow.json"), "");
    EXPECT_EQ(Current().Name(), "meadow");
    EXPECT_EQ(Current().RootCount(), 0u);
}

// First points at Later and Later/Inner, which come after it in the file. That can work only if
// references are resolved once the nodes exist, so reading fields while nodes are still being made
// would break it.
TEST_F(SceneReaderTest, SetsFieldsOfEveryTypeWithForwardReferences) {
    Write("coin.json", R"({"name": "Coin"})");
    Write("scene.json", R"({"nodes": [
        {"name": "First", "components": [{"type": "Probe", "fields": {
            "flag": true, "count": 7, "speed": 2.5, "label": "first",
            "offset": [1, 2, 3], "turn": [0, 0, 45], "tint": "#ff000080", "mood": "Angry",
            "steps": [3, 1, 2], "limits": {"high": 4},
            "target": "Later/Inner", "partner": "Later", "spawn": "coin.json"}}]},
        {"name": "Later", "children": [{"name": "Inner"}],
         "components": [{"type": "Mark"}, {"type": "Probe", "fields": {"label": "later"}}]}]})");
    ASSERT_EQ(Load("scene.json"), "");
    Probe* p = ProbeAt("First");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, 7);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->label, "first");
    ExpectVec(p->offset, {1, 2, 3});
    ExpectVec(EulerFromQuat(p->turn), {0, 0, 45});
    EXPECT_FLOAT_EQ(p->tint.r, 1.0f);
    EXPECT_FLOAT_EQ(p->tint.g, 0.0f);
    // The fourth pair of hex digits is alpha: 80 in hex is 128, and 128 / 255 is about 0.502, not
    // exactly one half.
    EXPECT_NEAR(p->tint.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(p->mood, Mood::Angry);
    EXPECT_EQ(p->steps, (std::vector<int>{3, 1, 2}));
    EXPECT_FLOAT_EQ(p->limits.low, 0.0f);  // a nested struct keeps what the data leaves out
    EXPECT_FLOAT_EQ(p->limits.high, 4.0f);
    EXPECT_EQ(p->target.Get(), At("Later/Inner"));
    // A component reference names the node; the field's type picks the component on it.
    EXPECT_EQ(p->partner.Get(), ProbeAt("Later"));
    // Stops the test here when the field is empty, since the next line reads through the pointer.
    ASSERT_NE(p->spawn, nullptr);
    EXPECT_EQ(p->spawn->Root()["name"], "Coin");
}

// --- refusals ---

struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Keyed by the path below the test's directory. Every row has a scene.json, which is the file
    // the test loads; the others are there for it to name.
    std::map<std::string, std::string> files;  // scene.json and the files it names
    std::string expected;                      // part of the message; $ stands for the directory
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a row. It must stay in
// the namespace of Refusal, or the row is printed in GoogleTest's fallback form.
void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.name;
}

// Turns a row's `expected` into the real message, since the directory is known only while the test
// runs. Takes the text by value and edits the copy, so the shared table stays as it is.
std::string Expand(std::string text, const std::string& dir) {
    // The search goes on after the inserted directory, so a '$' inside the directory's own name is
    // not expanded again. Starting over at `at` could then loop without end.
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

// A scene of `levels` nodes, each the only child of the one before.
std::string Nested(int levels) {
    // Grows from the inside out: the text starts as the innermost node, and each turn wraps it as
    // the child of a new one. With `levels` 3 the loop wraps twice; with 1 it does not run and the
    // single node has no children.
    std::string text = R"({"name": "N"})";
    for (int i = 1; i < levels; ++i) text = R"({"name": "N", "children": [)" + text + "]}";
    // In JSON terms a node takes two levels, its object and the list around it, plus one for the
    // scene. 257 nodes make 2 * 257 + 1 = 515 levels, well within the parser's 1024, so it is the
    // limit on nodes that refuses them.
    return R"({"nodes": [)" + text + "]}";
}

// A scene whose node 'A' has a position of `levels` lists, one inside the other.
std::string DeepPosition(int levels) {
    // The text before the first bracket is 37 characters long and opens three levels, so bracket
    // number n is level n + 3 at column 37 + n. With 1021 brackets the file reaches level 1024 and
    // still parses. The 1022nd is level 1025, the first past the limit, at column 1059.
    return R"({"nodes": [{"name": "A", "position": )" + std::string(levels, '[') +
           std::string(levels, ']') + "}]}";
}
// Where the list that passes the nesting limit opens: the scene, its list of nodes and the node
// entry are the first three levels.
const std::string kDeepPositionPlace =
    "line 1, column " +
    std::to_string(std::string(R"({"nodes": [{"name": "A", "position": )").size() +
                   static_cast<size_t>(kMaxJsonNesting) - 2);

// Each row is one broken load. `expected` is looked up as a part of the message, so a row may
// leave off a start or an end it does not test. Messages go from the outside in: "$/scene.json:
// node 'Box1': $/box.json: node 'Box/Lid': Probe: field 'count'" names the scene's entry, then the
// template file, then the node by the template's own names. Files nested in one another repeat
// that pattern. A changed wording in the reader has to be changed here too.
const Refusal kRefusals[] = {
    {"BadJson",
     {{"scene.json", "{\"nodes\": [\n  {\"name\": \"A\",, }\n]}"}},
     "$/scene.json: not valid JSON: parse error at line 2, column 16"},
    {"NotAnObject",
     {{"scene.json", "[1, 2]"}},
     "$/scene.json: expected a scene {\"nodes\": [...]}, got [1,2]"},
    {"MissingNodes",
     {{"scene.json", R"({"scene": "x"})"}},
     "$/scene.json: a scene needs \"nodes\": [...]"},
    {"UnknownSceneKey",
     {{"scene.json", R"({"nodes": [], "lights": []})"}},
     "$/scene.json: unknown key 'lights' in a scene file"},
    {"NodeWithoutName",
     {{"scene.json", R"({"nodes": [{"tag": "x"}]})"}},
     "$/scene.json: nodes[0]: a node needs a \"name\""},
    {"ChildWithoutName",
     {{"scene.json", R"({"nodes": [{"name": "A", "children": [{"name": "B"}, {}]}]})"}},
     "$/scene.json: node 'A': children[1]: a node needs a \"name\""},
    {"NameWithSlash",
     {{"scene.json", R"({"nodes": [{"name": "A/B"}]})"}},
     "$/scene.json: nodes[0]: 'name': expected a non-empty string without '/', got \"A/B\""},
    {"UnknownNodeKey",
     {{"scene.json", R"({"nodes": [{"name": "A", "colour": 1}]})"}},
     "$/scene.json: node 'A': unknown key 'colour' in a node entry"},
    {"OverridesWithoutTemplate",
     {{"scene.json", R"({"nodes": [{"name": "A", "overrides": {}}]})"}},
     "$/scene.json: node 'A': 'overrides' belongs to a template instance"},
    {"LayerOutOfRange",
     {{"scene.json", R"({"nodes": [{"name": "A", "layer": 32}]})"}},
     "$/scene.json: node 'A': 'layer': expected a whole number from 0 to 31, got 32"},
    {"BadPosition",
     {{"scene.json", R"({"nodes": [{"name": "A", "position": [1, 2]}]})"}},
     "$/scene.json: node 'A': 'position': expected [x, y, z], got [1,2]"},
    {"ZeroQuaternion",
     {{"scene.json", R"({"nodes": [{"name": "A", "rotation": {"quaternion": [0, 0, 0, 0]}}]})"}},
     "$/scene.json: node 'A': 'rotation': expected Euler angles"},
    {"UnknownComponentType",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})"}},
     "$/scene.json: node 'A': unknown component type 'Nope'"},
    {"UnknownComponentKey",
     {{"scene.json",
       R"({"nodes": [{"name": "A", "components": [{"type": "Probe", "feilds": {}}]}]})"}},
     "$/scene.json: node 'A': components[0]: unknown key 'feilds' in a component entry"},
    {"UnknownField",
     {{"scene.json",
       R"({"nodes": [{"name": "A", "components": [{"type": "Probe", "fields": {"sped": 1}}]}]})"}},
     "$/scene.json: node 'A': Probe: unknown field 'sped'"},
    {"WrongType",
     {{"scene.json", R"({"nodes": [{"name": "A", "children": [{"name": "B", "components": [
        {"type": "Probe", "fields": {"count": "many"}}]}]}]})"}},
     "$/scene.json: node 'A/B': Probe: field 'count': expected a whole number, got \"many\""},
    {"WrongEnum",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"mood": "Sad"}}]}]})"}},
     "Probe: field 'mood': expected one of \"Calm\" \"Angry\", got \"Sad\""},
    {"WrongListItem",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"steps": [1, "two"]}}]}]})"}},
     "Probe: field 'steps': item 1: expected a whole number"},
    {"UnknownNestedField",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"limits": {"middle": 1}}}]}]})"}},
     "Probe: field 'limits': unknown field 'middle'"},
    {"OutOfRange",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"count": 11}}]}]})"}},
     "$/scene.json: node 'A': Probe: field 'count': 11 is out of range (between 0 and 10)"},
    {"BelowMinimum",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"speed": -1}}]}]})"}},
     "Probe: field 'speed': -1 is out of range (at least 0)"},
    {"DanglingReference",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"target": "Nowhere/Else"}}]}]})"}},
     "$/scene.json: node 'A': Probe: field 'target': no node at path 'Nowhere/Else'"},
    {"ReferenceToNodeWithoutTheComponent",
     {{"scene.json", R"({"nodes": [{"name": "B"}, {"name": "A", "components": [
        {"type": "Probe", "fields": {"partner": "B"}}]}]})"}},
     "$/scene.json: node 'A': Probe: field 'partner': node 'B' has no Probe"},
    {"RequiredReferenceMissing",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [{"type": "Anchor"}]}]})"}},
     "$/scene.json: node 'A': Anchor: field 'anchor': missing, expected a node path"},
    {"RequiredReferenceNull",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Anchor", "fields": {"anchor": null}}]}]})"}},
     "Anchor: field 'anchor': missing"},
    {"ValidateRefuses",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [
        {"type": "Probe", "fields": {"flag": true}}]}]})"}},
     "$/scene.json: node 'A': Probe: a flagged probe needs a target"},
    {"ValidateRefusesATemplateCopy",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "box.json", "components": [
        {"type": "Probe", "fields": {"target": null}}]}]})"},
      {"box.json", R"({"name": "Box", "components": [
        {"type": "Probe", "fields": {"flag": true, "target": "."}}]})"}},
     "$/scene.json: node 'A': $/box.json: node 'Box': Probe: a flagged probe needs a target"},
    {"MissingTemplateFile",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "parts/missing.json"}]})"}},
     "$/scene.json: node 'A': template: $/parts/missing.json: no such file"},
    {"BadJsonInTemplate",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "box.json"}]})"},
      {"box.json", "{\"name\": }"}},
     "$/scene.json: node 'A': template: $/box.json: not valid JSON: parse error at line 1"},
    {"BrokenFieldInTemplate",
     {{"scene.json", R"({"nodes": [{"name": "Box1", "template": "box.json"}]})"},
      {"box.json", R"({"name": "Box", "children": [{"name": "Lid", "components": [
        {"type": "Probe", "fields": {"count": true}}]}]})"}},
     "$/scene.json: node 'Box1': $/box.json: node 'Box/Lid': Probe: field 'count': expected a "
     "whole number, got true"},
    {"TemplateCycle",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "a.json"}]})"},
      {"a.json", R"({"name": "A", "children": [{"name": "ToB", "template": "b.json"}]})"},
      {"b.json", R"({"name": "B", "children": [{"name": "ToA", "template": "a.json"}]})"}},
     "template cycle: $/a.json -> $/b.json -> $/a.json"},
    {"TemplateUsingItself",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "a.json"}]})"},
      {"a.json", R"({"name": "A", "children": [{"template": "./a.json"}]})"}},
     "template cycle: $/a.json -> $/a.json"},
    {"TemplateWithoutPath",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": 3}]})"}},
     "$/scene.json: nodes[0]: 'template': expected a path to a template file, got 3"},
    {"OverrideOfMissingChild",
     {{"scene.json",
       R"({"nodes": [{"name": "A", "template": "box.json", "overrides": {"Nope": {}}}]})"},
      {"box.json", R"({"name": "Box"})"}},
     "$/scene.json: node 'A': overrides: no node 'Nope' in template $/box.json"},
    {"UnknownOverrideKey",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "box.json",
        "overrides": {"Lid": {"template": "box.json"}}}]})"},
      {"box.json", R"({"name": "Box", "children": [{"name": "Lid"}]})"}},
     "$/scene.json: node 'A/Lid': unknown key 'template' in an override"},
    {"BrokenTemplateField",
     {{"scene.json", R"({"nodes": [{"name": "Spawner", "components": [
        {"type": "Probe", "fields": {"spawn": "coin.json"}}]}]})"},
      {"coin.json", R"({"name": "Coin", "components": [
        {"type": "Probe", "fields": {"nope": 1}}]})"}},
     "$/scene.json: node 'Spawner': Probe: field 'spawn': $/coin.json: node 'Coin': Probe: "
     "unknown field 'nope'"},
    {"TemplateFieldToMissingFile",
     {{"scene.json", R"({"nodes": [{"name": "Spawner", "components": [
        {"type": "Probe", "fields": {"spawn": "gone.json"}}]}]})"}},
     "$/scene.json: node 'Spawner': Probe: field 'spawn': $/gone.json: no such file"},
    {"TemplateFieldToTemplateMissingRequired",
     {{"scene.json", R"({"nodes": [{"name": "Spawner", "components": [
        {"type": "Probe", "fields": {"spawn": "coin.json"}}]}]})"},
      {"coin.json", R"({"name": "Coin", "components": [{"type": "Anchor"}]})"}},
     "field 'spawn': $/coin.json: node 'Coin': Anchor: field 'anchor': missing"},
    {"ReferenceOutOfTheTemplate",
     {{"scene.json", R"({"nodes": [{"name": "Other"}, {"name": "A", "template": "box.json"}]})"},
      {"box.json", R"({"name": "Box", "components": [
        {"type": "Probe", "fields": {"target": "Other"}}]})"}},
     "$/box.json: node 'Box': Probe: field 'target': no node at path 'Other'"},
    {"NumberTooLargeForADouble",
     {{"scene.json", R"({"nodes": [{"name": "A", "position": [1e309, 0, 0]}]})"}},
     "$/scene.json: not valid JSON: number overflow parsing '1e309'"},
    {"NumberTooLargeInTemplate",
     {{"scene.json", R"({"nodes": [{"name": "A", "template": "box.json"}]})"},
      {"box.json", R"({"name": "Box", "scale": [-1e309, 1, 1]})"}},
     "$/scene.json: node 'A': template: $/box.json: not valid JSON: number overflow"},
    {"TemplateOutsideTheGameFolder",
     {{"scene.json",
       R"({"nodes": [{"name": "A", "template": "../../../../../../../../etc/passwd"}]})"}},
     "$/scene.json: node 'A': template: /etc/passwd: outside the game's folder $"},
    {"TemplateFieldOutsideTheGameFolder",
     {{"scene.json", R"({"nodes": [{"name": "Spawner", "components": [
        {"type": "Probe", "fields": {"spawn": "../../../../../../../../etc/passwd"}}]}]})"}},
     "field 'spawn': /etc/passwd: outside the game's folder $"},
    {"MaterialOutsideTheGameFolder",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [{"type": "MeshRenderer",
        "fields": {"material": "../../../../../../../../etc/passwd"}}]}]})"}},
     "field 'material': /etc/passwd: outside the game's folder $"},
    {"MeshOutsideTheGameFolder",
     {{"scene.json", R"({"nodes": [{"name": "A", "components": [{"type": "MeshRenderer",
        "fields": {"mesh": "../../../../../../../../etc/passwd"}}]}]})"}},
     "field 'mesh': /etc/passwd: outside the game's folder $"},
    {"KeyQuotedAsAShortPrintableExcerpt",
     {{"scene.json",
       "{\"nodes\": [{\"name\": \"A\", \"be\\u0007l\u00e9" + std::string(200, 'x') + "\": 1}]}"}},
     "$/scene.json: node 'A': unknown key "
     "'be\\u0007l\u00e9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
    {"ValueCutOnACharacter",
     {{"scene.json", R"({"nodes": [{"name": "A", "position": ")" + std::string(35, 'a') +
                         "\u00e9\u00e9\u00e9\"}]}"}},
     "'position': expected [x, y, z], got \"" + std::string(35, 'a') + "\u00e9..."},
    {"BytesThatAreNotUtf8",
     {{"scene.json", "{\"nodes\": [{\"name\": \"\xff\xfe\x01\"}]}"}},
     "$/scene.json: not valid JSON: parse error at line 1, column 22: syntax error while parsing "
     "value - invalid string: ill-formed UTF-8 byte; last read: '\"\\xFF'"},
    {"NestedTooDeep",
     {{"scene.json", Nested(SceneReader::kMaxDepth + 1)}},
     "': children[0]: nodes nested deeper than 256 levels"},
    // Deep values within the limit of nesting are shown cut short; deeper ones are refused
    // while the file is parsed, before anything walks them.
    {"ValueNestedDeep",
     {{"scene.json", DeepPosition(kMaxJsonNesting - 3)}},
     "$/scene.json: node 'A': 'position': expected [x, y, z], got "
     "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
    {"ValueNestedTooDeep",
     {{"scene.json", DeepPosition(kMaxJsonNesting - 2)}},
     "$/scene.json: lists and objects nested deeper than 1024 levels, at " + kDeepPositionPlace},
    // The place counts lines, and skips brackets and escaped quotes inside strings.
    {"ValueNestedTooDeepOnALaterLine",
     {{"scene.json", "{\"nodes\": [\n {\"name\": \"[{\\\"\", \"position\":\n" +
                         std::string(2000, '[') + std::string(2000, ']') + "}]}"}},
     "$/scene.json: lists and objects nested deeper than 1024 levels, at line 3, column 1022"},
    {"ValueNestedAHundredThousandDeep",
     {{"scene.json", DeepPosition(100000)}},
     "$/scene.json: lists and objects nested deeper than 1024 levels, at " + kDeepPositionPlace},
};

// Adds the row, read with GetParam, to the fixture's files and helpers. The plain tests stay on
// the base class, so they do not run once per row.
class SceneRefusalTest : public SceneReaderTest, public ::testing::WithParamInterface<Refusal> {};

// A good scene is loaded first so that there is something to lose. The row's files are written
// after it, and a refusal must then leave the scene, the journal and the template cache as they
// were.
TEST_P(SceneRefusalTest, RefusesWithOneMessageAndKeepsTheCurrentScene) {
    Write("good.json", R"({"nodes": [{"name": "Kept", "components": [
        {"type": "Probe", "fields": {"label": "kept"}}]}]})");
    ASSERT_EQ(Load("good.json"), "");
    Scene* before = &Current();
    // Drops the "Awake:kept" of the good scene, so that an entry found after the refusal can come
    // only from the broken load.
    calls.clear();
    for (auto& [name, text] : GetParam().files) Write(name, text);

    const std::string error = Load("scene.json");
    // Expand puts this run's directory in place of `$`, so the rows compare real paths.
    EXPECT_NE(error.find(Expand(GetParam().expected, D())), std::string::npos)
        << "message: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    // Rows put control characters, accented letters and bytes that are not UTF-8 into names and
    // values, and messages quote them. The quote has to be escaped, and cut between characters
    // rather than inside one.
    EXPECT_TRUE(IsPrintableUtf8(error)) << "printable UTF-8: " << error;
    // The current scene stays, nothing of the broken file woke, and nothing was cached.
    EXPECT_EQ(&Current(), before);
    // A second look besides the address: the old scene must still have its node and not have been
    // emptied in place.
    EXPECT_NE(At("Kept"), nullptr);
    EXPECT_TRUE(calls.empty());
    // Holds also for rows whose template is fine by itself. In OverrideOfMissingChild box.json is
    // valid and the scene is what fails, yet the count stays 0, so templates are kept only once
    // the whole load succeeds.
    EXPECT_EQ(engine.GetTemplates().ReadCount(), 0u);
}

// The generator names each test after its row, so a failure shows "BadJson" and not an index. Two
// rows with one name would not register.
INSTANTIATE_TEST_SUITE_P(Table, SceneRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

// The accepting side of the limit; the NestedTooDeep row has one level more and is refused.
TEST_F(SceneReaderTest, NodesNestAsDeepAsTheLimit) {
    Write("scene.json", Nested(SceneReader::kMaxDepth));
    ASSERT_EQ(Load("scene.json"), "");
    std::string deepest = "N";
    // The path begins with one "N", so the loop adds kMaxDepth - 1 more. For 256 levels that is
    // 255 turns and a path of 256 names.
    for (int i = 1; i < SceneReader::kMaxDepth; ++i) deepest += "/N";
    EXPECT_NE(At(deepest), nullptr);
    EXPECT_EQ(At(deepest + "/N"), nullptr);
}

TEST_F(SceneReaderTest, RefusesTemplateChainsNestedTooDeep) {
    // Each template's root is an instance of the next: no cycle, but no end in sight.
    for (int i = 0; i <= SceneReader::kMaxDepth + 1; ++i)
        Write("t" + std::to_string(i) + ".json",
              R"({"template": "t)" + std::to_string(i + 1) + R"(.json"})");
    // The files run from t0 to t257, and t257 names a t258 that does not exist. The depth limit of
    // 256 has to stop the chain before that, or the message would be about a missing file.
    Write("scene.json", R"({"nodes": [{"name": "A", "template": "t0.json"}]})");
    const std::string error = Load("scene.json");
    EXPECT_NE(error.find("nodes nested deeper than 256 levels"), std::string::npos) << error;
    EXPECT_EQ(Current().Find("A"), nullptr);
}

TEST_F(SceneReaderTest, RefusesALoadOfMoreNodesThanTheLimit) {
    // Small files that would make 111,111 nodes: each template places the next ten times.
    auto tenOf = [](const std::string& inner) {
        // Makes the text of a template with a root T and children C0 to C9. With an empty `inner`
        // the children are plain nodes; otherwise each is an instance of that file.
        std::string children;
        for (int i = 0; i < 10; ++i)
            children += std::string(i == 0 ? "" : ",") + R"({"name": "C)" + std::to_string(i) +
                        "\"" + (inner.empty() ? "" : R"(, "template": ")" + inner + "\"") + "}";
        return R"({"name": "T", "children": [)" + children + "]}";
    };
    // The innermost file has 11 nodes. Each file above it has one root and ten copies of the one
    // below: 1 + 10 * 11 = 111 for t4, then 1,111, 11,111 and 111,111 for t1. An instance's root
    // is the template's root, so the placing child is not counted twice.
    Write("t5.json", tenOf(""));
    for (int level = 4; level >= 1; --level)
        Write("t" + std::to_string(level) + ".json",
              tenOf("t" + std::to_string(level + 1) + ".json"));
    Write("nested.json", R"({"nodes": [{"name": "Top", "template": "t1.json"}]})");
    std::string flat = R"({"nodes": [)";
    // Runs up to and including kMaxNodes, which makes one node too many: 100,001 nodes, the last
    // of them nodes[100000].
    for (int i = 0; i <= SceneReader::kMaxNodes; ++i)
        flat += i == 0 ? "{\"name\": \"N\"}" : ",{\"name\": \"N\"}";
    Write("flat.json", flat + "]}");

    // In the nested case the limit falls in a known place. T and its children C0 to C8 make 1 + 9
    // * 11,111 = 100,000 nodes, exactly the limit, so the next one, the root of t2.json placed as
    // C9, is refused. That is why the message names 'T/C9' and the top level of t2.json.
    const std::string limit = "more than 100000 nodes in one load (the limit of nodes per load)";
    const struct {
        const char* file;
        std::string expected;
    } cases[] = {
        {"nested.json", "/nested.json: node 'Top': " + D() + "/t1.json: node 'T/C9': " + D() +
                            "/t2.json: top level: "},
        {"flat.json", "/flat.json: nodes[100000]: " + limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string error = Load(c.file);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find(limit), std::string::npos) << error;
        // The nodes made before the limit was reached are gone as well, and the empty scene from
        // before the load is still current.
        EXPECT_EQ(Current().RootCount(), 0u);
    }
}

// Compares the whole message, where the table looks for a part of it, so extra text at either end
// would fail here.
TEST_F(SceneReaderTest, MessageNamesFileNodeComponentFieldAndExpectation) {
    Write("scenes/level1.json", R"({"nodes": [{"name": "Container", "children": [
        {"name": "Floor", "components": [{"type": "Probe", "fields": {"offset": "big"}}]}]}]})");
    EXPECT_EQ(Load("scenes/level1.json"),
              D() +
                  "/scenes/level1.json: node 'Container/Floor': Probe: field 'offset': "
                  "expected [x, y, z], got \"big\"");
}

TEST_F(SceneReaderTest, RefusedReadLeavesTheTargetSceneEmpty) {
    // Every node is built before the failing field is read, so there is something to undo.
    const std::string path = Write("scene.json", R"({"nodes": [
        {"name": "A", "components": [{"type": "Probe"}], "children": [{"name": "B"}]},
        {"name": "C", "components": [{"type": "Probe", "fields": {"target": "Missing"}}]}]})");
    // A scene apart from the engine's current one, read into directly. LoadSceneFile leaves the
    // old scene in place on failure, which would hide whether the reader cleans up after itself.
    Scene target(engine, "target");
    std::string error;
    EXPECT_FALSE(SceneReader::ReadScene(target, path, &error));
    EXPECT_NE(error.find("no node at path 'Missing'"), std::string::npos) << error;
    // The reader refuses a scene that is not empty, so nodes left behind here would block a second
    // try with the same scene.
    EXPECT_EQ(target.RootCount(), 0u);
    EXPECT_EQ(target.FindComponent<Probe>(), nullptr);
    EXPECT_TRUE(calls.empty());
}

// The reader undoes a failed read by emptying the scene, so one that already holds nodes has to be
// turned away before anything is added. The existing node must still be there, the same object at
// the same place.
TEST_F(SceneReaderTest, RefusesToReadIntoASceneThatIsNotEmpty) {
    const std::string path = Write("scene.json", R"({"nodes": [{"name": "A"}]})");
    Node* existing = scene.CreateNode("Existing");
    std::string error;
    EXPECT_FALSE(SceneReader::ReadScene(scene, path, &error));
    EXPECT_NE(error.find("not empty"), std::string::npos) << error;
    EXPECT_EQ(scene.RootCount(), 1u);
    EXPECT_EQ(scene.Root(0), existing);
}

// --- templates ---

constexpr const char* kBox = R"({"name": "Box", "tag": "Crate", "position": [0, 1, 0],
    "components": [{"type": "Probe", "fields": {"label": "box", "count": 1,
        "target": "Lid", "partner": "."}}],
    "children": [{"name": "Lid", "position": [0, 0.5, 0],
        "components": [{"type": "Probe", "fields": {"label": "lid", "partner": ""}}]}]})";

// The two instances differ in one key: Box1 sets a position and Box2 keeps the template's (0, 1,
// 0). Their references are written once, in box.json, yet must end up at different nodes, so each
// copy resolves them from its own root.
TEST_F(SceneReaderTest, TemplateCopiesAreIndependentAndPointIntoThemselves) {
    Write("templates/box.json", kBox);
    Write("scene.json", R"({"nodes": [
        {"name": "Box1", "template": "templates/box.json", "position": [5, 0, 0]},
        {"name": "Box2", "template": "templates/box.json"}]})");
    ASSERT_EQ(Load("scene.json"), "");
    for (const char* name : {"Box1", "Box2"}) {
        SCOPED_TRACE(name);
        Node* box = At(name);
        ASSERT_NE(box, nullptr);
        Probe* probe = box->GetComponent<Probe>();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->target.Get(), box->Find("Lid"));
        EXPECT_EQ(probe->partner.Get(), probe);
        EXPECT_EQ(box->Tag(), "Crate");
        // "" is the template's root, in each copy.
        EXPECT_EQ(box->Find("Lid")->GetComponent<Probe>()->partner.Get(), probe);
    }
    ExpectVec(At("Box1")->LocalPosition(), {5, 0, 0});
    ExpectVec(At("Box2")->LocalPosition(), {0, 1, 0});
    // A write to one copy must not show in the other: Box1 goes to 9 while Box2 keeps the
    // template's 1.
    ProbeAt("Box1")->count = 9;
    EXPECT_EQ(ProbeAt("Box2")->count, 1);
    EXPECT_NE(ProbeAt("Box1/Lid"), ProbeAt("Box2/Lid"));
}

TEST_F(SceneReaderTest, TemplateReferencesCannotLeaveTheTemplate) {
    // ".." is a name like any other; the box has no child of that name.
    Write("templates/box.json", R"({"name": "Box", "children": [{"name": "Lid", "components": [
        {"type": "Probe", "fields": {"partner": ".."}}]}]})");
    Write("scene.json", R"({"nodes": [{"name": "Box1", "template": "templates/box.json"}]})");
    const std::string error = Load("scene.json");
    // The node is called Box/Lid, as in the template file, and not Box1/Lid as in the scene,
    // because that is where the broken value is written.
    EXPECT_NE(error.find("node 'Box/Lid': Probe: field 'partner': no node at path '..'"),
              std::string::npos)
        << error;
}

// An instance's entry changes the template's root, and "overrides" changes nodes below it by path.
// A component entry of a type the node already has changes that component's fields; Mark is not
// there yet, so it is added. The keys under "overrides" use the template's names, while field
// values use the finished scene's: "Lid/Knob" is renamed to Handle, and the target
// "Box1/Lid/Handle" already counts on the new name.
TEST_F(SceneReaderTest, InstanceOverridesRootComponentsAndDescendants) {
    Write("box.json", R"({"name": "Box", "layer": 2, "active": false,
        "components": [{"type": "Probe", "fields": {"label": "box", "count": 1, "steps": [1]}}],
        "children": [{"name": "Lid", "components": [{"type": "Probe", "fields": {"label": "lid"}}],
                      "children": [{"name": "Knob"}]}]})");
    Write("scene.json", R"({"nodes": [
        {"name": "Other"},
        {"name": "Box1", "template": "box.json", "tag": "Special", "layer": 3, "active": true,
         "rotation": [0, 180, 0], "scale": [2, 1, 1],
         "components": [{"type": "Probe", "fields": {"count": 5, "target": "Box1/Lid/Handle"}},
                        {"type": "Mark"}],
         "children": [{"name": "Extra"}],
         "overrides": {
            "Lid": {"active": false, "position": [0, 3, 0],
                    "components": [{"type": "Probe", "fields": {"target": "Other"}}]},
            "Lid/Knob": {"name": "Handle", "tag": "Grip"},
            ".": {"children": [{"name": "Appended"}]}}}]})");
    ASSERT_EQ(Load("scene.json"), "");
    Node* box = At("Box1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Tag(), "Special");
    EXPECT_EQ(box->Layer(), 3);
    EXPECT_TRUE(box->ActiveSelf());
    ExpectVec(box->LocalEulerAngles(), {0, 180, 0});
    ExpectVec(box->LocalScale(), {2, 1, 1});
    // The root's Probe keeps the template's values the instance does not change.
    ASSERT_EQ(box->GetComponents<Probe>().size(), 1u);
    // Count goes from 1 to 5 because the scene names it; label and steps are not named and stay as
    // box.json has them. Replacing the component instead of changing it would have emptied both.
    Probe* root = box->GetComponent<Probe>();
    EXPECT_EQ(root->label, "box");
    EXPECT_EQ(root->count, 5);
    EXPECT_EQ(root->steps, (std::vector<int>{1}));
    // Values written in the scene resolve in the scene.
    EXPECT_EQ(root->target.Get(), At("Box1/Lid/Handle"));
    EXPECT_NE(box->GetComponent<Mark>(), nullptr);
    // Children of the entry come after the template's own.
    ASSERT_EQ(box->ChildCount(), 3u);
    // Lid is the template's, Extra comes from the entry's "children" and Appended from the "."
    // override, which stands for the instance's root. They are added in that order.
    EXPECT_EQ(box->Child(0)->Name(), "Lid");
    EXPECT_EQ(box->Child(1)->Name(), "Extra");
    EXPECT_EQ(box->Child(2)->Name(), "Appended");
    Node* lid = At("Box1/Lid");
    EXPECT_FALSE(lid->ActiveSelf());
    ExpectVec(lid->LocalPosition(), {0, 3, 0});
    // The override gives Lid's Probe a target and nothing more, so its label is still the
    // template's. The target "Other" lies outside the box, which is allowed for a value written in
    // the scene.
    EXPECT_EQ(lid->GetComponent<Probe>()->label, "lid");
    EXPECT_EQ(lid->GetComponent<Probe>()->target.Get(), At("Other"));
    EXPECT_EQ(At("Box1/Lid/Handle")->Tag(), "Grip");
}

// Lid is renamed Cover by one override while another still reaches its child as "Lid/Knob". If
// paths were looked up after the renaming, the second would be refused with "no node 'Lid/Knob'".
TEST_F(SceneReaderTest, OverridePathsNameNodesAsTheTemplateHasThem) {
    Write("box.json", R"({"name": "Box", "children": [{"name": "Lid", "children": [
        {"name": "Knob"}]}]})");
    Write("scene.json", R"({"nodes": [{"name": "Box1", "template": "box.json", "overrides": {
        "Lid": {"name": "Cover"}, "Lid/Knob": {"tag": "Grip"}}}]})");
    ASSERT_EQ(Load("scene.json"), "");
    ASSERT_NE(At("Box1/Cover/Knob"), nullptr);
    EXPECT_EQ(At("Box1/Cover/Knob")->Tag(), "Grip");
}

// Three files deep: the crate places a red box, which is a variant of the box. A template's path
// is read relative to the file it is written in, so redbox.json says "box.json" and means
// parts/box.json, while crate.json has to say "parts/redbox.json".
TEST_F(SceneReaderTest, NestedTemplatesAndVariants) {
    Write("parts/box.json", kBox);
    // A variant: a template whose root is an instance of another.
    Write("parts/redbox.json", R"({"template": "box.json", "name": "RedBox",
        "components": [{"type": "Probe", "fields": {"tint": [1, 0, 0]}}]})");
    Write("crate.json", R"({"name": "Crate", "components": [
            {"type": "Probe", "fields": {"label": "crate", "target": "Inner/Lid"}}],
        "children": [{"name": "Inner", "template": "parts/redbox.json",
                      "overrides": {"Lid": {"components": [
                          {"type": "Probe", "fields": {"count": 4, "target": "."}}]}}}]})");
    Write("scene.json", R"({"nodes": [
        {"name": "C1", "template": "crate.json"}, {"name": "C2", "template": "crate.json"}]})");
    ASSERT_EQ(Load("scene.json"), "");
    for (const char* name : {"C1", "C2"}) {
        SCOPED_TRACE(name);
        Node* crate = At(name);
        ASSERT_NE(crate, nullptr);
        Node* inner = crate->Find("Inner");
        ASSERT_NE(inner, nullptr);
        Probe* innerProbe = inner->GetComponent<Probe>();
        // The label passes from box.json through the variant untouched, since redbox.json sets no
        // field but the tint.
        EXPECT_EQ(innerProbe->label, "box");
        EXPECT_FLOAT_EQ(innerProbe->tint.g, 0.0f);
        // box.json's references point into this copy of the box...
        EXPECT_EQ(innerProbe->target.Get(), inner->Find("Lid"));
        EXPECT_EQ(innerProbe->partner.Get(), innerProbe);
        // ...crate.json's into this copy of the crate.
        EXPECT_EQ(crate->GetComponent<Probe>()->target.Get(), inner->Find("Lid"));
        Probe* lid = inner->Find("Lid")->GetComponent<Probe>();
        EXPECT_EQ(lid->count, 4);
        // The override sits on Lid, but "." is written in crate.json and so means the crate's
        // root, neither Lid nor the box. The file a value is written in decides where its path
        // starts, not the node that carries it.
        EXPECT_EQ(lid->target.Get(), crate);
    }
}

// One file is reached by two spellings of its path and also through a template field. They must
// share one cache entry, so paths are cleaned up before they are compared; each spelling would
// otherwise be read by itself.
TEST_F(SceneReaderTest, EachTemplateFileLoadsOncePerEngine) {
    Write("templates/box.json", kBox);
    Write("scene.json", R"({"nodes": [
        {"name": "Box1", "template": "templates/box.json"},
        {"name": "Box2", "template": "./templates/../templates/box.json"},
        {"name": "Spawner", "components": [{"type": "Probe", "fields": {
            "spawn": "templates/box.json"}}]}]})");
    ASSERT_EQ(Load("scene.json"), "");
    EXPECT_EQ(engine.GetTemplates().ReadCount(), 1u);
    EXPECT_EQ(engine.GetTemplates().CheckedCount(), 1u);
    std::string error;
    // There is no folder x. The ".." has to be worked out on the path's text for this to match the
    // entry already cached.
    Template again = SceneReader::LoadTemplate(engine, D() + "/templates/x/../box.json", &error);
    EXPECT_EQ(again, ProbeAt("Spawner")->spawn) << error;
    // Once cached, the file is not read again.
    fs::remove(dir / "templates/box.json");
    // The scene file is read anew, but box.json is gone from the disk, so its nodes can come only
    // from the cache.
    EXPECT_EQ(Load("scene.json"), "");
    EXPECT_NE(At("Box2/Lid"), nullptr);
}

// The TemplateUsingItself row refuses a template that places itself, as that would go on for ever.
// A field just holds the template, so coin.json naming coin.json ends at once: the load has to
// accept a file it is still in the middle of reading.
TEST_F(SceneReaderTest, TemplateFieldMayNameItsOwnFile) {
    Write("coin.json", R"({"name": "Coin", "components": [
        {"type": "Probe", "fields": {"spawn": "coin.json"}}]})");
    std::string error;
    Template coin = SceneReader::LoadTemplate(engine, D() + "/coin.json", &error);
    ASSERT_NE(coin, nullptr) << error;
    Node* copy = scene.Instantiate(coin);
    ASSERT_NE(copy, nullptr);
    // The copy's field holds the very template it was made from, not a second load of the file.
    EXPECT_EQ(copy->GetComponent<Probe>()->spawn, coin);
}

// The same path is loaded twice, with the file put right in between. Caching the failure, or the
// text that was read, would refuse the second load as well.
TEST_F(SceneReaderTest, BrokenTemplateIsNotCachedAndLoadsOnceFixed) {
    const std::string path = Write("coin.json", R"({"name": "Coin", "layer": 99})");
    std::string error;
    EXPECT_EQ(SceneReader::LoadTemplate(engine, path, &error), nullptr);
    // A template loaded by itself starts its message with its own file; there is no scene or
    // instance to name before it.
    EXPECT_EQ(error, path + ": node 'Coin': 'layer': expected a whole number from 0 to 31, got 99");
    Write("coin.json", R"({"name": "Coin", "layer": 9})");
    EXPECT_NE(SceneReader::LoadTemplate(engine, path, &error), nullptr) << error;
}

// --- lifecycle ---

TEST_F(SceneReaderTest, EveryLoadedComponentAwakesBeforeAnyStartWithItsFieldsSet) {
    Write("box.json", R"({"name": "Box", "components": [
        {"type": "Probe", "fields": {"label": "box"}}]})");
    Write("scene.json", R"({"nodes": [
        {"name": "A", "components": [{"type": "Probe", "fields": {"label": "a"}}]},
        {"name": "B", "template": "box.json", "children": [
            {"name": "C", "components": [{"type": "Probe", "fields": {"label": "c"}}]}]},
        {"name": "Off", "active": false, "children": [
            {"name": "D", "components": [{"type": "Probe", "fields": {"label": "d"}}]}]}]})");
    ASSERT_EQ(Load("scene.json"), "");
    // Calls go down the tree in the order of the file, with the template's copy in its place: A,
    // then B's box, then C below it. D has no entry although it is active itself, because its
    // parent Off is not.
    EXPECT_EQ(calls, (Calls{"Awake:a", "Awake:box", "Awake:c"}));
    // Start waits for the first frame after the load, by which time every probe that woke has
    // finished its Awake.
    Frames(1);
    EXPECT_EQ(calls, (Calls{"Awake:a", "Awake:box", "Awake:c", "Start:a", "Start:box", "Start:c"}));
    calls.clear();
    // Activating the parent wakes D at once, inside this call, and its Start again waits for a
    // frame. The others are not called a second time.
    At("Off")->SetActive(true);
    EXPECT_EQ(calls, (Calls{"Awake:d"}));
    Frames(1);
    EXPECT_EQ(calls, (Calls{"Awake:d", "Start:d"}));
}

TEST_F(SceneReaderTest, InstantiateWakesTheCopyAsAnObjectMadeDuringPlay) {
    Write("box.json", kBox);
    std::string error;
    Template box = SceneReader::LoadTemplate(engine, D() + "/box.json", &error);
    ASSERT_NE(box, nullptr) << error;
    Node* holder = scene.CreateNode("Holder");
    // The holder is moved and scaled so that local and world values differ. At (10, 0, 0) with
    // scale 1 on a holder left alone, a mix-up of the two could go unseen.
    holder->SetLocalPosition({10, 0, 0});
    holder->SetLocalScale({2, 2, 2});

    Node* first = scene.Instantiate(box, holder);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Parent(), holder);
    ExpectVec(first->LocalPosition(), {0, 1, 0});  // the template root's own local transform
    // Awake has already run when Instantiate returns, root before child, so the caller can use the
    // copy straight away.
    EXPECT_EQ(calls, (Calls{"Awake:box", "Awake:lid"}));
    Frames(1);
    EXPECT_EQ(calls, (Calls{"Awake:box", "Awake:lid", "Start:box", "Start:lid"}));

    // Here position and rotation are world values, unlike the call above, which keeps the template
    // root's local ones. Below this holder the world point (1, 2, 3) is local ((1 - 10) / 2, 2 /
    // 2, 3 / 2) = (-4.5, 1, 1.5).
    Node* second = scene.Instantiate(box, Vec3(1, 2, 3), QuatFromEuler({0, 90, 0}), holder);
    ASSERT_NE(second, nullptr);
    ExpectVec(second->Position(), {1, 2, 3});
    ExpectVec(second->EulerAngles(), {0, 90, 0});
    EXPECT_EQ(second->GetComponent<Probe>()->target.Get(), second->Find("Lid"));
    EXPECT_EQ(first->GetComponent<Probe>()->target.Get(), first->Find("Lid"));

    // Under an inactive parent the copy sleeps until it is activated.
    holder->SetActive(false);
    // Clears the calls of the first two copies, so the list shows just what the third one does.
    calls.clear();
    Node* third = scene.Instantiate(box, holder);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(calls.empty());
    holder->SetActive(true);
    // Three boxes stand below the holder, but the first two woke earlier and do not wake again.
    // The one "Awake:box" is the third copy's.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Awake:box"), 1);
}

// Both refusals return null and write the reason to the engine's error log, as Instantiate has no
// error argument.
TEST_F(SceneReaderTest, InstantiateRefusesWhatCannotBeCopied) {
    EXPECT_EQ(scene.Instantiate(nullptr), nullptr);
    EXPECT_TRUE(engine.GetErrorLog().Contains("no template"));
    Write("box.json", kBox);
    std::string error;
    Template box = SceneReader::LoadTemplate(engine, D() + "/box.json", &error);
    ASSERT_NE(box, nullptr) << error;
    Node* gone = scene.CreateNode("Gone");
    scene.Destroy(gone);
    // Counted after Destroy, so the comparison holds whatever Destroy itself does to the count.
    // What it shows is that the refused copy was not left behind as a root.
    const size_t roots = scene.RootCount();
    EXPECT_EQ(scene.Instantiate(box, gone), nullptr);
    EXPECT_EQ(scene.RootCount(), roots);
    EXPECT_TRUE(engine.GetErrorLog().Contains("the parent is destroyed"));
}

// What a component's check of a template sees: a copy that wakes nothing, joins no physics
// world and is gone afterwards, even for a template whose fields name itself.
TEST_F(SceneReaderTest, CheckTemplateLooksAtACopyThatNeverWakes) {
    Write("crate.json", R"({"name": "Crate", "components": [
        {"type": "BoxCollider"}, {"type": "Probe", "fields": {"label": "crate",
            "spawn": "crate.json"}}],
        "children": [{"name": "Lid"}]})");
    std::string error;
    Template crate = SceneReader::LoadTemplate(engine, D() + "/crate.json", &error);
    ASSERT_NE(crate, nullptr) << error;
    const size_t roots = scene.RootCount();
    std::string seen;
    // The check is handed the root of a temporary copy and answers with "" to accept. Its answer
    // is what CheckTemplate returns.
    EXPECT_EQ(SceneReader::CheckTemplate(engine, crate,
                                         [&](const Node& root) {
                                             // Kept outside the callback to prove that it ran and
                                             // that the copy has its children; an empty `seen`
                                             // would mean the check was skipped.
                                             seen = root.Name() + "/" + root.Child(0)->Name();
                                             return std::string();
                                         }),
              "");
    EXPECT_EQ(seen, "Crate/Lid");
    EXPECT_TRUE(calls.empty());
    // The crate has a BoxCollider, so a copy built in the ordinary way could have added an object
    // to the physics world.
    EXPECT_EQ(engine.GetPhysics().WorldObjectCount(), 0);
    EXPECT_EQ(scene.RootCount(), roots);

    // Text from the check comes back unchanged, without a file or node name in front.
    EXPECT_EQ(SceneReader::CheckTemplate(engine, crate,
                                         [](const Node&) { return std::string("too small"); }),
              "too small");
    // A null template gets a message of its own. The callback here would accept, so "is not given"
    // can come only from CheckTemplate.
    EXPECT_EQ(
        SceneReader::CheckTemplate(engine, nullptr, [](const Node&) { return std::string(); }),
        "is not given");
}

// --- build list ---

TEST_F(SceneReaderTest, BuildListResolvesScenesRelativeToItsFile) {
    Write("game/scenes/boot.json", R"({"nodes": []})");
    Write("game/scenes/level1.json", R"({"nodes": []})");
    Write("game/levels/level2.json",
          R"({"nodes": [{"name": "Box", "template": "../templates/box.json"}]})");
    Write("game/templates/box.json", R"({"name": "Box"})");
    const std::string path =
        Write("game/build.json", R"({"scenes": ["scenes/boot.json", "./scenes/level1.json",
                                                "scenes/../levels/level2.json"]})");
    BuildList list;
    std::string error;
    ASSERT_TRUE(BuildList::Read(path, list, &error)) << error;
    // The paths come out joined to the build list's folder with "./" and ".." worked out, in the
    // order of the file. That order matters, since LoadBuildScene picks a scene by its index.
    EXPECT_EQ(list.scenes, (std::vector<std::string>{D() + "/game/scenes/boot.json",
                                                     D() + "/game/scenes/level1.json",
                                                     D() + "/game/levels/level2.json"}));
    EXPECT_EQ(list.analyticsUrl, "");
    EXPECT_EQ(list.folder, D() + "/game");
    engine.SetBuildList(list);
    // Assets resolve within the build's folder, so a level may use the build's templates.
    EXPECT_TRUE(engine.LoadBuildScene(2, &error)) << error;
    EXPECT_EQ(engine.GetScene().Name(), "level2");

    // The same scene read on its own keeps to its own folder.
    engine.SetBuildList(BuildList{});
    // With an empty build list the limit is the scene's own folder, game/levels. The template lies
    // in game/templates, so the file that loaded a moment ago is now refused.
    EXPECT_FALSE(engine.LoadSceneFile(D() + "/game/levels/level2.json", &error));
    EXPECT_NE(error.find("template: " + D() +
                         "/game/templates/box.json: outside the game's "
                         "folder " +
                         D() + "/game/levels"),
              std::string::npos)
        << error;
}

// The game's folder is the folder as named: one reached through a link holds every file below
// the link, and a link inside it belongs to it wherever it points (docs/limits.md).
TEST_F(SceneReaderTest, AssetsOfAGameFolderReachedThroughALinkLoad) {
    Write("game/scene.json", R"({"nodes": [{"name": "Crate", "template": "templates/crate.json"},
        {"name": "Stone", "components": [{"type": "MeshRenderer",
         "fields": {"mesh": "cube", "material": "shared/stone.json"}}]}]})");
    Write("game/templates/crate.json", R"({"name": "Crate", "components": [{"type":
        "MeshRenderer", "fields": {"mesh": "../meshes/tri.json", "material": "../wood.json"}}]})");
    Write("game/meshes/tri.json", R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]],
        "indices": [0, 2, 1]})");
    Write("game/wood.json", R"({"color": "#8a6a40"})");
    Write("elsewhere/stone.json", R"({"color": "#808080"})");
    // Elsewhere lies beside the game folder, not in it, so shared/stone.json is inside by its name
    // and outside by where the link leads. The name is what counts.
    fs::create_directory_symlink(dir / "elsewhere", dir / "game" / "shared");
    fs::create_directory_symlink(dir / "game", dir / "gamelink");
    Write("game/build.json", R"({"scenes": ["scene.json"]})");

    // Loaded first as a single scene and then through a build list, since the two set the game's
    // folder in different ways. Both times it is the link, gamelink, that is named.
    EXPECT_EQ(Load("gamelink/scene.json"), "");
    std::string error;
    BuildList list;
    ASSERT_TRUE(BuildList::Read(D() + "/gamelink/build.json", list, &error)) << error;
    engine.SetBuildList(list);
    EXPECT_TRUE(engine.LoadBuildScene(0, &error)) << error;
    // Looks the node up before asking it for a component, so a missing Crate fails the assertion
    // below and does not crash the test.
    const auto* crate = At("Crate") ? At("Crate")->GetComponent<MeshRenderer>() : nullptr;
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(crate->mesh);
    EXPECT_EQ(crate->mesh->vertices.size(), 3u);
    ASSERT_TRUE(crate->GetSharedMaterial());
    // A colour other than the default shows that wood.json was read and not just that some
    // material is there.
    EXPECT_NE(crate->GetSharedMaterial()->color, Color{});

    // A path that leaves the folder through ".." stays refused, link or not.
    Write("game/out.json", R"({"nodes": [{"name": "A", "components": [{"type": "MeshRenderer",
        "fields": {"material": "../elsewhere/stone.json"}}]}]})");
    // From gamelink, "../elsewhere" is a sibling folder. It is the same file that
    // shared/stone.json reaches, refused this time because the path itself steps out.
    EXPECT_NE(Load("gamelink/out.json")
                  .find("field 'material': " + D() +
                        "/elsewhere/stone.json: outside the game's folder " + D() + "/gamelink"),
              std::string::npos);
}

// A build checked whole keeps what it read: its scenes load from that, not from their files
// again, until the build list is set anew. A build with a broken scene keeps nothing.
TEST_F(SceneReaderTest, ABuildCheckedWholeLoadsItsScenesFromWhatWasChecked) {
    Write("game/boot.json", R"({"nodes": []})");
    const std::string level = Write("game/level.json", R"({"scene": "Level", "nodes": [
        {"name": "Spawner", "components": [{"type": "Probe", "fields": {"count": 3,
         "spawn": "templates/coin.json"}}]}]})");
    Write("game/templates/coin.json", R"({"name": "Coin", "components": [{"type": "Mark"}]})");
    const std::string path = Write("game/build.json", R"({"scenes": ["boot.json", "level.json"]})");
    BuildList list;
    std::string error;
    ASSERT_TRUE(BuildList::Read(path, list, &error)) << error;
    engine.SetBuildList(list);
    ASSERT_TRUE(engine.CheckBuild(&error)) << error;

    // Breaks the file on the disk after the check. The load below can succeed only from what
    // CheckBuild kept.
    Write("game/level.json", "{ broken");
    ASSERT_TRUE(engine.LoadBuildScene(1, &error)) << error;
    EXPECT_EQ(engine.GetScene().Name(), "Level");
    ASSERT_NE(ProbeAt("Spawner"), nullptr);
    EXPECT_EQ(ProbeAt("Spawner")->count, 3);
    EXPECT_TRUE(ProbeAt("Spawner")->spawn);

    // Setting even the same list again drops what was checked, so the broken file is read and
    // refused.
    engine.SetBuildList(list);
    EXPECT_FALSE(engine.LoadBuildScene(1, &error));
    EXPECT_NE(error.find(level + ": not valid JSON"), std::string::npos) << error;
    EXPECT_FALSE(engine.CheckBuild(&error));
    EXPECT_NE(error.find(level + ": not valid JSON"), std::string::npos) << error;
    // Index 0 is boot.json, which is valid. It is still not kept, because a check keeps the scenes
    // of a build together or not at all.
    EXPECT_EQ(engine.GetTemplates().FindCheckedScene(0), nullptr) << "the boot scene passed alone";
}

// The address and the key may both be left out: an empty object and an empty "url" are accepted
// and give empty strings.
TEST_F(SceneReaderTest, BuildListNamesTheAnalyticsCollector) {
    Write("boot.json", R"({"nodes": []})");
    const struct {
        const char* analytics;
        const char* url;
        // Rows that leave out the key expect an empty one, so this default is part of what they
        // check.
        const char* key = "";
    } cases[] = {
        {R"({"url": "https://collect.example/events"})", "https://collect.example/events"},
        {R"({"url": "http://127.0.0.1:8080/e"})", "http://127.0.0.1:8080/e"},
        {R"({"url": "http://127.0.0.1:8080/e", "key": "Ab9-._~"})", "http://127.0.0.1:8080/e",
         "Ab9-._~"},
        {R"({"url": ""})", ""},
        {R"({})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.analytics);
        const std::string path =
            Write("build.json",
                  std::string(R"({"scenes": ["boot.json"], "analytics": )") + c.analytics + "}");
        BuildList list;
        std::string error;
        ASSERT_TRUE(BuildList::Read(path, list, &error)) << error;
        EXPECT_EQ(list.analyticsUrl, c.url);
        EXPECT_EQ(list.analyticsKey, c.key);
    }
}

// The hints' free count and price, each defaulting on its own to 3 free, then 5 gold.
TEST_F(SceneReaderTest, BuildListGivesTheHintsFreeCountAndPrice) {
    Write("boot.json", R"({"nodes": []})");
    // The rows hold both ends of what is accepted: 0 for the price and 1000000 for the free count.
    // BuildListRefusals has the values just outside, -1 and 1000001.
    const struct {
        const char* hints;  // null: no "hints"
        int free;
        int price;
    } cases[] = {
        {nullptr, 3, 5},
        {R"({})", 3, 5},
        {R"({"free": 1, "price": 12})", 1, 12},
        {R"({"price": 0})", 3, 0},
        {R"({"free": 1000000})", 1000000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hints ? c.hints : "none");
        // A null `hints` leaves the key out of the file altogether, which is a different case from
        // an empty object. It also must not be joined to a std::string, as that is undefined for a
        // null pointer.
        const std::string path =
            Write("build.json",
                  c.hints ? std::string(R"({"scenes": ["boot.json"], "hints": )") + c.hints + "}"
                          : std::string(R"({"scenes": ["boot.json"]})"));
        BuildList list;
        std::string error;
        ASSERT_TRUE(BuildList::Read(path, list, &error)) << error;
        EXPECT_EQ(list.freeHints, c.free);
        EXPECT_EQ(list.hintPrice, c.price);
    }
}

TEST_F(SceneReaderTest, BuildListRefusals) {
    // A real scene file, so that rows naming boot.json fail for the reason they are about and not
    // for a missing scene.
    Write("boot.json", R"({"nodes": []})");
    // Far past the limit, so the file is refused while it is parsed. In the row that puts it under
    // "analytics", 39 characters come before it and the outer object is level 1, so its 1024th
    // bracket is level 1025, at column 39 + 1024 = 1063.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Within the limit even below two objects, 1002 levels at most, so it is parsed and reaches
    // the check of the value, which shows it cut short.
    const std::string nested = std::string(1000, '[') + std::string(1000, ']');
    const std::string cut = "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[...";
    const struct {
        // Empty means that no build.json is written, which is how the "no such file" row is made.
        std::optional<std::string> text;
        std::string expected;
    } cases[] = {
        {std::nullopt, "build.json: no such file"},
        {"{\"scenes\": [\"boot.json\",]}", "build.json: not valid JSON: parse error at line 1"},
        {"{\"scenes\": [666e66666]}", "build.json: not valid JSON: number overflow"},
        {"[\"boot.json\"]", "build.json: expected a build list"},
        {R"({"levels": ["boot.json"]})", "build.json: expected a build list"},
        {R"({"scenes": ["boot.json"], "extra": 1})", "build.json: unknown key 'extra'"},
        {R"({"scenes": "boot.json"})", "build.json: 'scenes': expected a list"},
        {R"({"scenes": []})", "build.json: 'scenes': the list is empty"},
        {R"({"scenes": ["boot.json", 3]})", "build.json: scenes[1]: expected a scene file path"},
        {R"({"scenes": ["boot.json", "../boot.json"]})",
         "build.json: scenes[1]: " + fs::path(D()).parent_path().string() +
             "/boot.json is outside the folder of the build list"},
        {R"({"scenes": ["boot.json", "/etc/passwd"]})",
         "build.json: scenes[1]: /etc/passwd is outside the folder of the build list"},
        {R"({"scenes": ["boot.json", "gone.json"]})",
         "build.json: scenes[1]: no scene file at " + D() + "/gone.json"},
        {R"({"scenes": ["boot.json"], "hints": 3})",
         "build.json: 'hints': expected {\"free\": 3, \"price\": 5}, got 3"},
        {R"({"scenes": ["boot.json"], "hints": {"cost": 3}})",
         "build.json: 'hints': unknown key 'cost' (known keys: free, price)"},
        {R"({"scenes": ["boot.json"], "hints": {"free": -1}})",
         "build.json: 'hints': 'free': expected a whole number from 0 to 1000000, got -1"},
        {R"({"scenes": ["boot.json"], "hints": {"price": 2.5}})",
         "build.json: 'hints': 'price': expected a whole number from 0 to 1000000, got 2.5"},
        {R"({"scenes": ["boot.json"], "hints": {"price": "5"}})",
         "build.json: 'hints': 'price': expected a whole number"},
        {R"({"scenes": ["boot.json"], "hints": {"free": 1000001}})",
         "build.json: 'hints': 'free': expected a whole number from 0 to 1000000, got 1000001"},
        {R"({"scenes": ["boot.json"], "daily": ["boot.json"]})",
         "build.json: 'daily': expected an object of dates and scene file paths"},
        {R"({"scenes": ["boot.json"], "daily": {"2027-1-1": "boot.json"}})",
         "build.json: 'daily': '2027-1-1': expected a date YYYY-MM-DD"},
        {R"({"scenes": ["boot.json"], "daily": {"2027-02-30": "boot.json"}})",
         "build.json: 'daily': '2027-02-30': expected a date YYYY-MM-DD"},
        {R"({"scenes": ["boot.json"], "daily": {"2027-01-01": 4}})",
         "build.json: 'daily': '2027-01-01': expected a scene file path, got 4"},
        {R"({"scenes": ["boot.json"], "daily": {"2027-01-01": "../boot.json"}})",
         "build.json: 'daily': '2027-01-01': " + fs::path(D()).parent_path().string() +
             "/boot.json is outside the folder of the build list"},
        {R"({"scenes": ["boot.json"], "daily": {"2027-01-01": "gone.json"}})",
         "build.json: 'daily': '2027-01-01': no scene file at " + D() + "/gone.json"},
        {R"({"scenes": ["boot.json"], "analytics": "http://a"})",
         "build.json: 'analytics': expected {\"url\""},
        {R"({"scenes": ["boot.json"], "analytics": {"uri": "http://a"}})",
         "build.json: 'analytics': unknown key 'uri' (known keys: url, key)"},
        {R"({"scenes": ["boot.json"], "analytics": {"key": "a b"}})",
         "build.json: 'analytics': 'key': expected a text of at most 256 letters, digits and - . "
         "_ ~, got other characters"},
        {R"({"scenes": ["boot.json"], "analytics": {"key": "k\r\nX-Other: 1"}})",
         "build.json: 'analytics': 'key': expected a text"},
        {R"({"scenes": ["boot.json"], "analytics": {"key": 5}})",
         "build.json: 'analytics': 'key': expected a text of at most 256 letters, digits and - . "
         "_ ~, got 5"},
        {R"({"scenes": ["boot.json"], "analytics": {"key": ")" + std::string(257, 'k') + "\"}}",
         "build.json: 'analytics': 'key': expected a text"},
        {R"({"scenes": ["boot.json"], "analytics": {"url": 7}})",
         "build.json: 'analytics': 'url': expected a text"},
        {R"({"scenes": ["boot.json"], "analytics": {"url": "ftp://a/events"}})",
         "build.json: 'analytics': 'url': expected an http:// or https:// address"},
        {R"({"scenes": ["boot.json"], "analytics": {"url": "http://a/my events"}})",
         "build.json: 'analytics': 'url': expected an http:// or https:// address"},
        // Deep values are shown cut short, and past the limit of nesting never read.
        {R"({"scenes": ["boot.json"], "analytics": )" + nested + "}",
         "build.json: 'analytics': expected {\"url\": \"https://...\"}, got " + cut},
        {R"({"scenes": ["boot.json"], "analytics": {"url": )" + nested + "}}",
         "build.json: 'analytics': 'url': expected a text, got " + cut},
        {R"({"scenes": ["boot.json"], "analytics": )" + deep + "}",
         "build.json: lists and objects nested deeper than 1024 levels, at line 1, column 1063"},
        {R"({"scenes": ["boot.json"], "analytics": {"url": )" + deep + "}}",
         "build.json: lists and objects nested deeper than 1024 levels, at line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Rows share one file name, so the file of the row before is removed; a row without text
        // would otherwise read that one.
        fs::remove(dir / "build.json");
        if (c.text) Write("build.json", *c.text);
        BuildList list;
        // Filled beforehand to show that a refused read leaves the caller's list alone. Some rows
        // fail late, such as at a bad "analytics" after good "scenes", so the result may be handed
        // over only once everything has passed.
        list.scenes = {"untouched"};
        std::string error;
        EXPECT_FALSE(BuildList::Read((dir / "build.json").string(), list, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // One row's key decodes to a text with a line break in it, which must not reach the
        // message as it is.
        EXPECT_TRUE(IsPrintableUtf8(error)) << error;
        EXPECT_EQ(list.scenes, (std::vector<std::string>{"untouched"}));
    }
}

}  // namespace
}  // namespace test
}  // namespace boxpack
