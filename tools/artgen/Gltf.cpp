/*
 * Turns a model into glTF text in one pass over its nodes. Each node becomes a JSON object, and
 * its mesh is appended to one shared byte buffer that ends up as base64 in the document. The parts
 * refer to each other by index: a node names a mesh, the mesh its accessors, an accessor its view,
 * and the view a byte range. So the bytes must be written before their view is made, and the view
 * before its accessor.
 */
#include "tools/artgen/Gltf.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace zindle::art {

namespace {

using Json = nlohmann::ordered_json;

// The numbers are the ones glTF takes over from OpenGL: two buffer view targets, three component
// types and a primitive mode.
constexpr int ArrayBuffer = 34962;
constexpr int ElementArrayBuffer = 34963;
constexpr int FloatType = 5126;
constexpr int UnsignedShort = 5123;
constexpr int UnsignedInt = 5125;
constexpr int Triangles = 4;

// Little-endian regardless of the machine that runs the generator.
class ByteWriter {
public:
    std::string bytes;
    void U16(std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    // Copies the bit pattern rather than converting the value, so 1.0f, which is 0x3F800000, goes
    // out as 00 00 80 3F.
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Align4() {
        while (bytes.size() % 4 != 0)
            bytes.push_back('\0');
    }
};

Json Vec(glm::vec3 v) {
    return Json::array({v.x, v.y, v.z});
}

} // namespace

std::string Base64(std::string_view bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three bytes, four characters each: 4 bytes reserve (4 + 2) / 3
    // * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs under two bytes. The
    // casts to unsigned char keep bytes from 0x80 up from spilling sign bits over their
    // neighbours. "Man" packs to 0x4D616E and comes out as "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(Alphabet[(n >> shift) & 63]);
    }
    std::size_t rest = bytes.size() - i;
    // One byte left over gives two characters and two pads, two bytes give three and one: "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(Alphabet[(n >> 18) & 63]);
        out.push_back(Alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? Alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string WriteGltf(const ArtModel& model) {
    ByteWriter buffer;
    Json nodes = Json::array(), meshes = Json::array(), views = Json::array(), accessors = Json::array();
    Json roots = Json::array();

    // The view runs from offset to the present end of the buffer, so take the offset before
    // writing a block and call this before anything else is appended.
    auto view = [&](std::size_t offset, int target) {
        views.push_back({{"buffer", 0},
                         {"byteOffset", offset},
                         {"byteLength", buffer.bytes.size() - offset},
                         {"target", target}});
        return views.size() - 1;
    };

    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const ArtNode& node = model.nodes[i];
        Json json;
        json["name"] = node.name;
        Json children = Json::array();
        // The model stores each node's parent while glTF wants each node's children, hence the
        // search. The indices carry over unchanged because every node, even one without a mesh,
        // adds exactly one JSON node in order.
        for (std::size_t k = 0; k < model.nodes.size(); ++k)
            if (model.nodes[k].parent == static_cast<int>(i)) children.push_back(k);
        if (!children.empty()) json["children"] = children;
        if (node.parent < 0) roots.push_back(i);
        glm::vec3 t = node.translation;
        // Values equal to glTF's defaults are left out. Under the x mirror a turn about x stays as
        // it is while turns about y and z reverse, so only q.y and q.z change sign. Scale has no
        // direction and needs no change. glTF puts w last, glm's constructor puts it first.
        if (t != glm::vec3(0.0f)) json["translation"] = Vec({-t.x, t.y, t.z});
        glm::quat q = node.rotation;
        if (q != glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) json["rotation"] = Json::array({q.x, -q.y, -q.z, q.w});
        if (node.scale != glm::vec3(1.0f)) json["scale"] = Vec(node.scale);

        const MeshBuilder& mesh = node.mesh;
        if (!mesh.Empty()) {
            std::size_t count = mesh.positions.size();
            // Starting from the opposite extremes lets the first vertex set both bounds. They are
            // taken after the mirror, since they must match the numbers actually written.
            glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
            std::size_t offset = buffer.bytes.size();
            for (glm::vec3 p : mesh.positions) {
                glm::vec3 m(-p.x, p.y, p.z);
                lo = glm::min(lo, m);
                hi = glm::max(hi, m);
                buffer.F32(m.x);
                buffer.F32(m.y);
                buffer.F32(m.z);
            }
            accessors.push_back({{"bufferView", view(offset, ArrayBuffer)},
                                 {"componentType", FloatType},
                                 {"count", count},
                                 {"type", "VEC3"},
                                 {"min", Vec(lo)},
                                 {"max", Vec(hi)}});
            std::size_t position = accessors.size() - 1;

            offset = buffer.bytes.size();
            // The accessors for normals and colours reuse the position count, so the mesh must
            // hold exactly one of each per vertex.
            for (glm::vec3 n : mesh.normals) {
                buffer.F32(-n.x);
                buffer.F32(n.y);
                buffer.F32(n.z);
            }
            accessors.push_back({{"bufferView", view(offset, ArrayBuffer)},
                                 {"componentType", FloatType},
                                 {"count", count},
                                 {"type", "VEC3"}});
            std::size_t normal = accessors.size() - 1;

            offset = buffer.bytes.size();
            for (Color c : mesh.colors)
                for (int k = 0; k < 4; ++k)
                    buffer.F32(c[k]);
            accessors.push_back({{"bufferView", view(offset, ArrayBuffer)},
                                 {"componentType", FloatType},
                                 {"count", count},
                                 {"type", "VEC4"}});
            std::size_t color = accessors.size() - 1;

            // Mirroring x turns every triangle inside out; swapping two corners
            // turns it back.
            bool wide = count > 65535;
            offset = buffer.bytes.size();
            // The accessor below counts all the indices, so they must come in whole triangles.
            for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
                for (std::uint32_t index : {mesh.indices[k], mesh.indices[k + 2], mesh.indices[k + 1]}) {
                    // With 65535 vertices the highest index is 65534, which leaves out 65535, the
                    // 16-bit value glTF reserves. One vertex more and the indices take 32 bits.
                    if (wide)
                        buffer.U32(index);
                    else
                        buffer.U16(static_cast<std::uint16_t>(index));
                }
            }
            // The view is made before the padding so that its length covers indices only. A single
            // 16-bit triangle takes 6 bytes, then 2 zeros follow so that the next mesh's floats
            // start on a multiple of four, as glTF requires.
            std::size_t indexView = view(offset, ElementArrayBuffer);
            buffer.Align4();
            accessors.push_back({{"bufferView", indexView},
                                 {"componentType", wide ? UnsignedInt : UnsignedShort},
                                 {"count", mesh.indices.size()},
                                 {"type", "SCALAR"}});
            std::size_t index = accessors.size() - 1;

            meshes.push_back(
                {{"name", node.name},
                 {"primitives",
                  Json::array(
                      {{{"attributes", {{"POSITION", position}, {"NORMAL", normal}, {"COLOR_0", color}}},
                        {"indices", index},
                        {"mode", Triangles}}})}});
            // Meshes are numbered apart from nodes, as a node with an empty mesh adds none.
            json["mesh"] = meshes.size() - 1;
        }
        nodes.push_back(std::move(json));
    }

    Json doc;
    doc["asset"] = {{"version", "2.0"}, {"generator", "zindle-artgen"}};
    doc["scene"] = 0;
    doc["scenes"] = Json::array({{{"name", model.name}, {"nodes", roots}}});
    doc["nodes"] = std::move(nodes);
    doc["meshes"] = std::move(meshes);
    doc["accessors"] = std::move(accessors);
    doc["bufferViews"] = std::move(views);
    doc["buffers"] = Json::array({{{"byteLength", buffer.bytes.size()},
                                   {"uri", "data:application/octet-stream;base64," + Base64(buffer.bytes)}}});
    // The ordered JSON type keeps keys in the order they were inserted, so the order of the
    // assignments above is part of the output.
    return doc.dump(1) + "\n";
}

} // namespace zindle::art
