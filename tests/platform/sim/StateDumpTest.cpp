/*
 * Builds small scenes, dumps them as JSON and checks which nodes, fields and engine records appear
 * and under what names. The fixture registers two probe components, so a dump can be compared with
 * JSON written out by hand. Later tests load an example scene from the source tree, run it in a
 * fresh headless engine and require two runs to give identical text. The last one compares that
 * scene's files with the copies quoted in the format documentation.
 */
#include "platform/sim/StateDump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/ComponentRegistry.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/storage/Analytics.h"
#include "platform/storage/KeyValueStore.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// Covers three kinds of field in one component: a reference to a node, a float and a counter that
// shows how many updates have run.
class Tracker : public Component {
public:
    // Dumped as the path of the node it points at, or as null once that node is destroyed.
    Ref<Node> follow;
    float speed = 0.1f;
    int updates = 0;
    void Reflect(Reflector& r) override {
        r.Field("follow", follow);
        r.Field("speed", speed);
        r.Field("updates", updates);
    }
    void Update() override { ++updates; }
};

class Note : public Component {
public:
    std::string text;
    void Reflect(Reflector& r) override { r.Field("text", text); }
};

// Made in code and never registered: dumped under its C++ name.
class Unlisted : public Component {};

// Registration has to come before a dump, because the registered name becomes the component's key;
// a type left out of it appears under its C++ name.
class StateDumpTest : public EngineFixture {
protected:
    void SetUp() override {
        ComponentRegistry::Instance().Register<Tracker>("Tracker");
        ComponentRegistry::Instance().Register<Note>("Note");
    }
};

// Two nodes called A and two called B force numbered paths: the first keeps the plain name and the
// second gets #2, counted among the children of one parent.
TEST_F(StateDumpTest, NodesByUniquePathWithWorldStateAndFields) {
    Node* first = scene.CreateNode("A");
    Node* second = scene.CreateNode("A");
    Node* b1 = scene.CreateNode("B", first);
    scene.CreateNode("B", first);
    Node* c = scene.CreateNode("C", second);
    // The parent gets an offset, a turn and a scale together, so a dump that wrote local values or
    // left one of them out would miss the numbers expected below.
    second->SetLocalPosition({1, 0, 0});
    second->SetLocalEulerAngles({0, 90, 0});
    second->SetLocalScale({2, 2, 2});
    c->SetLocalPosition({1, 0, 0});
    c->SetTag("Hint");
    c->SetLayer(7);
    first->SetActive(false);
    auto* tracker = c->AddComponent<Tracker>();
    tracker->follow = scene.Find("A")->Child(1);  // the second B under the first A
    c->AddComponent<Note>()->text = "one";
    c->AddComponent<Note>()->text = "two";
    b1->AddComponent<Unlisted>();

    const Json nodes = StateDump(scene).Nodes();
    std::vector<std::string> paths;
    // Keys come in text order, not in hierarchy order: '#' sorts before '/', which puts A#2 and
    // its child ahead of A/B.
    for (auto it = nodes.begin(); it != nodes.end(); ++it) paths.push_back(it.key());
    EXPECT_EQ(paths, (std::vector<std::string>{"A", "A#2", "A#2/C", "A/B", "A/B#2"}));

    const Json& node = nodes["A#2/C"];
    EXPECT_EQ(node["active"], true);
    EXPECT_EQ(node["activeInHierarchy"], true);
    // World values: (1, 0, 0) scaled by 2 and turned 90° about y, then moved by (1, 0, 0).
    EXPECT_NEAR(node["position"][0].get<double>(), 1.0, 1e-5);
    // The child's (1, 0, 0) is scaled to (2, 0, 0), the quarter turn about y takes it to (0, 0,
    // -2), and the parent's offset gives (1, 0, -2).
    EXPECT_NEAR(node["position"][2].get<double>(), -2.0, 1e-5);
    EXPECT_NEAR(node["rotation"][1].get<double>(), 90.0, 1e-3);
    EXPECT_EQ(node["scale"], Json::parse("[2, 2, 2]"));
    EXPECT_EQ(node["tag"], "Hint");
    EXPECT_EQ(node["layer"], 7);
    // Speed must equal the double 0.1 here; 0.1f simply widened would be about 0.10000000149 and
    // the comparison would fail.
    EXPECT_EQ(node["components"]["Tracker"],
              Json::parse(R"({"follow": "A/B#2", "speed": 0.1, "updates": 0})"));
    EXPECT_EQ(node["components"]["Note"]["text"], "one");
    EXPECT_EQ(node["components"]["Note#2"]["text"], "two");

    EXPECT_EQ(nodes["A"]["active"], false);
    EXPECT_EQ(nodes["A/B"]["active"], true);
    // B is active itself but sits under the inactive A, so the two flags have to differ.
    EXPECT_EQ(nodes["A/B"]["activeInHierarchy"], false);
    EXPECT_TRUE(
        nodes["A/B"]["components"].contains("boxpack::test::(anonymous namespace)::Unlisted"))
        << nodes["A/B"]["components"].dump();
    // Floats print with the shortest text that reads back the same.
    EXPECT_NE(nodes.dump().find("\"speed\":0.1,"), std::string::npos) << nodes.dump();
}

TEST_F(StateDumpTest, DestroyedObjectsAreLeftOutAndNoLongerNamed) {
    Node* keep = scene.CreateNode("Keep");
    Node* gone = scene.CreateNode("Box");
    scene.CreateNode("Box");
    auto* tracker = keep->AddComponent<Tracker>();
    tracker->follow = gone;
    Note* note = keep->AddComponent<Note>();
    // No frame runs between these calls and the dump, so the dump itself must already leave out
    // what was just destroyed.
    scene.Destroy(gone);
    scene.Destroy(note);

    const Json nodes = StateDump(scene).Nodes();
    EXPECT_EQ(nodes.size(), 2u);
    // The surviving second Box is now the only one of its name.
    EXPECT_TRUE(nodes.contains("Box"));
    EXPECT_EQ(nodes["Keep"]["components"], Json::parse(R"({"Tracker":
        {"follow": null, "speed": 0.1, "updates": 0}})"));
}

// Three frames of 0.25 s give three updates and 0.75 s, a sum that binary floating point holds
// exactly.
TEST_F(StateDumpTest, WorldHoldsAnalyticsStoreTimeAndScene) {
    scene.CreateNode("Only")->AddComponent<Tracker>();
    engine.GetAnalytics().LevelStarted(3);
    engine.GetAnalytics().DesignEvent("coins", 2.0f);
    engine.GetStore().SetInt("level", 4);
    engine.GetStore().SetInt("coins", 12);
    Frames(3, 0.25f);

    const Json world = DumpWorld(engine);
    EXPECT_EQ(world["nodes"]["Only"]["components"]["Tracker"]["updates"], 3);
    EXPECT_EQ(world["analytics"], Json::parse(R"([{"kind": "level_started", "level": 3},
        {"kind": "design", "name": "coins", "value": 2.0}])"));
    EXPECT_EQ(world["store"], Json::parse(R"({"coins": 12, "level": 4})"));
    EXPECT_EQ(world["time"]["frames"], 3);
    EXPECT_DOUBLE_EQ(world["time"]["seconds"].get<double>(), 0.75);
    EXPECT_EQ(world["scene"]["name"], "Test");
}

// Starts from a new engine each time, so nothing carries over between calls. Returns the dump as
// text, which lets the caller compare runs character by character.
std::string RunExample(int frames) {
    HeadlessEngine engine;
    std::string error;
    const std::string path = std::string(BOXPACK_SOURCE_DIR) + "/assets/examples/yard.json";
    EXPECT_TRUE(engine.LoadSceneFile(path, &error)) << error;
    engine.RunFrames(frames, kFrame);
    const std::string once = DumpWorld(engine).dump(2);
    // A second dump with no frame in between must match the first, which shows that dumping leaves
    // the dumped state as it was.
    EXPECT_EQ(DumpWorld(engine).dump(2), once);
    return once;
}

TEST_F(StateDumpTest, ExampleSceneDumpsTheSameEveryRun) {
    const std::string first = RunExample(30);
    EXPECT_EQ(RunExample(30), first);

    const Json world = Json::parse(first);
    const Json& nodes = world["nodes"];
    EXPECT_EQ(world["scene"]["name"], "Example yard");
    EXPECT_EQ(world["time"]["frames"], 30);
    // Two crates of one name, each a copy of the crate template with its own box.
    EXPECT_EQ(nodes["Crates/Crate"]["tag"], "Crate");
    // The two crates differ in whether their lid is active, so a template instance shared between
    // them would fail one of these two checks.
    EXPECT_EQ(nodes["Crates/Crate/Box/Lid"]["active"], true);
    EXPECT_EQ(nodes["Crates/Crate#2/Box/Lid"]["active"], false);
    EXPECT_EQ(nodes["Loose Box/Marker"]["layer"], 5);
    EXPECT_TRUE(nodes["Main Camera"]["components"].contains("Camera"));
    EXPECT_TRUE(nodes["Crates/Crate#2/Pallet"]["components"].contains("MeshRenderer"));
}

// A file that cannot be opened gives an empty string; the caller then fails at the heading search
// or in the JSON parser.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The format documentation shows the example files whole; they must not drift apart.
TEST_F(StateDumpTest, DocumentedExampleIsTheOneTheTestsLoad) {
    const std::string source = BOXPACK_SOURCE_DIR;
    const std::string doc = ReadText(source + "/docs/scene-format.md");
    for (const char* file :
         {"assets/examples/yard.json", "assets/examples/templates/box.json",
          "assets/examples/templates/crate.json", "assets/examples/materials/wood.json"}) {
        SCOPED_TRACE(file);
        // Ties the test to the documentation's exact layout: file name in backquotes, a colon, a
        // blank line, then the opening json fence.
        const std::string heading = std::string("`") + file + "`:\n\n```json\n";
        const size_t start = doc.find(heading);
        ASSERT_NE(start, std::string::npos);
        const size_t begin = start + heading.size();
        const size_t end = doc.find("\n```", begin);
        ASSERT_NE(end, std::string::npos);
        // Comparing parsed values lets the two copies differ in indentation and line breaks, but
        // not in content.
        EXPECT_EQ(Json::parse(doc.substr(begin, end - begin)),
                  Json::parse(ReadText(source + "/" + file)));
    }
}

}  // namespace
}  // namespace boxpack::test
