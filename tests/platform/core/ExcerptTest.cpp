#include "platform/core/Excerpt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/ErrorLog.h"
#include "platform/data/BuildList.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/host/Simulation.h"
#include "platform/sim/InputScript.h"
#include "platform/storage/FileStore.h"
#include "support/SimulatedFileOps.h"
#include "support/TempDir.h"

namespace boxpack::test {
namespace {

TEST(ExcerptTest, QuotesAShortPrintableUtf8Excerpt) {
    const struct {
        std::string text;
        // Counted in characters, not bytes: with 2, two of the three arrows stay, six bytes in
        // all, and the dots come on top.
        size_t max;
        std::string expected;
    } cases[] = {
        {"plain", 40, "plain"},
        {"abcdef", 3, "abc..."},
        {"", 3, ""},
        {"tab\there", 40, "tab\\u0009here"},
        {"del\x7f", 40, "del\\u007F"},
        {"\xc2\x85next line", 40, "\\u0085next line"},  // C1 control
        {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\xa6", 40,
         "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\xa6"},
        {"\xe2\x86\x92\xe2\x86\x92\xe2\x86\x92", 2, "\xe2\x86\x92\xe2\x86\x92..."},  // cut whole
        {"bad\xff\xfe", 40, "bad\\xFF\\xFE"},
        {"cut\xe2\x86", 40, "cut\\xE2\\x86"},           // truncated sequence
        {"over\xc0\xaf", 40, "over\\xC0\\xAF"},         // overlong '/'
        {"sur\xed\xa0\x80", 40, "sur\\xED\\xA0\\x80"},  // a surrogate
        {std::string("nul\0x", 5), 40, "nul\\u0000x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string out = Excerpt(c.text, c.max);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(IsPrintableUtf8(out));
    }
    // A control character fails the check just as an unfinished sequence does.
    EXPECT_FALSE(IsPrintableUtf8("a\nb"));
    EXPECT_FALSE(IsPrintableUtf8("\xe2\x86"));
    EXPECT_TRUE(IsPrintableUtf8("caf\xc3\xa9"));
}

TEST(ExcerptTest, QuotedNamesAndPathsAreBoundedToo) {
    EXPECT_EQ(Quoted("Box"), "'Box'");
    EXPECT_EQ(Quoted("esc\x1b[2J"), "'esc\\u001B[2J'");
    EXPECT_EQ(Quoted(std::string(50, 'n')), "'" + std::string(40, 'n') + "...'");
    EXPECT_EQ(QuotedPath("Container/Floor"), "'Container/Floor'");

    const std::string dir = "/home/designer/levels/";
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir + "level1.json", dir + "level1.json"},
        {"bell\a/line\nfeed.json", "bell\\u0007/line\\u000Afeed.json"},
        // At the limit a path is whole; past it, its start and its end stay, the file's name with
        // it.
        {std::string(kPathExcerptChars, 'p'), std::string(kPathExcerptChars, 'p')},
        {std::string(kPathExcerptChars + 1, 'p'),
         std::string(100, 'p') + "..." + std::string(97, 'p')},
        {dir + std::string(20000, 'x') + "/level1.json",
         dir + std::string(100 - dir.size(), 'x') + "..." + std::string(85, 'x') + "/level1.json"},
        // The end is cut on a character: every character kept is whole, and bad bytes are
        // characters of their own.
        {std::string(300, 'a') + "\xe2\x86\x92\xff.json",
         std::string(100, 'a') + "..." + std::string(90, 'a') + "\xe2\x86\x92\\xFF.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Excerpt(c.path, 60));
        const std::string out = PathExcerpt(c.path);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(IsPrintableUtf8(out));
    }
}

// --- every place a message quotes text from outside ---

// Text a file, a path or an argument may hold that a message must not pass on as it is.
struct BadText {
    const char* name;
    std::string text;
};

const BadText kBadTexts[] = {
    {"C0Controls",
     "bell\x07"
     "back\x08\x01"},
    {"Delete", "del\x7f\x7f"},
    {"C1Controls", "c1\xc2\x80\xc2\x85\xc2\x9b"},
    {"EscapeSequences", "\x1b[2J\x1b[1;31mred\x1b]0;title\x07"},
    {"Newline", "one\nFileStore: a forged line\r"},
    {"LoneContinuationBytes", "cont\x80\xbf"},
    {"OverlongForms", "over\xc0\xaf\xe0\x80\xaf"},
    {"SequenceCutOffAtTheEnd", "cut\xe2\x86"},
    {"VeryLong", std::string(20000, 'x')},
};

bool IsUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// The text as a JSON string in a file: escaped where JSON can say it, raw bytes where it
// cannot (text that is not UTF-8, which the parser then refuses, quoting it).
std::string JsonString(const std::string& text) {
    return IsUtf8(text) ? nlohmann::json(text).dump() : "\"" + text + "\"";
}

// What a place gives: the message, and what it must still say of the file and the place.
struct Quoting {
    std::string message;
    std::vector<std::string> names;
};

// A place that quotes outside text: it gets the bad text in and reports its message.
struct Place {
    const char* name;
    std::function<Quoting(const TempDir& dir, const std::string& bad)> run;
};

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Loads the scene file at `path` in a fresh engine; the refusal.
std::string SceneRefusal(const std::string& path) {
    HeadlessEngine engine;
    std::string error;
    if (engine.LoadSceneFile(path, &error)) return "(loaded)";
    return error;
}

// A scene whose one node, 'A', has a camera with `fields`.
std::string CameraScene(const std::string& fields) {
    return R"({"nodes": [{"name": "A", "components": [{"type": "Camera", "fields": )" + fields +
           "}]}]}";
}

// Where the parser refuses text that is not UTF-8: it names the file all the same.
std::string Parsed(const std::string& bad, const std::string& where) {
    return IsUtf8(bad) ? where : "not valid JSON";
}

const Place kPlaces[] = {
    {"FieldValue",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "scene.json", CameraScene(R"({"fieldOfView": )" + JsonString(bad) + "}"));
         return Quoting{SceneRefusal(dir / "scene.json"),
                        {"scene.json", Parsed(bad, "node 'A': Camera: field 'fieldOfView'")}};
     }},
    {"FieldName",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "scene.json", CameraScene("{" + JsonString(bad) + ": 1}"));
         return Quoting{SceneRefusal(dir / "scene.json"),
                        {"scene.json", Parsed(bad, "node 'A': Camera: unknown field '")}};
     }},
    {"NodeName",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "scene.json", R"({"nodes": [{"name": "A", "children": [{"name": )" +
                                           JsonString(bad) + R"(, "layer": 99}]}]})");
         return Quoting{SceneRefusal(dir / "scene.json"),
                        {"scene.json", Parsed(bad, "node 'A/"), Parsed(bad, "'layer'")}};
     }},
    {"MethodName",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "scene.json",
                   R"({"nodes": [{"name": "A", "components": [{"type": "Camera"},
                       {"type": "Button", "fields": {"onClick": {"target": "A",
                       "component": "Camera", "method": )" +
                       JsonString(bad) + "}}}]}]}");
         return Quoting{SceneRefusal(dir / "scene.json"),
                        {"scene.json", Parsed(bad, "Camera on 'A' has no callable method '")}};
     }},
    {"TemplatePath",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "scene.json",
                   R"({"nodes": [{"name": "A", "template": )" + JsonString(bad) + "}]}");
         return Quoting{
             SceneRefusal(dir / "scene.json"),
             {"scene.json", Parsed(bad, "node 'A': template: "), Parsed(bad, ": no such file")}};
     }},
    {"SceneFilePath",
     [](const TempDir& dir, const std::string& bad) {
         // A file system holds names of up to 255 bytes: a longer one is a file that is not
         // there. Either way the message ends the path with the file's own name.
         const std::string path = dir / (bad + "-scene.json");
         WriteFile(path, R"({"nodes": [{"name": "A", "layer": 99}]})");
         const bool made = std::ifstream(path).good();
         return Quoting{SceneRefusal(path),
                        {"-scene.json: ", made ? "node 'A': 'layer'" : "no such file"}};
     }},
    {"BuildListScenePath",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "boot.json", R"({"nodes": []})");
         WriteFile(dir / "build.json", R"({"scenes": ["boot.json", )" + JsonString(bad) + "]}");
         BuildList list;
         std::string error;
         if (BuildList::Read(dir / "build.json", list, &error)) error = "(read)";
         return Quoting{error, {"build.json: ", Parsed(bad, "scenes[1]: no scene file at ")}};
     }},
    {"BuildListKey",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "build.json",
                   R"({"scenes": ["boot.json"], "analytics": {)" + JsonString(bad) + ": 1}}");
         BuildList list;
         std::string error;
         if (BuildList::Read(dir / "build.json", list, &error)) error = "(read)";
         return Quoting{error, {"build.json: ", Parsed(bad, "'analytics': unknown key '")}};
     }},
    {"InputScriptKey",
     [](const TempDir& dir, const std::string& bad) {
         WriteFile(dir / "input.json",
                   R"({"actions": [{"frame": 1, )" + JsonString(bad) + ": 1}]}");
         InputScript script;
         std::string error;
         if (InputScript::Read(dir / "input.json", script, &error)) error = "(read)";
         return Quoting{error, {"input.json: ", Parsed(bad, "action 0: unknown key '")}};
     }},
    {"StoreKeyInTheFile",
     [](const TempDir&, const std::string& bad) {
         SimulatedFileOps files;
         files.PutFile("save/store.json", "{" + JsonString(bad) + ": \"many\"}");
         ErrorLog log;
         FileStore store("save/store.json", log, files);
         return Quoting{log.Lines().empty() ? "(no message)" : log.Lines()[0],
                        {"FileStore: save/store.json is unreadable (",
                         Parsed(bad, ": expected a 32-bit integer, found string")}};
     }},
    {"StoreKeyTheGameSets",
     [](const TempDir&, const std::string& bad) {
         // Only a key that is not UTF-8 is reported: the store cannot write it down.
         SimulatedFileOps files;
         ErrorLog log;
         FileStore store("save/store.json", log, files);
         store.SetInt(bad + "\xff", 1);
         return Quoting{log.Lines().empty() ? "(no message)" : log.Lines()[0],
                        {"FileStore: key \"", "is not valid UTF-8"}};
     }},
    {"CommandLineOption",
     [](const TempDir&, const std::string& bad) {
         Simulation::Options options;
         std::string error;
         if (Simulation::ParseArguments({"scene.json", "--" + bad}, options, &error))
             error = "(read)";
         return Quoting{error, {"unknown option '--"}};
     }},
    {"CommandLineValue",
     [](const TempDir&, const std::string& bad) {
         Simulation::Options options;
         std::string error;
         if (Simulation::ParseArguments({"scene.json", "--frames", bad}, options, &error))
             error = "(read)";
         return Quoting{error, {"--frames: expected a whole number from 0, got '"}};
     }},
};

// The longest message a place may give: its own words, a path or two and a few excerpts.
constexpr size_t kMaxMessage = 1500;

class QuotedTextTest : public ::testing::TestWithParam<std::tuple<const Place*, const BadText*>> {};

TEST_P(QuotedTextTest, MessageIsPrintableBoundedAndStillNamesTheFileAndThePlace) {
    const auto [place, bad] = GetParam();
    const TempDir dir("quoted");
    const Quoting q = place->run(dir, bad->text);
    EXPECT_TRUE(IsPrintableUtf8(q.message)) << Excerpt(q.message, 400);
    EXPECT_LE(q.message.size(), kMaxMessage) << Excerpt(q.message, 400);
    for (const std::string& name : q.names)
        EXPECT_NE(q.message.find(name), std::string::npos)
            << "names " << name << ": " << Excerpt(q.message, 400);
}

std::vector<const Place*> AllPlaces() {
    std::vector<const Place*> out;
    for (const Place& p : kPlaces) out.push_back(&p);
    return out;
}

std::vector<const BadText*> AllBadTexts() {
    std::vector<const BadText*> out;
    for (const BadText& b : kBadTexts) out.push_back(&b);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, QuotedTextTest,
                         ::testing::Combine(::testing::ValuesIn(AllPlaces()),
                                            ::testing::ValuesIn(AllBadTexts())),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param)->name) + "_" +
                                    std::get<1>(test.param)->name;
                         });

}  // namespace
}  // namespace boxpack::test
