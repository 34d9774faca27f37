/*
 * Checks the data side of rendering, with no picture drawn: built-in meshes, mesh and material
 * files, the codecs for fields that name them, materials shared between renderers or copied for
 * one, and line renderers. Tests write small JSON files into a scratch directory, then load them
 * directly or through a read context that plays the part of the file naming them. Broken input is
 * judged by a null or false result together with the error text. Many comparisons are about
 * identity, not content: two equal references mean one shared object, and a second engine shows
 * that the sharing stops at the engine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "platform/core/ComponentRegistry.h"
#include "platform/host/HeadlessEngine.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshLibrary.h"
#include "platform/render/MeshRenderer.h"
#include "support/DataContexts.h"
#include "support/EngineFixture.h"

namespace boxpack::test {
namespace {

namespace fs = std::filesystem;

// An engine with an empty scene and a scratch directory for data files.
class RenderModelTest : public EngineFixture {
protected:
    // Empty until SetUp runs, which is after construction. Member initialisers of a derived
    // fixture must therefore not use it or call Write.
    fs::path dir;

    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test's name
        // keeps tests within one process apart.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("boxpack-render-" + std::to_string(getpid()) + "-" + info->name());
        // A killed run may have left a directory of the same name, whose files would upset the
        // tests that expect a file to be absent. Removing a path that does not exist is not an
        // error.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Creates the folders in `relative` as needed and returns the path as joined, not canonical.
    // Tests that compare it with a path the engine has resolved pass it through weakly_canonical
    // first, since the temporary directory may lie behind a symbolic link.
    std::string Write(const std::string& relative, const std::string& text) {
        const fs::path path = dir / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before a caller reads it.
        std::ofstream(path) << text;
        return path.string();
    }
    // Reads `data` into the fields `reflect` lists, as the scene reader would from `file`.
    bool ReadFields(const Json& data, const std::function<void(Reflector&)>& reflect,
                    const std::string& file, std::string* error = nullptr) {
        // A new context for each call means no error carries over from an earlier read, and
        // whatever two calls share must come from the engine. `file` need not exist: the tests
        // pass a scene.json that is never written, as only its folder matters for relative paths.
        TestReadContext ctx(engine, file);
        const bool ok = ReadReflected(data, reflect, ctx);
        // Set on success too, so a caller's string never keeps the text of an earlier failure.
        if (error) *error = ctx.Error();
        return ok;
    }
};

// --- built-in meshes ---

struct Shape {
    const char* name;
    // The exact bounds, not just limits: the test wants the vertices to reach them on each axis.
    Vec3 min, max;
    // False for the quad and the plane, whose border edges belong to one triangle only and so have
    // no partner in the edge check.
    bool closed;  // a watertight surface
};

// Positions are welded (rounded to 1e-4) so that faces that meet at an edge share it.
using Point = std::tuple<long, long, long>;
// Rounding to the nearest step absorbs float noise: 0.5 and 0.49999997 both become 5000, where an
// exact comparison would see two points and report a gap between the faces.
Point Weld(Vec3 p) {
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

TEST_F(RenderModelTest, BuiltInMeshesAreConsistentBoundedAndFaceOutwards) {
    const Shape shapes[] = {
        {"cube", Vec3(-0.5f), Vec3(0.5f), true},
        {"sphere", Vec3(-0.5f), Vec3(0.5f), true},
        {"cylinder", Vec3(-0.5f, -1.0f, -0.5f), Vec3(0.5f, 1.0f, 0.5f), true},
        {"quad", Vec3(-0.5f, -0.5f, 0.0f), Vec3(0.5f, 0.5f, 0.0f), false},
        {"plane", Vec3(-5.0f, 0.0f, -5.0f), Vec3(5.0f, 0.0f, 5.0f), false},
    };
    // Ties the table to the library: a built-in mesh added without a row here fails the test
    // instead of going unchecked.
    ASSERT_EQ(MeshLibrary::BuiltInNames().size(), std::size(shapes));
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const MeshRef mesh = MeshLibrary::MakeBuiltIn(shape.name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, shape.name);
        const size_t count = mesh->vertices.size();
        ASSERT_GT(count, 0u);
        EXPECT_EQ(mesh->normals.size(), count);
        EXPECT_EQ(mesh->uvs.size(), count);
        ASSERT_GT(mesh->indices.size(), 0u);
        // Fatal, because the triangle loop below reads indices t, t + 1 and t + 2 with no further
        // bounds check.
        ASSERT_EQ(mesh->indices.size() % 3, 0u);

        // Starts inside out, so the first vertex replaces both corners.
        Vec3 lo(1e9f), hi(-1e9f);
        for (Vec3 v : mesh->vertices) lo = glm::min(lo, v), hi = glm::max(hi, v);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(lo[axis], shape.min[axis], 1e-5f) << "axis " << axis;
            EXPECT_NEAR(hi[axis], shape.max[axis], 1e-5f) << "axis " << axis;
        }
        for (Vec3 n : mesh->normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
        for (Vec2 uv : mesh->uvs) {
            EXPECT_TRUE(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f)
                << uv.x << ", " << uv.y;
        }

        // Every triangle is in range, has area and faces the way its vertex normals point.
        std::map<std::pair<Point, Point>, int> directedEdges;
        // Faults are counted and asserted once after the loop, so a bad mesh gives one failure for
        // each kind of fault rather than one for each triangle.
        int outOfRange = 0, flat = 0, inward = 0;
        for (size_t t = 0; t < mesh->indices.size(); t += 3) {
            const uint32_t i[3] = {mesh->indices[t], mesh->indices[t + 1], mesh->indices[t + 2]};
            // The triangle must be skipped as well as counted, since the lines below would index
            // past the end of the vertex list.
            if (i[0] >= count || i[1] >= count || i[2] >= count) {
                ++outOfRange;
                continue;
            }
            const Vec3 a = mesh->vertices[i[0]], b = mesh->vertices[i[1]], c = mesh->vertices[i[2]];
            // The cross product is perpendicular to the triangle and twice its area long; its side
            // follows from the winding. For (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), so a tiny
            // length means no area and the sign of the dot product with the normals tells which
            // way the face looks.
            const Vec3 face = glm::cross(b - a, c - a);
            if (glm::length(face) < 1e-7f) ++flat;
            // The sum stands in for the average of the three normals. Only its direction matters,
            // so it is not normalised, and on curved surfaces the corners may differ from one
            // another.
            const Vec3 n = mesh->normals[i[0]] + mesh->normals[i[1]] + mesh->normals[i[2]];
            // Zero counts as inward too, so a triangle with an exactly zero cross product appears
            // in both counts.
            if (glm::dot(face, n) <= 0.0f) ++inward;
            // Records the edges 0-1, 1-2 and 2-0 in winding order. The direction is part of the
            // key, because two neighbours wound the same way run along their common edge in
            // opposite directions.
            for (int k = 0; k < 3; ++k)
                ++directedEdges[{Weld(mesh->vertices[i[k]]), Weld(mesh->vertices[i[(k + 1) % 3]])}];
        }
        EXPECT_EQ(outOfRange, 0);
        EXPECT_EQ(flat, 0);
        EXPECT_EQ(inward, 0);

        // Closed and consistently wound: each edge is crossed once in each direction.
        if (shape.closed) {
            int unmatched = 0;
            for (const auto& [edge, uses] : directedEdges) {
                auto back = directedEdges.find({edge.second, edge.first});
                // A second use of a directed edge means a duplicated triangle or a neighbour wound
                // the other way; a missing reverse edge means a hole.
                if (uses != 1 || back == directedEdges.end() || back->second != 1) ++unmatched;
            }
            EXPECT_EQ(unmatched, 0);
        }
    }
}

// Load hands out one mesh per engine and name, which is why the second call must return the same
// pointer. MakeBuiltIn takes no engine and gives null for a name it does not know.
TEST_F(RenderModelTest, BuiltInMeshesAreSharedPerEngine) {
    std::string error;
    const MeshRef cube = MeshLibrary::Load(engine, "cube", "", &error);
    ASSERT_NE(cube, nullptr) << error;
    EXPECT_EQ(MeshLibrary::Load(engine, "cube", "", &error), cube);
    EXPECT_NE(MeshLibrary::Load(engine, "sphere", "", &error), cube);
    EXPECT_EQ(MeshLibrary::MakeBuiltIn("teapot"), nullptr);
    HeadlessEngine other;
    // The same name in another engine gives another object, so the cache belongs to the engine and
    // is not global to the process.
    EXPECT_NE(MeshLibrary::Load(other, "cube", "", &error), cube);
}

// --- mesh files ---

TEST_F(RenderModelTest, MeshFileReadsVerticesIndicesNormalsAndUvs) {
    const std::string path = Write("tri.json", R"({
        "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
        "indices": [0, 1, 2],
        "normals": [[0, 0, 1], [0, 0, 1], [0, 0, 1]],
        "uvs": [[0, 0], [1, 0], [0, 1]]
    })");
    std::string error;
    const MeshRef mesh = MeshLibrary::ReadMeshFile(path, &error);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_EQ(mesh->vertices, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->normals.size(), 3u);
    EXPECT_EQ(mesh->uvs[2], Vec2(0, 1));

    // Normals and uvs are optional. The reader leaves the lists empty rather than making up
    // values, so code using a mesh from a file has to allow for empty lists.
    const MeshRef bare =
        MeshLibrary::ReadMeshFile(Write("bare.json", R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]],
                                                         "indices": [0, 1, 2]})"),
                                  &error);
    ASSERT_NE(bare, nullptr) << error;
    EXPECT_TRUE(bare->normals.empty());
    EXPECT_TRUE(bare->uvs.empty());
}

TEST_F(RenderModelTest, BrokenMeshFilesAreRefusedWithTheReason) {
    // A valid "vertices" member without the braces around it, so that a case can append its own
    // members and have just one thing wrong.
    const std::string tri = R"("vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]])";
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"vertices": [[0, 0, 0]], )", "not valid JSON: parse error at line 1"},
        {R"([1, 2, 3])", "expected an object"},
        {R"({"indices": [0, 1, 2]})", "missing \"vertices\""},
        {R"({"vertices": [[0, 0, 0]]})", "missing \"indices\""},
        {R"({"vertices": [], "indices": [0, 1, 2]})", "\"vertices\": the list is empty"},
        {R"({"vertices": [[0, 0, 0], [1, 0], [0, 1, 0]], "indices": [0, 1, 2]})",
         "vertex 1: expected [x, y, z], got [1,0]"},
        {R"({"vertices": [[0, 0, 0], [1, 0, "x"], [0, 1, 0]], "indices": [0, 1, 2]})",
         "vertex 1: expected [x, y, z]"},
        {R"({"vertices": {"a": 1}, "indices": [0, 1, 2]})", "\"vertices\": expected a list"},
        {"{" + tri + R"(, "indices": [0, 1]})", "\"indices\": 2 given, expected a non-zero"},
        {"{" + tri + R"(, "indices": [0, 1, 3]})",
         "index 2: 3 is out of range (the mesh has 3 vertices)"},
        {"{" + tri + R"(, "indices": [0, -1, 2]})", "index 1: -1 is out of range"},
        {"{" + tri + R"(, "indices": [0, 1.5, 2]})", "index 1: expected a whole number"},
        {"{" + tri + R"(, "indices": [0, 1, 2], "normals": [[0, 0, 1]]})",
         "\"normals\": 1 given for 3 vertices"},
        {"{" + tri + R"(, "indices": [0, 1, 2], "uvs": [[0, 0], [1, 0], [0]]})",
         "uv 2: expected [u, v]"},
        {"{" + tri + R"(, "indices": [0, 1, 2], "colours": []})", "unknown key \"colours\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case gets its own file name, so the path expected in the error belongs to this
        // case alone.
        const std::string path = Write("bad" + std::to_string(n++) + ".json", c.text);
        std::string error;
        EXPECT_EQ(MeshLibrary::ReadMeshFile(path, &error), nullptr);
        EXPECT_TRUE(error.starts_with(path + ": ")) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }

    std::string error;
    EXPECT_EQ(MeshLibrary::ReadMeshFile((dir / "absent.json").string(), &error), nullptr);
    EXPECT_NE(error.find("absent.json: no such file"), std::string::npos) << error;
    // A directory exists, so the check for a missing file does not catch it; it has to be refused
    // with a message of its own.
    EXPECT_EQ(MeshLibrary::ReadMeshFile(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(RenderModelTest, MeshFieldReadsANameOrAPathRelativeToTheNamingFile) {
    Write("parts/tri.json", R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "indices": [0, 1, 2]})");
    // Neither this file nor its "levels" folder is created. "../parts/tri.json" can still be read
    // from here only because the path is resolved before the file is opened; on POSIX systems,
    // going through a missing folder would fail.
    const std::string level = (dir / "levels" / "level1.json").string();
    const std::string other = (dir / "parts" / "box.json").string();
    TestReadContext ctx(engine, level);
    PathWriteContext out;
    const FieldCodec& codec = CodecOf<MeshRef>();

    MeshRef mesh;
    ASSERT_TRUE(codec.Read("cube", &mesh, ctx)) << ctx.Error();
    // The codec and a direct Load must meet in the same engine cache, or a mesh named in scene
    // data would be a second copy.
    EXPECT_EQ(mesh, MeshLibrary::Load(engine, "cube", "", nullptr));
    // A built-in mesh is written as its bare name, which reads back the same from a file in any
    // folder.
    EXPECT_EQ(codec.Write(&mesh, out), "cube");

    ASSERT_TRUE(codec.Read("../parts/tri.json", &mesh, ctx)) << ctx.Error();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.size(), 3u);
    // What is written is the resolved path, not the "../parts" spelling that was read; the read
    // spelling would hold only for files in the level's folder.
    EXPECT_EQ(codec.Write(&mesh, out), fs::weakly_canonical(dir / "parts/tri.json").string());
    // The same file named from elsewhere is the same shared mesh.
    TestReadContext otherCtx(engine, other);
    MeshRef again;
    // Beside box.json the short name leads to the file that "../parts/tri.json" named from the
    // level. The pointers can only match if sharing goes by the resolved path and not by the text
    // in the field.
    ASSERT_TRUE(codec.Read("tri.json", &again, otherCtx)) << otherCtx.Error();
    EXPECT_EQ(again, mesh);

    // A JSON null is a valid value that clears the field, and it is written back as null.
    EXPECT_TRUE(codec.Read(nullptr, &mesh, ctx));
    EXPECT_TRUE(codec.IsNull(&mesh));
    EXPECT_EQ(codec.Write(&mesh, out), nullptr);

    EXPECT_FALSE(codec.Read("tri.json", &mesh, ctx));  // not next to the level
    EXPECT_NE(ctx.Error().find("'tri.json' is not a built-in mesh"), std::string::npos)
        << ctx.Error();
    EXPECT_FALSE(codec.Read(42, &mesh, otherCtx));
}

TEST_F(RenderModelTest, BrokenMeshFileNamedByAFieldNamesTheFieldAndTheFile) {
    // Three indices pass the multiple-of-three check, so the range check is the one that fails:
    // position 2 holds 1, and with a single vertex only 0 is allowed.
    const std::string bad = Write("bad.json", R"({"vertices": [[0,0,0]], "indices": [0, 0, 1]})");
    auto* renderer = scene.CreateNode("Box")->AddComponent<MeshRenderer>();
    std::string error;
    EXPECT_FALSE(ReadFields(
        {{"mesh", "bad.json"}}, [&](Reflector& r) { renderer->Reflect(r); },
        (dir / "scene.json").string(), &error));
    // Compared whole to pin the order of the parts: the field first, then the resolved path of the
    // mesh file, then the reason.
    EXPECT_EQ(error, "field 'mesh': " + fs::weakly_canonical(bad).string() +
                         ": index 2: 1 is out of range (the mesh has 1 vertices)");
    EXPECT_EQ(renderer->mesh, nullptr);
}

// --- materials ---

TEST_F(RenderModelTest, MaterialFileSetsEveryFieldAndIsReadOncePerEngine) {
    // The values checked against known defaults all differ from them, so a field that was silently
    // not read would show. The two shades differ as well, which would reveal a mix-up between
    // them.
    Write("materials/belt.json", R"({
        "color": [1, 0.5, 0.25, 0.75],
        "texture": "belt",
        "textureOffset": [0.25, 0],
        "textureScale": [4, 1],
        "transparent": true,
        "sideShade": 0.3,
        "edgeShade": 0.4,
        "edgeWidth": 0.05,
        "vectors": {"_Plane": [0, 1, 0, -2]}
    })");
    const std::string naming = (dir / "scene.json").string();
    std::string error;
    const MaterialRef belt = Material::Load(engine, "materials/belt.json", naming, &error);
    ASSERT_NE(belt, nullptr) << error;
    EXPECT_EQ(belt->color, (Color{1, 0.5f, 0.25f, 0.75f}));
    EXPECT_EQ(belt->texture, "belt");
    EXPECT_EQ(belt->textureOffset, Vec2(0.25f, 0));
    EXPECT_EQ(belt->textureScale, Vec2(4, 1));
    EXPECT_TRUE(belt->transparent);
    EXPECT_FLOAT_EQ(belt->sideShade, 0.3f);
    EXPECT_FLOAT_EQ(belt->edgeShade, 0.4f);
    EXPECT_FLOAT_EQ(belt->edgeWidth, 0.05f);
    EXPECT_EQ(belt->GetVector("_Plane"), Vec4(0, 1, 0, -2));
    EXPECT_EQ(belt->File(), fs::weakly_canonical(dir / "materials/belt.json").string());
    EXPECT_FALSE(belt->IsInstance());

    // The second load returns the same object, so a change made to a file's material through one
    // reference is seen by everyone who loaded that file in this engine.
    EXPECT_EQ(Material::Load(engine, "materials/belt.json", naming, &error), belt);
    HeadlessEngine other;
    EXPECT_NE(Material::Load(other, "materials/belt.json", naming, &error), belt);
}

TEST_F(RenderModelTest, MaterialDefaultsAndUnsetVectors) {
    const Material m;
    EXPECT_EQ(m.color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(m.texture.empty());
    EXPECT_EQ(m.textureOffset, Vec2(0));
    EXPECT_EQ(m.textureScale, Vec2(1));
    EXPECT_FALSE(m.transparent);
    EXPECT_EQ(m.sideShade, 0.0f);
    EXPECT_EQ(m.edgeShade, 0.0f);
    EXPECT_FALSE(m.HasVector("_Plane"));
    // An unset vector reads as zeros, the same as one set to zeros; HasVector is the way to tell
    // them apart.
    EXPECT_EQ(m.GetVector("_Plane"), Vec4(0));
}

// The reason narrows from the outside in: the file, then the field, then for "vectors" the named
// entry, as in "field 'vectors': vector '_Plane': expected [x, y, z, w]". A misspelt field is an
// error and not ignored.
TEST_F(RenderModelTest, BrokenMaterialFilesAreRefusedWithTheReason) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"color": [1, 0, 0], )", "not valid JSON"},
        {R"({"colour": [1, 0, 0]})", "unknown field 'colour'"},
        {R"({"color": "red"})", "field 'color': expected [r, g, b, a] or \"#rrggbb\""},
        {R"({"textureScale": [1]})", "field 'textureScale': expected [x, y]"},
        {R"({"edgeShade": 1.5})", "field 'edgeShade': 1.5 is out of range (between 0 and 1)"},
        {R"({"edgeWidth": -0.1})", "field 'edgeWidth': -0.1 is out of range"},
        {R"({"vectors": {"_Plane": [0, 1, 0]}})",
         "field 'vectors': vector '_Plane': expected [x, y, z, w]"},
        {R"({"vectors": [0, 1, 0, 0]})", "field 'vectors': expected an object of named"},
        {R"([1, 2])", "expected an object of fields"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = Write("bad" + std::to_string(n++) + ".json", c.text);
        std::string error;
        EXPECT_EQ(Material::Load(engine, path, "", &error), nullptr);
        EXPECT_TRUE(error.starts_with(path + ": ")) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(Material::Load(engine, "absent.json", (dir / "scene.json").string(), &error),
              nullptr);
    EXPECT_NE(error.find("absent.json: no such file"), std::string::npos) << error;
}

TEST_F(RenderModelTest, MaterialFieldReadsAPathOrAnInlineObject) {
    Write("red.json", R"({"color": "#ff0000"})");
    const std::string naming = (dir / "scene.json").string();
    auto* a = scene.CreateNode("A")->AddComponent<MeshRenderer>();
    auto* b = scene.CreateNode("B")->AddComponent<MeshRenderer>();
    auto reflectA = [&](Reflector& r) { a->Reflect(r); };
    auto reflectB = [&](Reflector& r) { b->Reflect(r); };

    // Both name the file: one shared material.
    ASSERT_TRUE(ReadFields({{"mesh", "cube"}, {"material", "red.json"}}, reflectA, naming));
    // The two reads use separate contexts, so the common material can only come from the engine.
    // This one also shows that a renderer's data may leave out the mesh.
    ASSERT_TRUE(ReadFields({{"material", "red.json"}}, reflectB, naming));
    ASSERT_NE(a->GetSharedMaterial(), nullptr);
    EXPECT_EQ(a->GetSharedMaterial(), b->GetSharedMaterial());
    // "#ff0000" has no alpha part, and the colour comes out opaque.
    EXPECT_EQ(a->GetSharedMaterial()->color, (Color{1, 0, 0, 1}));

    // Each inline object is a shared material of its own.
    const Json blue = {{"material", {{"color", {0, 0, 1, 1}}, {"transparent", true}}}};
    ASSERT_TRUE(ReadFields(blue, reflectA, naming));
    ASSERT_TRUE(ReadFields(blue, reflectB, naming));
    EXPECT_NE(a->GetSharedMaterial(), b->GetSharedMaterial());
    EXPECT_TRUE(a->GetSharedMaterial()->transparent);
    // An empty File() marks a material that has no file to refer to.
    EXPECT_TRUE(a->GetSharedMaterial()->File().empty());

    std::string error;
    // The inner field's error is kept and prefixed with the outer field's name, so the message
    // leads from the renderer to the colour inside the inline object.
    EXPECT_FALSE(ReadFields({{"material", {{"color", "blue"}}}}, reflectA, naming, &error));
    EXPECT_EQ(error,
              "field 'material': field 'color': expected [r, g, b, a] or \"#rrggbb\", got "
              "\"blue\"");
    EXPECT_FALSE(ReadFields({{"material", 7}}, reflectA, naming, &error));
    EXPECT_EQ(error,
              "field 'material': expected a path to a material file or a material object, "
              "got 7");
}

TEST_F(RenderModelTest, MaterialFieldWritesAFileMaterialAsItsPathAndAnyOtherInline) {
    const std::string file = Write("red.json", R"({"color": [1, 0, 0, 1]})");
    TestReadContext ctx(engine, (dir / "scene.json").string());
    PathWriteContext out;
    const FieldCodec& codec = CodecOf<MaterialRef>();

    MaterialRef m;
    ASSERT_TRUE(codec.Read("red.json", &m, ctx)) << ctx.Error();
    EXPECT_EQ(codec.Write(&m, out), fs::weakly_canonical(file).string());

    // nlohmann/json makes an object of a brace list when every element is a pair starting with a
    // string, and an array otherwise. So {"_Plane", {0, 1, 0, 3}} inside its own braces is a named
    // entry, while the four numbers are a list.
    const Json inlineData = {
        {"color", {0, 1, 0, 1}}, {"texture", "grass"}, {"vectors", {{"_Plane", {0, 1, 0, 3}}}}};
    ASSERT_TRUE(codec.Read(inlineData, &m, ctx)) << ctx.Error();
    // The output is read back and its values compared, instead of comparing JSON text, so the test
    // does not depend on which default fields the codec writes out.
    const Json written = codec.Write(&m, out);
    MaterialRef back;
    ASSERT_TRUE(codec.Read(written, &back, ctx)) << ctx.Error() << written.dump();
    EXPECT_EQ(back->color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(back->texture, "grass");
    EXPECT_EQ(back->GetVector("_Plane"), Vec4(0, 1, 0, 3));

    // An instance of a file material is not that file.
    const MaterialRef instance = Material::Instantiate(m);
    EXPECT_TRUE(codec.Write(&instance, out).is_object());
}

// --- shared materials and instances ---

class SharedMaterialTest : public RenderModelTest {
protected:
    // Must stay above the three renderers: members are initialised in the order they are declared,
    // and Add already hands `shared` to each renderer. Declared later, it would be used before its
    // lifetime began.
    MaterialRef shared = std::make_shared<Material>();
    MeshRenderer* a = Add("A");
    MeshRenderer* b = Add("B");
    MeshRenderer* c = Add("C");

    // Runs during construction, so it relies only on the base fixture's engine and scene and on
    // `shared`.
    MeshRenderer* Add(const std::string& name) {
        auto* r = scene.CreateNode(name)->AddComponent<MeshRenderer>();
        r->mesh = MeshLibrary::Load(engine, "cube", "", nullptr);
        r->SetSharedMaterial(shared);
        return r;
    }
};

TEST_F(SharedMaterialTest, ChangingTheSharedMaterialShowsOnEveryRendererDrawingIt) {
    shared->SetVector("_Plane", Vec4(0, 1, 0, 2));
    for (MeshRenderer* r : {a, b, c}) {
        EXPECT_EQ(r->DrawnMaterial(), shared.get());
        EXPECT_EQ(r->DrawnMaterial()->GetVector("_Plane"), Vec4(0, 1, 0, 2));
        // Asking for the drawn material does not make an instance; GetMaterial and the setters for
        // one renderer do.
        EXPECT_FALSE(r->HasMaterialInstance());
    }
}

TEST_F(SharedMaterialTest, ChangingOneRenderersInstanceTouchesNoOther) {
    shared->SetVector("_Plane", Vec4(0, 1, 0, 2));
    // The first call copies the shared material and the renderer draws the copy from then on.
    // Calling this just to read a value would cut the renderer off from later changes to the
    // shared material.
    const MaterialRef mine = a->GetMaterial();
    EXPECT_EQ(a->GetMaterial(), mine);  // made once
    EXPECT_TRUE(mine->IsInstance());
    EXPECT_EQ(mine->GetVector("_Plane"), Vec4(0, 1, 0, 2));  // copied from the shared one

    mine->SetVector("_Plane", Vec4(1, 0, 0, 5));
    EXPECT_EQ(a->DrawnMaterial(), mine.get());
    EXPECT_EQ(a->DrawnMaterial()->GetVector("_Plane"), Vec4(1, 0, 0, 5));
    EXPECT_EQ(shared->GetVector("_Plane"), Vec4(0, 1, 0, 2));
    EXPECT_EQ(b->DrawnMaterial()->GetVector("_Plane"), Vec4(0, 1, 0, 2));
    EXPECT_EQ(a->GetSharedMaterial(), shared);

    // The instance is a copy: later changes to the shared material no longer reach it.
    shared->SetVector("_Plane", Vec4(0, -1, 0, 0));
    EXPECT_EQ(a->DrawnMaterial()->GetVector("_Plane"), Vec4(1, 0, 0, 5));
    EXPECT_EQ(c->DrawnMaterial()->GetVector("_Plane"), Vec4(0, -1, 0, 0));

    // A new shared material replaces the instance.
    a->SetSharedMaterial(shared);
    // The material passed in is the one the renderer already had as its shared material, and the
    // instance is dropped all the same. An early return for an unchanged pointer would break this.
    // `mine` still keeps the old instance alive, but `a` no longer draws it.
    EXPECT_FALSE(a->HasMaterialInstance());
    EXPECT_EQ(a->DrawnMaterial(), shared.get());
}

TEST_F(SharedMaterialTest, TextureOffsetAndColourArePerRenderer) {
    shared->textureOffset = Vec2(0.5f, 0);
    EXPECT_EQ(a->GetTextureOffset(), Vec2(0.5f, 0));
    EXPECT_FALSE(a->HasMaterialInstance());  // reading makes no instance

    // The setters change an instance, made on demand from the shared material. That is why `b`,
    // given only a colour, still reports the offset 0.5 that was copied along with the rest.
    a->SetTextureOffset(Vec2(0.25f, 0.75f));
    b->SetColor(Color{0, 1, 0, 1});
    EXPECT_EQ(a->GetTextureOffset(), Vec2(0.25f, 0.75f));
    EXPECT_EQ(b->GetTextureOffset(), Vec2(0.5f, 0));
    EXPECT_EQ(c->GetTextureOffset(), Vec2(0.5f, 0));
    EXPECT_EQ(shared->textureOffset, Vec2(0.5f, 0));
    EXPECT_EQ(b->GetColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(a->GetColor(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(shared->color, (Color{1, 1, 1, 1}));
}

TEST_F(RenderModelTest, RendererWithoutAMaterialDrawsTheDefaultAndCanStillHaveAnInstance) {
    auto* r = scene.CreateNode("Bare")->AddComponent<MeshRenderer>();
    // Null is a normal answer here, so callers must be ready for it; GetColor covers the case by
    // returning white.
    EXPECT_EQ(r->DrawnMaterial(), nullptr);
    EXPECT_EQ(r->GetColor(), (Color{1, 1, 1, 1}));
    // With no shared material to copy, the instance has to start from a default one. The shared
    // slot stays null afterwards, so a null there does not mean that DrawnMaterial is null too.
    r->SetColor(Color{1, 0, 0, 1});
    ASSERT_NE(r->DrawnMaterial(), nullptr);
    EXPECT_EQ(r->DrawnMaterial()->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(r->GetSharedMaterial(), nullptr);
}

// --- line renderers ---

TEST_F(RenderModelTest, LinePositionsGrowShrinkAndSetByIndex) {
    // Growing keeps the existing points and fills new ones with zeros; shrinking cuts from the
    // end. SetPositions replaces the points and the count together, here from 4 to 2.
    auto* line = scene.CreateNode("Line")->AddComponent<LineRenderer>();
    EXPECT_EQ(line->PositionCount(), 0);
    line->SetPositionCount(3);
    line->SetPosition(0, Vec3(1, 0, 0));
    line->SetPosition(2, Vec3(3, 0, 0));
    EXPECT_EQ(line->Positions(), (std::vector<Vec3>{{1, 0, 0}, {0, 0, 0}, {3, 0, 0}}));
    line->SetPositionCount(2);
    EXPECT_EQ(line->Positions(), (std::vector<Vec3>{{1, 0, 0}, {0, 0, 0}}));
    line->SetPositionCount(4);
    EXPECT_EQ(line->GetPosition(3), Vec3(0));
    EXPECT_EQ(line->GetPosition(0), Vec3(1, 0, 0));
    line->SetPositions({{0, 0, 0}, {0, 2, 0}});
    EXPECT_EQ(line->PositionCount(), 2);
    // Resizing within the rules must stay silent, in contrast to the misuse in the next test.
    EXPECT_TRUE(engine.GetErrorLog().Lines().empty());
}

TEST_F(RenderModelTest, LinePositionOutOfRangeIsLoggedAndIgnored) {
    auto* line = scene.CreateNode("Line")->AddComponent<LineRenderer>();
    line->SetPositionCount(2);
    // With 2 positions the valid indices are 0 and 1, so 2 is the first one past the end. A bad
    // write changes nothing and a bad read gives zeros; each leaves a line in the error log and
    // the program goes on.
    line->SetPosition(2, Vec3(9));
    line->SetPosition(-1, Vec3(9));
    EXPECT_EQ(line->GetPosition(5), Vec3(0));
    EXPECT_EQ(line->Positions(), (std::vector<Vec3>{Vec3(0), Vec3(0)}));
    EXPECT_TRUE(
        engine.GetErrorLog().Contains("LineRenderer at 'Line': SetPosition(2) is out of "
                                      "range (2 positions); ignored"));
    EXPECT_TRUE(engine.GetErrorLog().Contains("SetPosition(-1)"));
    EXPECT_TRUE(engine.GetErrorLog().Contains("GetPosition(5)"));
    // A negative count is logged, but unlike a bad index it still takes effect: it is treated as 0
    // and the line loses its two points.
    line->SetPositionCount(-3);
    EXPECT_EQ(line->PositionCount(), 0);
    EXPECT_TRUE(engine.GetErrorLog().Contains("SetPositionCount(-3) is negative"));
}

TEST_F(RenderModelTest, LineInLocalSpaceFollowsItsNode) {
    Node* node = scene.CreateNode("Line");
    node->SetPosition(Vec3(10, 0, 0));
    node->SetLocalScale(Vec3(2));
    auto* line = node->AddComponent<LineRenderer>();
    line->SetPositions({{0, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(line->WorldPosition(1), Vec3(0, 1, 0));  // world space by default
    line->useWorldSpace = false;
    EXPECT_EQ(line->WorldPosition(0), Vec3(10, 0, 0));
    // The node's scale applies before its position: (0, 1, 0) times 2 is (0, 2, 0), and moved by
    // 10 along x it is (10, 2, 0).
    EXPECT_EQ(line->WorldPosition(1), Vec3(10, 2, 0));
}

TEST_F(RenderModelTest, LineWidthRunsFromStartToEnd) {
    auto* line = scene.CreateNode("Line")->AddComponent<LineRenderer>();
    line->startWidth = 0.2f;
    line->endWidth = 0.6f;
    EXPECT_FLOAT_EQ(line->WidthAt(0.0f), 0.2f);
    // Linear between the ends: 0.2 + 0.5 * (0.6 - 0.2) = 0.4. Beyond the end the share is held at
    // 1, so 2.0 gives 0.6 and not 1.0.
    EXPECT_FLOAT_EQ(line->WidthAt(0.5f), 0.4f);
    EXPECT_FLOAT_EQ(line->WidthAt(1.0f), 0.6f);
    EXPECT_FLOAT_EQ(line->WidthAt(2.0f), 0.6f);
}

TEST_F(RenderModelTest, LineFieldsReadFromSceneData) {
    auto* line = scene.CreateNode("Line")->AddComponent<LineRenderer>();
    auto reflect = [&](Reflector& r) { line->Reflect(r); };
    const std::string naming = (dir / "scene.json").string();
    // "positions" is a list of lists of numbers, so it becomes a JSON array; the inline material
    // goes through the same kind of field as a mesh renderer's.
    ASSERT_TRUE(ReadFields({{"positions", {{0, 0, 0}, {1, 2, 3}}},
                            {"startWidth", 0.5},
                            {"useWorldSpace", false},
                            {"material", {{"texture", "rope"}}}},
                           reflect, naming));
    EXPECT_EQ(line->Positions(), (std::vector<Vec3>{{0, 0, 0}, {1, 2, 3}}));
    EXPECT_FLOAT_EQ(line->startWidth, 0.5f);
    EXPECT_FALSE(line->useWorldSpace);
    ASSERT_NE(line->DrawnMaterial(), nullptr);
    EXPECT_EQ(line->DrawnMaterial()->texture, "rope");

    std::string error;
    EXPECT_FALSE(ReadFields({{"endWidth", -1}}, reflect, naming, &error));
    EXPECT_EQ(error, "field 'endWidth': -1 is out of range (at least 0)");
}

TEST_F(RenderModelTest, LineTextureOffsetIsPerRenderer) {
    const auto shared = std::make_shared<Material>();
    auto* a = scene.CreateNode("A")->AddComponent<LineRenderer>();
    auto* b = scene.CreateNode("B")->AddComponent<LineRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    // As with mesh renderers, the setter gives `a` an instance of its own, while `b` goes on
    // drawing the shared object itself.
    a->SetTextureOffset(Vec2(-0.5f, 0));
    EXPECT_EQ(a->GetTextureOffset(), Vec2(-0.5f, 0));
    EXPECT_EQ(b->GetTextureOffset(), Vec2(0));
    EXPECT_EQ(shared->textureOffset, Vec2(0));
    EXPECT_EQ(b->DrawnMaterial(), shared.get());
}

TEST_F(RenderModelTest, RenderersAreRegisteredByName) {
    auto& registry = ComponentRegistry::Instance();
    // Create takes the name as scene data spells it, and the cast checks the real type of what was
    // made. The temporary owner lives until the end of the statement, so the pointer is still
    // valid when it is compared.
    EXPECT_NE(dynamic_cast<MeshRenderer*>(registry.Create("MeshRenderer").get()), nullptr);
    EXPECT_NE(dynamic_cast<LineRenderer*>(registry.Create("LineRenderer").get()), nullptr);
    EXPECT_EQ(registry.NameOf(typeid(MeshRenderer)), "MeshRenderer");
}

}  // namespace
}  // namespace boxpack::test
