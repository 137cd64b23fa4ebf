/*
 * Checks Mesh from two sides: how it keeps normals, colours, bounds, index validity and the
 * revision in step with edits, and whether the built-in shapes have the right size, winding and
 * coverage. Small helpers work out face direction, centroid and area from positions and indices
 * alone, so the geometry is judged apart from the normals the mesh stores. Setters may compute
 * normals anew, while Resize and the Edit calls leave them to the caller.
 */
#include "platform/scene/Mesh.h"
#include "tests/support/Near.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zindle {
namespace {

using testing::Near;

// The world view's flat ring: 96 segments, upper side visible.
std::unique_ptr<Mesh> Ring(float inner, float outer, float y) {
    std::vector<glm::vec3> positions;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < 96; ++i) {
        float theta = static_cast<float>(i) * 3.1415927f * 2 / 96;
        positions.emplace_back(inner * std::sin(theta), y, inner * std::cos(theta));
        positions.emplace_back(outer * std::sin(theta), y, outer * std::cos(theta));
        // Even vertices are on the inner edge and odd ones on the outer, so n is the next
        // segment's inner vertex. Segment 0 gives triangles (2, 0, 1) and (2, 1, 3); segment 95
        // wraps to n = 0 and closes the ring on its first two vertices without doubling them.
        std::uint32_t n = i < 95 ? 2 * (i + 1) : 0;
        indices.insert(indices.end(), {n, 2 * i, 2 * i + 1, n, 2 * i + 1, n + 1});
    }
    auto mesh = std::make_unique<Mesh>("ring", std::move(positions), std::move(indices));
    mesh->RecalculateNormals();
    return mesh;
}

// The winding sets the sign and the length is twice the triangle's area, which Area relies on.
glm::vec3 FaceNormal(const Mesh& mesh, std::size_t triangle) {
    const auto& p = mesh.Positions();
    const auto& i = mesh.Indices();
    glm::vec3 a = p[i[3 * triangle]], b = p[i[3 * triangle + 1]], c = p[i[3 * triangle + 2]];
    return glm::cross(b - a, c - a);
}

glm::vec3 Centroid(const Mesh& mesh, std::size_t triangle) {
    const auto& p = mesh.Positions();
    const auto& i = mesh.Indices();
    return (p[i[3 * triangle]] + p[i[3 * triangle + 1]] + p[i[3 * triangle + 2]]) / 3.0f;
}

TEST(Mesh, FlatRingFacesUp) {
    auto ring = Ring(0.7f, 0.81f, 0.035f);
    ASSERT_EQ(ring->TriangleCount(), 192u);
    for (std::size_t t = 0; t < ring->TriangleCount(); ++t)
        EXPECT_GT(FaceNormal(*ring, t).y, 0) << t;
    for (const glm::vec3& n : ring->Normals())
        EXPECT_TRUE(Near(n, {0, 1, 0}));
    EXPECT_TRUE(Near(ring->Positions()[0], {0, 0.035f, 0.7f}));
    // 96 segments divide by four, so vertices fall on both axes and the box reaches the full outer
    // radius.
    EXPECT_TRUE(Near(ring->LocalBounds().min, {-0.81f, 0.035f, -0.81f}, 1e-3f));
    EXPECT_TRUE(Near(ring->LocalBounds().max, {0.81f, 0.035f, 0.81f}, 1e-3f));
}

TEST(Mesh, NormalsAreWeightedByArea) {
    // Vertex 0 is shared by a large floor triangle (normal +y, area 8) and a
    // small wall triangle (normal -z, area 0.5).
    Mesh mesh("corner", {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 4, 3});
    // A cross product is twice the area long, hence the doubling: the sum is (0, 16, -1), which
    // normalises to about (0, 0.998, -0.062). Without weighting, both faces would count alike and
    // give (0, 0.707, -0.707).
    glm::vec3 expected = glm::normalize(glm::vec3(0, 8, 0) * 2.0f + glm::vec3(0, 0, -0.5f) * 2.0f);
    EXPECT_TRUE(Near(mesh.Normals()[0], expected));
    EXPECT_TRUE(Near(mesh.Normals()[1], {0, 1, 0}));
    EXPECT_TRUE(Near(mesh.Normals()[4], {0, 0, -1}));
}

TEST(Mesh, KeepsNormalsAndColoursInStepWithPositions) {
    Mesh mesh("tri", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    auto revision = mesh.Revision();
    mesh.SetColors({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}});
    EXPECT_GT(mesh.Revision(), revision);
    EXPECT_EQ(mesh.Colors().size(), 3u);

    // A fourth vertex and a second triangle: computed normals follow.
    mesh.SetPositions({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(mesh.Normals().size(), 4u);
    EXPECT_TRUE(mesh.Colors().empty()) << "colours for three vertices cannot colour four";
    // Vertex 3 belongs only to the new triangle, whose edges (0,1,0) and (0,0,1) cross to +x.
    mesh.SetIndices({0, 1, 2, 0, 3, 1});
    EXPECT_TRUE(Near(mesh.Normals()[3], {1, 0, 0}));

    // Explicit normals stay until they no longer fit.
    mesh.SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    mesh.SetIndices({0, 1, 2});
    EXPECT_TRUE(Near(mesh.Normals()[3], {0, 0, 1}));
    // One normal cannot serve four vertices, so the list must not shrink to it.
    mesh.SetNormals({{0, 1, 0}});
    EXPECT_EQ(mesh.Normals().size(), 4u);

    // An index past the end is flagged and skipped, never read.
    mesh.SetIndices({0, 1, 9});
    EXPECT_FALSE(mesh.IndicesValid());
    EXPECT_EQ(mesh.Normals().size(), 4u);
    // Validity is worked out again for new indices; a bad set leaves no lasting mark.
    mesh.SetIndices({0, 1, 2});
    EXPECT_TRUE(mesh.IndicesValid());
}

TEST(Mesh, UnitPrimitivesHaveTheirSizeAndFaceOutwards) {
    struct Case {
        const char* what;
        std::unique_ptr<Mesh> mesh;
        glm::vec3 min, max;
    };
    Case cases[] = {{"sphere", Mesh::MakeSphere(), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                    {"cylinder", Mesh::MakeCylinder(), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}}};
    for (auto& c : cases) {
        const Mesh& mesh = *c.mesh;
        EXPECT_TRUE(Near(mesh.LocalBounds().min, c.min, 1e-5f)) << c.what;
        EXPECT_TRUE(Near(mesh.LocalBounds().max, c.max, 1e-5f)) << c.what;
        EXPECT_TRUE(mesh.IndicesValid());
        // Drawn hundreds of times in a world: keep them light.
        EXPECT_LE(mesh.TriangleCount(), 600u) << c.what;
        EXPECT_GE(mesh.TriangleCount(), 64u) << c.what;
        ASSERT_EQ(mesh.Normals().size(), mesh.Positions().size());
        for (std::size_t t = 0; t < mesh.TriangleCount(); ++t) {
            // Both shapes are convex and centred on the origin, so a triangle wound outwards has a
            // normal that agrees with its centroid. The strict comparison below also rejects a
            // triangle without area, whose normal is zero.
            glm::vec3 face = FaceNormal(mesh, t);
            glm::vec3 centroid = Centroid(mesh, t);
            // Outwards from the axis on the sides, up or down on the caps.
            glm::vec3 out = std::abs(face.y) > 0.99f * glm::length(face) && std::string(c.what) == "cylinder"
                                ? glm::vec3(0, centroid.y, 0)
                                : centroid;
            ASSERT_GT(glm::dot(face, out), 0) << c.what << " triangle " << t;
        }
        for (std::size_t v = 0; v < mesh.Positions().size(); ++v) {
            EXPECT_NEAR(glm::length(mesh.Normals()[v]), 1, 1e-5f);
        }
    }
    auto sphere = Mesh::MakeSphere();
    for (const glm::vec3& p : sphere->Positions())
        EXPECT_NEAR(glm::length(p), 0.5f, 1e-5f);
    // Smooth sides, flat caps.
    auto cylinder = Mesh::MakeCylinder();
    // Rim vertices must exist twice, once for the cap and once for the side. A shared one would
    // get a slanted normal and fail the side's check; the final count proves that caps were met at
    // all.
    int capNormals = 0;
    for (std::size_t v = 0; v < cylinder->Positions().size(); ++v) {
        glm::vec3 n = cylinder->Normals()[v];
        if (std::abs(n.y) > 0.999f) {
            ++capNormals;
        } else {
            glm::vec3 p = cylinder->Positions()[v];
            EXPECT_TRUE(Near(n, glm::normalize(glm::vec3(p.x, 0, p.z))));
        }
    }
    EXPECT_GT(capNormals, 0);
}

TEST(Mesh, RewritesInPlaceWithoutReallocatingOrComputingNormals) {
    Mesh mesh("tri", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    // Takes the vertex count, then the index count. New indices are 0, so the added triangle has
    // no area and stays invisible until it is written.
    mesh.Resize(4, 6);
    ASSERT_EQ(mesh.Positions().size(), 4u);
    EXPECT_EQ(mesh.Normals().size(), 4u);
    ASSERT_EQ(mesh.Colors().size(), 4u) << "a mesh without colours gets white ones";
    EXPECT_EQ(mesh.Colors()[0], glm::vec4(1));
    EXPECT_TRUE(Near(mesh.Positions()[1], {0, 0, 1})) << "what was there is kept";
    EXPECT_TRUE(Near(mesh.Positions()[3], {0, 0, 0}));
    EXPECT_TRUE(Near(mesh.Normals()[3], {0, 1, 0}));
    EXPECT_EQ(mesh.Indices(), (std::vector<std::uint32_t>{0, 1, 2, 0, 0, 0}));

    // Taken after the first Resize, which may itself move the storage; the later calls must not.
    const glm::vec3* positions = mesh.Positions().data();
    const std::uint32_t* indices = mesh.Indices().data();
    auto revision = mesh.Revision();
    mesh.EditIndices([](std::span<std::uint32_t> i) {
        i[3] = 2;
        i[4] = 1;
        i[5] = 3;
    });
    EXPECT_TRUE(mesh.IndicesValid());
    mesh.EditVertices([](std::span<glm::vec3> p, std::span<glm::vec3> n, std::span<glm::vec4> c) {
        p[3] = {4, -2, 1};
        // Written normals that the triangles would never give, which must stay.
        for (glm::vec3& normal : n)
            normal = {1, 0, 0};
        c[3] = {1, 0, 0, 1};
    });
    EXPECT_EQ(mesh.Revision(), revision + 2) << "one revision per edit";
    EXPECT_TRUE(Near(mesh.LocalBounds().min, {0, -2, 0}));
    EXPECT_TRUE(Near(mesh.LocalBounds().max, {4, 0, 1}));
    // Unlike SetPositions, an edit keeps the normals it was given, even though the triangles have
    // changed.
    for (const glm::vec3& n : mesh.Normals())
        EXPECT_TRUE(Near(n, {1, 0, 0}));
    EXPECT_EQ(mesh.Colors()[3], glm::vec4(1, 0, 0, 1));

    // Shrinking and growing back within the storage moves nothing.
    mesh.Resize(3, 3);
    mesh.Resize(4, 6);
    EXPECT_EQ(mesh.Positions().data(), positions);
    EXPECT_EQ(mesh.Indices().data(), indices);
    EXPECT_TRUE(Near(mesh.Normals()[0], {1, 0, 0})) << "a resize computes no normals";

    // An index past the end is flagged as with SetIndices.
    mesh.EditIndices([](std::span<std::uint32_t> i) { i[5] = 7; });
    EXPECT_FALSE(mesh.IndicesValid());
    mesh.Resize(8, 6);
    EXPECT_TRUE(mesh.IndicesValid()) << "the vertex it names exists now";
}

float Area(const Mesh& mesh, std::size_t triangle) {
    return 0.5f * glm::length(FaceNormal(mesh, triangle));
}

TEST(Mesh, BoxIsAUnitCubeWithSharpOutwardFaces) {
    auto box = Mesh::MakeBox();
    EXPECT_TRUE(Near(box->LocalBounds().min, glm::vec3(-0.5f)));
    EXPECT_TRUE(Near(box->LocalBounds().max, glm::vec3(0.5f)));
    ASSERT_TRUE(box->IndicesValid());
    ASSERT_EQ(box->TriangleCount(), 12u);
    float area = 0;
    for (std::size_t t = 0; t < box->TriangleCount(); ++t) {
        // A triangle on the +x face has its centroid at x = 0.5 and y and z of 1/6 either way.
        // Masking with the face's axis and doubling leaves (1, 0, 0), while a face wound inwards
        // would give the opposite sign.
        const glm::vec3 face = glm::normalize(FaceNormal(*box, t));
        // A face's direction is the axis its centroid lies on, and every corner shades flat with it.
        EXPECT_TRUE(Near(face, 2.0f * Centroid(*box, t) * glm::abs(face))) << "triangle " << t;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(Near(box->Normals()[box->Indices()[3 * t + static_cast<std::size_t>(k)]], face))
                << "triangle " << t;
        area += Area(*box, t);
    }
    EXPECT_NEAR(area, 6, 1e-5f) << "six whole faces, none twice";
}

TEST(Mesh, DiscCoversItsCircleFacingUp) {
    struct Case {
        float radius;
        int rings, segments;
        int expectRings, expectSegments;
    };
    // The last case asks for less than a disc needs and must be raised to one ring and three
    // segments.
    for (const Case c : {Case{210, 24, 48, 24, 48}, Case{1, 1, 3, 1, 3}, Case{2, 0, -5, 1, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << "radius " << c.radius << ", " << c.rings << " rings, " << c.segments << " segments");
        auto disc = Mesh::MakeDisc(c.radius, c.rings, c.segments);
        ASSERT_TRUE(disc->IndicesValid());
        // One centre vertex plus a full circle per ring: 1 + 24 * 48 = 1153.
        ASSERT_EQ(disc->Positions().size(), 1u + static_cast<std::size_t>(c.expectRings * c.expectSegments));
        // The innermost ring is a fan with one triangle per segment and each further ring has two:
        // 48 * 47 = 2256 for 24 rings.
        ASSERT_EQ(disc->TriangleCount(),
                  static_cast<std::size_t>(c.expectSegments * (2 * c.expectRings - 1)));
        float area = 0;
        for (std::size_t t = 0; t < disc->TriangleCount(); ++t) {
            ASSERT_GT(FaceNormal(*disc, t).y, 0) << "triangle " << t;
            area += Area(*disc, t);
        }
        // All facing up, so any hole or overlap would change the total.
        const float n = static_cast<float>(c.expectSegments);
        // The area of the regular polygon inside the circle, not of the circle: three segments at
        // radius 1 give 1.299, far from 3.14.
        const float polygon = 0.5f * n * c.radius * c.radius * std::sin(2 * 3.14159265f / n);
        // The tolerance grows with the area, which runs from about 1.3 to about 138,000 over the
        // cases.
        EXPECT_NEAR(area, polygon, 1e-4f * polygon);
        for (const glm::vec3& normal : disc->Normals())
            EXPECT_TRUE(Near(normal, {0, 1, 0}));
    }
    // Ring r of n at radius (r/n)^2: the first of 24 rings hugs the centre.
    auto sea = Mesh::MakeDisc(210, 24, 48);
    // Vertex 0 is the centre, so vertex 1 opens the first ring, at 210 * (1/24)^2, about 0.365.
    EXPECT_NEAR(glm::length(sea->Positions()[1]), 210.0f / 576, 1e-4f);
    EXPECT_NEAR(glm::length(sea->Positions().back()), 210, 1e-3f);
    EXPECT_TRUE(Near(sea->LocalBounds().min, {-210, 0, -210}, 1e-3f));
    EXPECT_TRUE(Near(sea->LocalBounds().max, {210, 0, 210}, 1e-3f));
}

} // namespace
} // namespace zindle
