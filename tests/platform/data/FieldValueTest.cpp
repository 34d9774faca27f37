#include "platform/data/FieldValue.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/ComponentRegistry.h"
#include "platform/data/SceneReader.h"
#include "support/DataContexts.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

// Fields with every kind of range, and one the data must set.
class Gauge : public Component {
public:
    int count = 0;
    float level = 1.0f;
    float floor = 1.0f;
    float cap = 0.0f;
    Vec3 offset{0.0f};
    Ref<Node> target;

    void Reflect(Reflector& r) override {
        r.Field("count", count, {.min = 0, .max = 10});
        r.Field("level", level, {.min = 0.5, .max = 2.5});
        r.Field("floor", floor, {.min = 1.0});
        r.Field("cap", cap, {.max = 100.0});
        r.Field("offset", offset);
        r.Field("target", target, {.required = true});
    }
};

class FieldValueTest : public EngineFixture {
protected:
    static void SetUpTestSuite() { ComponentRegistry::Instance().Register<Gauge>("Gauge"); }

    // Why `fields` are refused when read into a gauge by reflection, as materials and inline
    // objects are read (empty when they are not).
    std::string ReflectionRefusal(const Json& fields) {
        Scene& s = engine.ResetScene();
        s.CreateNode("T");
        Gauge* gauge = s.CreateNode("A")->AddComponent<Gauge>();
        TestReadContext ctx(engine, "gauge.json", &s);
        if (ReadReflected(
                fields, [&](Reflector& r) { gauge->Reflect(r); }, ctx))
            return {};
        return ctx.Error();
    }
    // Why a scene file whose node 'A' has a gauge with `fields` is refused, with the part that
    // names the file, the node and the component taken off.
    std::string SceneRefusal(const Json& fields) {
        const Json data = {
            {"nodes",
             {{{"name", "T"}},
              {{"name", "A"}, {"components", {{{"type", "Gauge"}, {"fields", fields}}}}}}}};
        const std::string error = SceneJsonRefusal(data, "scene.json");
        if (error.empty()) return {};
        const std::string prefix = "scene.json: node 'A': Gauge: ";
        EXPECT_TRUE(error.starts_with(prefix)) << error;
        return error.substr(std::min(error.size(), prefix.size()));
    }
};

TEST_F(FieldValueTest, SceneFilesAndReflectedObjectsRefuseAFieldInTheSameWords) {
    struct Case {
        Json fields;
        std::string message;
    };
    const std::string list30 = "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1...";
    Json thirty = Json::array();
    for (int i = 0; i < 30; ++i) thirty.push_back(i);
    const Case cases[] = {
        {{{"count", 11}, {"target", "T"}}, "field 'count': 11 is out of range (between 0 and 10)"},
        {{{"count", -1}, {"target", "T"}}, "field 'count': -1 is out of range (between 0 and 10)"},
        {{{"level", 0.25}, {"target", "T"}},
         "field 'level': 0.25 is out of range (between 0.5 and 2.5)"},
        // A whole bound of a float field reads as a designer writes it: 1, not 1.0.
        {{{"floor", 0}, {"target", "T"}}, "field 'floor': 0 is out of range (at least 1)"},
        {{{"cap", 150.5}, {"target", "T"}}, "field 'cap': 150.5 is out of range (at most 100)"},
        {{{"count", "many"}, {"target", "T"}},
         "field 'count': expected a whole number, got \"many\""},
        {{{"count", 2.5}, {"target", "T"}}, "field 'count': expected a whole number, got 2.5"},
        // Lists and objects are shown as written, cut short.
        {{{"offset", {1, 2}}, {"target", "T"}}, "field 'offset': expected [x, y, z], got [1,2]"},
        {{{"offset", {{"x", 1}}}, {"target", "T"}},
         "field 'offset': expected [x, y, z], got {\"x\":1}"},
        {{{"offset", thirty}, {"target", "T"}},
         "field 'offset': expected [x, y, z], got " + list30},
        {{{"target", "Nowhere"}}, "field 'target': no node at path 'Nowhere'"},
        {{{"target", 3}}, "field 'target': expected a node path, got 3"},
        {Json::object(), "field 'target': missing, expected a node path"},
        {{{"count", 10}, {"level", 2.5}, {"floor", 1}, {"target", "T"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        EXPECT_EQ(ReflectionRefusal(c.fields), c.message);
        EXPECT_EQ(SceneRefusal(c.fields), c.message);
    }
}

TEST(DescribeTest, WalksOnlyWhatItShows) {
    // A list nested a hundred thousand deep is cut after its first brackets.
    Json deep = Json::array();
    for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
    EXPECT_EQ(Describe(deep), std::string(37, '[') + "...");
    EXPECT_EQ(Describe(Json("a")), "\"a\"");
    EXPECT_EQ(Describe(Json(std::string(50, 'x'))), "\"" + std::string(36, 'x') + "...");
}

}  // namespace
}  // namespace boxpack::test
