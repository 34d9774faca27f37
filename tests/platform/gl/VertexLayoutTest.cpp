/*
 * Compares the vertex layouts with the shaders they feed, without a GL context. The inputs are
 * read out of the shader source with a regular expression and matched by location and component
 * count against the layouts' attributes. A second test checks each layout by itself, that its
 * attributes fit in one record side by side.
 */
#include "platform/gl/VertexLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/gl/GlShaders.h"

namespace boxpack::test {
namespace {

// A vertex shader's inputs: location → components.
std::map<GLuint, GLint> ShaderInputs(const std::string& source) {
    std::map<GLuint, GLint> inputs;
    // Matches the declarations exactly as spelled here, spaces included: "layout(location = 3) in
    // vec2 uv" gives location 3 with 2 components. Only vec2, vec3 and vec4 inputs are collected,
    // so a shader input of another type or spelling needs a change here.
    const std::regex input(R"(layout\(location = ([0-9]+)\) in vec([234]) )");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), input);
         it != std::sregex_iterator(); ++it)
        inputs[static_cast<GLuint>(std::stoul((*it)[1]))] = std::stoi((*it)[2]);
    return inputs;
}

TEST(VertexLayoutTest, EveryProgramsInputsAreFedByTheLayoutsItDrawsWith) {
    struct Case {
        const char* program;
        const char* source;
        std::vector<const VertexLayout*> layouts;
        bool readsEveryAttribute;  // the shadow pass reads only the positions and the plane
    };
    const Case cases[] = {
        {"mesh",
         shaders::kMeshVertex,
         {&VertexLayout::MeshVertices(), &VertexLayout::MeshInstances()},
         true},
        {"shadow",
         shaders::kShadowVertex,
         {&VertexLayout::MeshVertices(), &VertexLayout::MeshInstances()},
         false},
        {"line", shaders::kLineVertex, {&VertexLayout::ColorVertices()}, true},
        {"ui", shaders::kUiVertex, {&VertexLayout::UiVertices()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::map<GLuint, GLint> inputs = ShaderInputs(c.source);
        // Without this, a source in which the pattern finds nothing would pass with nothing
        // compared.
        ASSERT_FALSE(inputs.empty());
        // Collected over all the layouts of the draw together, since mesh vertices and instances
        // share one set of locations. emplace refuses a location already taken, which catches a
        // clash between the two.
        std::map<GLuint, GLint> fed;
        for (const VertexLayout* layout : c.layouts)
            for (const VertexAttribute& a : layout->Attributes())
                EXPECT_TRUE(fed.emplace(a.location, a.components).second)
                    << "location " << a.location << " is fed twice";
        for (const auto& [location, components] : inputs) {
            // Must stop here when the location is absent: the lookup below would otherwise insert
            // it with zero components.
            ASSERT_TRUE(fed.count(location)) << "location " << location << " is not fed";
            EXPECT_EQ(fed[location], components) << "location " << location;
        }
        // Every input was found among the fed locations above, so equal counts mean the two sets
        // are the same and no attribute goes unread.
        if (c.readsEveryAttribute) {
            EXPECT_EQ(fed.size(), inputs.size());
        }
    }
}

TEST(VertexLayoutTest, AttributesLieInsideTheirRecordWithoutOverlapping) {
    for (const VertexLayout* layout :
         {&VertexLayout::MeshVertices(), &VertexLayout::MeshInstances(),
          &VertexLayout::ColorVertices(), &VertexLayout::UiVertices()}) {
        // Sorted by offset because the attributes need not be listed in memory order.
        std::vector<VertexAttribute> byOffset = layout->Attributes();
        std::sort(byOffset.begin(), byOffset.end(),
                  [](const auto& a, const auto& b) { return a.offset < b.offset; });
        // The first free byte after the attributes seen so far. Three floats at offset 0 move it
        // to 12, so the next may start at 12 or later: gaps are allowed, overlaps are not.
        size_t end = 0;
        for (const VertexAttribute& a : byOffset) {
            EXPECT_GE(a.offset, end) << "location " << a.location << " overlaps the one before";
            end = a.offset + static_cast<size_t>(a.components) * sizeof(float);
        }
        // The last attribute must also end inside the record, or it would read into the next
        // vertex.
        EXPECT_LE(end, layout->Stride());
    }
}

}  // namespace
}  // namespace boxpack::test
