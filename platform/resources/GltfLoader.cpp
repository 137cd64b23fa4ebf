// glTF 2.0 into a ModelTemplate in the game's frame.
//
// glTF is right-handed and we are left-handed; the two meet by mirroring x:
// positions, normals and translations (x, y, z) -> (-x, y, z), rotations
// (x, y, z, w) -> (x, -y, -z, w), and every triangle's winding reversed so
// that the side (B - A) x (C - A) points to is still the front. The art
// generator writes its files the same way round, and so can an artist's tool.
//
// tinygltf parses; everything it hands over is checked again here before a
// single byte of a buffer is read, because its parser trusts offsets and
// counts. Images are removed before parsing: we draw with vertex colours, and
// tinygltf would read image bytes through unchecked offsets.

#include <fstream> // tinygltf's writer needs it even without its file system

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include "platform/resources/Loaders.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

namespace zindle {

namespace {

// 1 << 24 is 16,777,216. Open applies this limit before multiplying a count by a stride, so its
// 64-bit arithmetic has ample room.
constexpr std::size_t MaxElements = 1u << 24; // per accessor
// ConvertMesh checks this before appending a primitive, so merged vertex numbers fit the 32-bit
// indices.
constexpr std::size_t MaxVertices = 1u << 24; // per merged mesh
// Three indices for each of 16,777,216 triangles, 50,331,648 in total.
constexpr std::size_t MaxIndices = 3u << 24;  // per merged mesh
constexpr std::size_t MaxNodes = 1u << 16;
// Roots have depth 0 and depth 64 still passes, so a chain may be 65 nodes long.
constexpr int MaxDepth = 64;

// A loading failure that makes the whole model missing.
struct Broken {
    // Ends up as ParseGltf's error text. Throw this when the whole model has to go; a problem that
    // costs just one primitive or attribute goes into the notes instead.
    std::string reason;
};

// tinygltf reaches the disk only through these, and only inside the resources folder.
bool Inside(const std::filesystem::path& root, const std::string& file) {
    // Dots are folded before comparing: with root /res, "/res/a/../../x" becomes "/x", whose
    // relative path is "../x" and is refused. The root has to arrive already normalised, which
    // ParseGltf sees to.
    std::filesystem::path p = std::filesystem::path(file).lexically_normal();
    if (!p.is_absolute()) return false;
    std::filesystem::path relative = p.lexically_relative(root);
    // Empty means the two paths have no relation, such as different drives; "." is the root folder
    // itself, which is not a file to read.
    if (relative.empty() || relative == ".") return false;
    for (const auto& part : relative)
        if (part == "..") return false;
    return true;
}

// tinygltf passes back the user pointer given to SetFsCallbacks, here the normalised root. Inside
// comes first so that the disk is not asked about a path elsewhere, and the error_code overload
// turns a failed query into false instead of an exception.
bool FileExists(const std::string& file, void* user) {
    const auto& root = *static_cast<const std::filesystem::path*>(user);
    std::error_code ignored;
    return Inside(root, file) && std::filesystem::is_regular_file(file, ignored);
}

// Returns the path untouched, with no home folder or environment variable filled in, so the string
// that Inside judges is the string that gets opened.
std::string ExpandFilePath(const std::string& file, void*) {
    return file;
}

// Repeats the Inside test rather than rely on FileExists having been called first. On failure it
// returns false with a reason, if the caller gave somewhere to put one.
bool ReadWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& file, void* user) {
    const auto& root = *static_cast<const std::filesystem::path*>(user);
    if (!Inside(root, file)) {
        if (error) *error = "outside the resources folder";
        return false;
    }
    std::error_code failed;
    // The size is taken and limited before the resize below, so a huge file costs an error message
    // and not an allocation.
    auto size = std::filesystem::file_size(file, failed);
    if (failed || size > MaxResourceBytes) {
        if (error) *error = failed ? failed.message() : "file too large";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    out->resize(static_cast<std::size_t>(size));
    // A file that did not open and one that has shrunk since its size was taken both fail here,
    // because read must deliver exactly size bytes. An empty file succeeds with an empty vector.
    if (!in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size))) {
        if (error) *error = "cannot read";
        return false;
    }
    return true;
}

bool WriteWholeFile(std::string* error, const std::string&, const std::vector<unsigned char>&, void*) {
    if (error) *error = "writing is not allowed";
    return false;
}

// Answers success without touching the bytes. ParseJson has already dropped the image list, so
// this is a second barrier: an image that still got here would neither be decoded nor fail the
// load.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
               void*) {
    return true;
}

// Does no range check: the caller must know that at + 4 lies within bytes. memcpy is used because
// the position need not be aligned for a 32-bit read.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value; // glb is little-endian, as is every device we build for
}

// The counterpart of ReadU32: it writes in the machine's own byte order and so rests on the same
// little-endian assumption.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + 4);
}

// Shared by both file forms, and run before tinygltf sees any text. Callers dump the returned
// document back to a string, so what tinygltf parses is this cleaned copy and not the original
// text.
nlohmann::json ParseJson(std::string_view text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        std::string what = e.what();
        // The library's messages open with a bracketed exception name and number; the text after
        // "] " is the part worth showing.
        if (auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
        throw Broken{"broken JSON: " + what};
    }
    // This has to precede the erase, which throws on a value that is not an object. Erasing a key
    // that is absent does nothing.
    if (!doc.is_object()) throw Broken{"not a glTF file (the JSON is not an object)"};
    doc.erase("images");
    return doc;
}

// The same glb with its JSON chunk replaced.
std::vector<std::uint8_t> CleanGlb(const std::vector<std::uint8_t>& bytes) {
    // 20 bytes are the 12-byte file header plus the 8-byte header of the first chunk, so the fixed
    // reads up to offset 16 below stay in range.
    if (bytes.size() < 20 || ReadU32(bytes, 0) != 0x46546C67) throw Broken{"not a glb file"};
    if (ReadU32(bytes, 4) != 2)
        throw Broken{"glb version " + std::to_string(ReadU32(bytes, 4)) + " (only 2 is read)"};
    const std::size_t total = ReadU32(bytes, 8);
    // The header's total, not the vector's size, bounds everything from here on, so bytes after it
    // are ignored. Requiring at least 20 also keeps total - 20 below from wrapping around.
    if (total > bytes.size() || total < 20)
        throw Broken{"truncated glb (header says " + std::to_string(total) + " bytes)"};
    const std::size_t jsonLength = ReadU32(bytes, 12);
    if (ReadU32(bytes, 16) != 0x4E4F534A) throw Broken{"glb without a JSON chunk first"};
    if (jsonLength > total - 20) throw Broken{"truncated glb (JSON chunk runs past the end)"};
    std::string json = ParseJson({reinterpret_cast<const char*>(bytes.data()) + 20, jsonLength}).dump();
    // Chunks in a glb start on 4-byte boundaries, and JSON may be padded with spaces: 21 bytes of
    // text get three spaces and become 24. Both lengths written below count the padding.
    while (json.size() % 4)
        json.push_back(' ');

    std::size_t at = 20 + jsonLength;
    // Rounds up to the next multiple of 4, where the second chunk's header starts: a JSON chunk of
    // 21 bytes ends at 41, so the header is at 44.
    at = (at + 3) & ~std::size_t(3);
    std::size_t binStart = 0, binLength = 0;
    // A glb may end after its JSON, so having no room for another chunk header is not an error.
    // The test also guarantees that total - at - 8 below cannot wrap.
    if (at + 8 <= total) {
        binLength = ReadU32(bytes, at);
        if (ReadU32(bytes, at + 4) == 0x004E4942) {
            if (binLength > total - at - 8) throw Broken{"truncated glb (binary chunk runs past the end)"};
            binStart = at + 8;
        } else {
            // A second chunk of another type is left out, and its length must not count towards
            // the reserve below. binStart stays 0, which stands for "no binary chunk"; a real one
            // begins well past the 20 header bytes.
            binLength = 0;
        }
    }

    std::vector<std::uint8_t> out;
    out.reserve(28 + json.size() + binLength);
    AppendU32(out, 0x46546C67);
    AppendU32(out, 2);
    // The total has to be worked out anew because dropping images and re-dumping change the JSON's
    // length. With 24 bytes of JSON and 100 of binary it is 20 + 24 + 8 + 100 = 152.
    AppendU32(out, static_cast<std::uint32_t>(20 + json.size() + (binStart ? 8 + binLength : 0)));
    AppendU32(out, static_cast<std::uint32_t>(json.size()));
    AppendU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    if (binStart) {
        AppendU32(out, static_cast<std::uint32_t>(binLength));
        AppendU32(out, 0x004E4942);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(binStart),
                   bytes.begin() + static_cast<std::ptrdiff_t>(binStart + binLength));
    }
    return out;
}

// A checked window onto one accessor's elements.
struct Stream {
    // Points into a buffer owned by the tinygltf::Model, so a Stream must not outlive the model or
    // a change to its buffers.
    const unsigned char* base = nullptr;
    std::size_t count = 0;
    // Bytes from one element's start to the next, larger than the element itself when attributes
    // are interleaved.
    std::size_t stride = 0;
    int componentType = 0;
    int components = 0;

    // Checks neither argument: element must be below count and component below components, for a
    // stream that Open filled. With floats and stride 16, component 2 of element 3 is read at byte
    // 3 * 16 + 2 * 4 = 56. A double holds any 32-bit index exactly, so indices can take this route
    // too. Values come back raw; scaling normalised colours is the caller's work.
    double Component(std::size_t element, int component) const {
        const unsigned char* p = base + element * stride;
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            // Copied out rather than read through a cast pointer, since the file's offsets may
            // leave the value unaligned.
            float v;
            std::memcpy(&v, p + 4 * component, 4);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[component];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p + 2 * component, 2);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * component, 4);
            return v;
        }
        default:
            // Not reached by the callers here, which reject other component types before reading.
            return 0;
        }
    }
};

// Sparse is an answer and not a Broken because the remedy depends on the attribute: positions and
// indices cost the primitive, normals are computed, colours become white.
enum class Opened { Ready, Sparse };

// Follows accessor to view to buffer, checking each link before using it, and fills stream once
// all of them hold. On Sparse the stream is left as it was and must not be read. The check covers
// where the bytes lie; whether the type suits the attribute is for the caller to decide.
Opened Open(const tinygltf::Model& model, int index, const std::string& what, Stream& stream) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
        throw Broken{what + ": accessor " + std::to_string(index) + " does not exist"};
    const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
    // Tested ahead of the buffer view because a sparse accessor may lawfully have none, and would
    // otherwise be reported as broken.
    if (accessor.sparse.isSparse) return Opened::Sparse;
    if (accessor.bufferView < 0 || static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size())
        throw Broken{what + ": accessor " + std::to_string(index) + " has no buffer view"};
    const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size())
        throw Broken{what + ": buffer view " + std::to_string(accessor.bufferView) + " names no buffer"};
    const tinygltf::Buffer& buffer = model.buffers[static_cast<std::size_t>(view.buffer)];

    const int componentSize =
        tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    if (componentSize <= 0 || components <= 0) throw Broken{what + ": accessor of unknown type"};
    const std::size_t elementSize =
        static_cast<std::size_t>(componentSize) * static_cast<std::size_t>(components);
    // Zero means the elements are tightly packed, so the stride is the element's own size, 12 for
    // a float VEC3.
    const std::size_t stride = view.byteStride ? view.byteStride : elementSize;
    if (stride < elementSize || stride > 252)
        throw Broken{what + ": buffer view stride " + std::to_string(stride)};
    if (accessor.count > MaxElements) throw Broken{what + ": absurd count " + std::to_string(accessor.count)};
    // The order matters: once byteLength is known to fit the buffer, the subtraction cannot wrap.
    // Adding offset and length instead could overflow and slip through.
    if (view.byteLength > buffer.data.size() || view.byteOffset > buffer.data.size() - view.byteLength)
        throw Broken{what + ": buffer view " + std::to_string(accessor.bufferView) + " runs past its buffer"};
    // An empty accessor has no last element, and count - 1 would wrap around.
    if (accessor.count > 0) {
        // The last element needs its own size but not a full stride: three 12-byte positions at
        // stride 24 end at 2 * 24 + 12 = 60, not 72. Testing byteOffset by itself as well catches
        // one so large that this sum wraps.
        const std::uint64_t end = static_cast<std::uint64_t>(accessor.byteOffset) +
                                  static_cast<std::uint64_t>(accessor.count - 1) * stride + elementSize;
        if (accessor.byteOffset > view.byteLength || end > view.byteLength)
            throw Broken{what + ": accessor " + std::to_string(index) + " runs past its buffer view"};
    }
    stream.base = buffer.data.data() + view.byteOffset + accessor.byteOffset;
    stream.count = accessor.count;
    stream.stride = stride;
    stream.componentType = accessor.componentType;
    stream.components = components;
    return Opened::Ready;
}

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 Mirror(glm::vec3 v) {
    return {-v.x, v.y, v.z};
}

// Area-weighted normals of one primitive's vertices, from its own triangles.
void ComputeNormals(const std::vector<glm::vec3>& positions, const std::vector<std::uint32_t>& indices,
                    std::size_t firstIndex, std::size_t firstVertex, std::vector<glm::vec3>& normals) {
    // The primitive must be the last one appended, since both ranges run to the end of their
    // vectors, and normals must already be as long as positions. Positions are mirrored and
    // windings reversed by now, so the cross product below points out of the front in the game's
    // frame.
    for (std::size_t v = firstVertex; v < positions.size(); ++v)
        normals[v] = glm::vec3(0);
    for (std::size_t t = firstIndex; t + 2 < indices.size(); t += 3) {
        std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Left unnormalised on purpose: its length is twice the triangle's area, which gives the
        // weighting. A right triangle with legs 2 and 3 adds a vector of length 6, one with legs 1
        // and 1 a vector of length 1.
        glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (std::size_t v = firstVertex; v < positions.size(); ++v) {
        float length = glm::length(normals[v]);
        // A vertex that no triangle uses, or whose faces have no area or cancel out, has no
        // direction to normalise; it gets straight up instead of a division by zero.
        normals[v] = length > 1e-20f ? normals[v] / length : glm::vec3(0, 1, 0);
    }
}

// Words for the note about a skipped primitive. Triangles are missing from the list because
// ConvertMesh does not ask about them.
const char* ModeName(int mode) {
    switch (mode) {
    case TINYGLTF_MODE_POINTS:
        return "points";
    case TINYGLTF_MODE_LINE:
        return "lines";
    case TINYGLTF_MODE_LINE_LOOP:
        return "a line loop";
    case TINYGLTF_MODE_LINE_STRIP:
        return "a line strip";
    case TINYGLTF_MODE_TRIANGLE_STRIP:
        return "a triangle strip";
    case TINYGLTF_MODE_TRIANGLE_FAN:
        return "a triangle fan";
    default:
        return "an unknown mode";
    }
}

// Merges all usable primitives of one glTF mesh into a single Mesh. positions, normals and colors
// stay parallel, one entry per vertex, after each primitive. Primitives in a form we don't draw
// are skipped with a note, while contradictory data throws. If all are skipped the result is a
// mesh without triangles, which Convert then leaves off its nodes. The caller must have checked
// meshIndex.
std::unique_ptr<Mesh> ConvertMesh(const tinygltf::Model& model, int meshIndex,
                                  std::vector<std::string>& notes) {
    const tinygltf::Mesh& source = model.meshes[static_cast<std::size_t>(meshIndex)];
    const std::string meshName = source.name.empty() ? "Mesh " + std::to_string(meshIndex) : source.name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> colors;
    std::vector<std::uint32_t> indices;
    bool anyColors = false;

    for (std::size_t k = 0; k < source.primitives.size(); ++k) {
        const tinygltf::Primitive& primitive = source.primitives[k];
        const std::string what = "mesh \"" + meshName + "\" primitive " + std::to_string(k);
        // -1 is tinygltf's value for a mode that was not set, and glTF's default mode is
        // triangles.
        if (primitive.mode != TINYGLTF_MODE_TRIANGLES && primitive.mode != -1) {
            notes.push_back(what + " is " + ModeName(primitive.mode) + ", not triangles: skipped");
            continue;
        }
        auto positionAttribute = primitive.attributes.find("POSITION");
        if (positionAttribute == primitive.attributes.end()) {
            notes.push_back(what + " has no POSITION: skipped");
            continue;
        }
        Stream positionStream;
        if (Open(model, positionAttribute->second, what + " POSITION", positionStream) == Opened::Sparse) {
            notes.push_back(what + " has sparse positions: skipped");
            continue;
        }
        if (positionStream.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || positionStream.components != 3)
            throw Broken{what + ": POSITION must be float VEC3"};
        // Where this primitive's vertices begin in the merged arrays; its indices are shifted by
        // this amount below.
        const std::size_t first = positions.size();
        const std::size_t count = positionStream.count;
        if (first + count > MaxVertices) throw Broken{"mesh \"" + meshName + "\" has too many vertices"};

        // Indices first: a primitive that is skipped must leave nothing behind.
        std::vector<std::uint32_t> local;
        if (primitive.indices >= 0) {
            Stream indexStream;
            if (Open(model, primitive.indices, what + " indices", indexStream) == Opened::Sparse) {
                notes.push_back(what + " has sparse indices: skipped");
                continue;
            }
            if (indexStream.components != 1 ||
                (indexStream.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                 indexStream.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                 indexStream.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
                throw Broken{what + ": indices must be unsigned 8, 16 or 32-bit scalars"};
            local.reserve(indexStream.count);
            for (std::size_t i = 0; i < indexStream.count; ++i) {
                auto index = static_cast<std::uint64_t>(indexStream.Component(i, 0));
                // Compared with this primitive's own count, before shifting. Against the merged
                // arrays, a bad index could land on another primitive's vertex unnoticed.
                if (index >= count)
                    throw Broken{what + ": index " + std::to_string(index) + " past the vertex count " +
                                 std::to_string(count)};
                local.push_back(static_cast<std::uint32_t>(index));
            }
        } else {
            // Without indices the vertices are taken in file order, three to a triangle.
            local.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                local[i] = static_cast<std::uint32_t>(i);
        }
        // Must hold before the loop below, which reads local[t + 1] and local[t + 2] without a
        // further check.
        if (local.size() % 3)
            throw Broken{what + ": " + std::to_string(local.size()) + " indices do not make triangles"};
        if (indices.size() + local.size() > MaxIndices)
            throw Broken{"mesh \"" + meshName + "\" has too many triangles"};

        for (std::size_t i = 0; i < count; ++i) {
            glm::vec3 p(positionStream.Component(i, 0), positionStream.Component(i, 1),
                        positionStream.Component(i, 2));
            // Checked after the narrowing to float, so a value that became infinite is caught
            // along with NaN.
            if (!Finite(p)) throw Broken{what + ": position " + std::to_string(i) + " is not a number"};
            positions.push_back(Mirror(p));
        }
        normals.resize(positions.size());
        // White is the neutral colour for a primitive without COLOR_0 whose sibling has one. If no
        // primitive has colours, the array is dropped at the end.
        colors.resize(positions.size(), glm::vec4(1));
        const std::size_t firstIndex = indices.size();
        const auto base = static_cast<std::uint32_t>(first);
        // Swapping the last two corners reverses the winding: with base 4, the triangle 0, 1, 2 is
        // stored as 4, 6, 5.
        for (std::size_t t = 0; t < local.size(); t += 3)
            indices.insert(indices.end(), {base + local[t], base + local[t + 2], base + local[t + 1]});

        bool haveNormals = false;
        if (auto attribute = primitive.attributes.find("NORMAL"); attribute != primitive.attributes.end()) {
            Stream stream;
            if (Open(model, attribute->second, what + " NORMAL", stream) == Opened::Sparse) {
                notes.push_back(what + " has sparse normals: computed instead");
            } else {
                if (stream.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || stream.components != 3)
                    throw Broken{what + ": NORMAL must be float VEC3"};
                if (stream.count != count) throw Broken{what + ": NORMAL count differs from POSITION"};
                for (std::size_t i = 0; i < count; ++i) {
                    glm::vec3 n(stream.Component(i, 0), stream.Component(i, 1), stream.Component(i, 2));
                    if (!Finite(n)) throw Broken{what + ": normal " + std::to_string(i) + " is not a number"};
                    float length = glm::length(n);
                    // Scaled to unit length whatever the file says; mirroring keeps that length. A
                    // zero normal becomes straight up, as in ComputeNormals.
                    normals[first + i] = length > 1e-20f ? Mirror(n / length) : glm::vec3(0, 1, 0);
                }
                haveNormals = true;
            }
        }
        // Has to come after this primitive's indices were appended, because the faces are read
        // from the merged, already rewound list.
        if (!haveNormals) ComputeNormals(positions, indices, firstIndex, first, normals);

        if (auto attribute = primitive.attributes.find("COLOR_0"); attribute != primitive.attributes.end()) {
            Stream stream;
            if (Open(model, attribute->second, what + " COLOR_0", stream) == Opened::Sparse) {
                notes.push_back(what + " has sparse colours: drawn white");
            } else {
                // Integer colours are fractions of their type's largest value: byte 255 becomes 1
                // and byte 51 becomes 0.2. Floats are taken as they are.
                double scale = 1;
                if (stream.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
                    scale = 1.0 / 255;
                else if (stream.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
                    scale = 1.0 / 65535;
                else if (stream.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
                    throw Broken{what + ": COLOR_0 must be float, or normalised 8 or 16-bit"};
                if (stream.components != 3 && stream.components != 4)
                    throw Broken{what + ": COLOR_0 must be VEC3 or VEC4"};
                if (stream.count != count) throw Broken{what + ": COLOR_0 count differs from POSITION"};
                for (std::size_t i = 0; i < count; ++i) {
                    // Starts as opaque white so that a VEC3 colour, which fills three components,
                    // keeps an alpha of 1.
                    glm::vec4 c(1);
                    for (int j = 0; j < stream.components; ++j)
                        c[j] = static_cast<float>(stream.Component(i, j) * scale);
                    if (!Finite(glm::vec3(c)) || !std::isfinite(c.w))
                        throw Broken{what + ": colour " + std::to_string(i) + " is not a number"};
                    // Float colours may lie outside 0 to 1; they are cut to that range after the
                    // check for NaN, which clamping would not reliably remove.
                    colors[first + i] = glm::clamp(c, glm::vec4(0), glm::vec4(1));
                }
                anyColors = true;
            }
        }
    }

    auto mesh = std::make_unique<Mesh>(meshName, std::move(positions), std::move(indices));
    mesh->SetNormals(std::move(normals));
    // Colours are handed over when at least one primitive really had them, so an uncoloured mesh
    // is not given an array of plain white.
    if (anyColors) mesh->SetColors(std::move(colors));
    return mesh;
}

// An empty vector is how tinygltf shows a property the file left out, so it yields the fallback.
// The finite check follows the conversion to float, so 1e300 is refused as well.
glm::vec3 Vec3(const std::vector<double>& v, glm::vec3 fallback, const std::string& what) {
    if (v.empty()) return fallback;
    if (v.size() != 3) throw Broken{what + " must have 3 numbers"};
    glm::vec3 out(v[0], v[1], v[2]);
    if (!Finite(out)) throw Broken{what + " is not a number"};
    return out;
}

// Fills in the node's position, rotation and scale, from the matrix if there is one and otherwise
// from the separate properties. Both branches work in glTF's frame and share the change of frame
// at the end.
void Place(const tinygltf::Node& source, ModelNode& node, const std::string& what) {
    if (!source.matrix.empty()) {
        if (source.matrix.size() != 16) throw Broken{what + ": matrix must have 16 numbers"};
        glm::mat4 m(1);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                m[c][r] = static_cast<float>(source.matrix[static_cast<std::size_t>(4 * c + r)]);
        for (int c = 0; c < 4; ++c)
            if (!Finite(glm::vec3(m[c])) || !std::isfinite(m[c][3]))
                throw Broken{what + ": matrix is not a number"};
        glm::vec3 scale{glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                        glm::length(glm::vec3(m[2]))};
        // Column lengths lose their sign, and a quaternion cannot hold a reflection, so a negative
        // determinant is booked as a negative x scale. For the diagonal (-2, 3, 1) the lengths are
        // 2, 3, 1 and the determinant -6; scale.x becomes -2, and dividing the first column by it
        // gives (1, 0, 0), no rotation at all.
        if (glm::determinant(glm::mat3(m)) < 0) scale.x = -scale.x;
        node.position = glm::vec3(m[3]);
        node.scale = scale;
        // An axis scaled to nothing has no direction left, and dividing by its length would fill
        // the rotation with NaN. The node then keeps the rotation it was constructed with.
        if (std::abs(scale.x) > 1e-12f && std::abs(scale.y) > 1e-12f && std::abs(scale.z) > 1e-12f) {
            const glm::mat3 rotation{glm::vec3(m[0]) / scale.x, glm::vec3(m[1]) / scale.y,
                                     glm::vec3(m[2]) / scale.z};
            node.rotation = glm::normalize(glm::quat_cast(rotation));
        }
    } else {
        node.position = Vec3(source.translation, glm::vec3(0), what + ": translation");
        node.scale = Vec3(source.scale, glm::vec3(1), what + ": scale");
        if (!source.rotation.empty()) {
            if (source.rotation.size() != 4) throw Broken{what + ": rotation must have 4 numbers"};
            // glm's constructor takes w first, while glTF stores x, y, z, w, hence element 3 in
            // front.
            glm::quat q(static_cast<float>(source.rotation[3]), static_cast<float>(source.rotation[0]),
                        static_cast<float>(source.rotation[1]), static_cast<float>(source.rotation[2]));
            float length = glm::length(q);
            if (!std::isfinite(length)) throw Broken{what + ": rotation is not a number"};
            // Scaled to unit length, since files may be slightly off; a quaternion of zero length
            // stands for no rotation.
            node.rotation = length > 1e-12f ? q / length : glm::quat(1, 0, 0, 0);
        }
    }
    // Scale needs no change here: mirroring x before and after a scale along the axes cancels out,
    // so it is the same in both frames.
    node.position = Mirror(node.position);
    node.rotation = glm::quat(node.rotation.w, node.rotation.x, -node.rotation.y, -node.rotation.z);
}

// Required extensions that only change the look of glTF materials, which we
// replace with our own anyway; any other one changes how geometry is stored.
bool HarmlessExtension(const std::string& extension) {
    // rfind with position 0 tests for a prefix, so KHR_materials_unlit passes while
    // KHR_draco_mesh_compression does not. Extensions that a file merely uses, without requiring
    // them, are not put to this test.
    return extension.rfind("KHR_materials_", 0) == 0 || extension == "KHR_texture_transform" ||
           extension == "KHR_texture_basisu" || extension == "EXT_texture_webp";
}

// Walks the chosen scene depth first and flattens it into one list in which a parent stands before
// its children. Meshes are converted when the walk first meets them, so a mesh that no reached
// node uses is neither checked nor loaded.
std::unique_ptr<ModelTemplate> Convert(const tinygltf::Model& model, std::string name,
                                       std::vector<std::string>& notes) {
    for (const auto& extension : model.extensionsRequired)
        if (!HarmlessExtension(extension)) throw Broken{"needs the glTF extension " + extension};
    if (model.nodes.size() > MaxNodes)
        throw Broken{"absurd node count " + std::to_string(model.nodes.size())};
    const auto nodeCount = static_cast<int>(model.nodes.size());

    std::vector<int> sceneRoots;
    if (!model.scenes.empty()) {
        // A default scene that is unset or out of range falls back to the first one.
        std::size_t chosen =
            model.defaultScene >= 0 && static_cast<std::size_t>(model.defaultScene) < model.scenes.size()
                ? static_cast<std::size_t>(model.defaultScene)
                : 0;
        sceneRoots = model.scenes[chosen].nodes;
    } else {
        // No scene: every node that is nobody's child stands at the top.
        std::vector<bool> isChild(model.nodes.size(), false);
        // A child number that does not exist is passed over here, since this loop just looks for
        // tops; the walk below reports it when it gets to the parent.
        for (const auto& n : model.nodes)
            for (int c : n.children)
                if (c >= 0 && c < nodeCount) isChild[static_cast<std::size_t>(c)] = true;
        for (int i = 0; i < nodeCount; ++i)
            if (!isChild[static_cast<std::size_t>(i)]) sceneRoots.push_back(i);
    }

    std::vector<ModelNode> nodes;
    std::vector<int> roots;
    std::vector<std::unique_ptr<Mesh>> meshes;
    // Lets several nodes share one converted mesh, which also keeps its notes from being repeated.
    std::map<int, int> meshSlots; // glTF mesh -> index in meshes
    std::vector<bool> seen(model.nodes.size(), false);

    struct Step {
        int source;
        int parent; // index in nodes, -1 for a root
        int depth;
    };
    std::vector<Step> pending;
    // Pushed in reverse because the stack hands back the last entry first; this way the roots come
    // out in file order.
    for (auto r = sceneRoots.rbegin(); r != sceneRoots.rend(); ++r)
        pending.push_back({*r, -1, 0});
    // An explicit stack instead of recursion, so the file's nesting does not use up the call
    // stack. If node 0 has children 1 and 2, and 1 has child 3, the order is 0, 1, 3, 2, and
    // source node 3 gets index 2.
    while (!pending.empty()) {
        Step step = pending.back();
        pending.pop_back();
        if (step.source < 0 || step.source >= nodeCount)
            throw Broken{"node " + std::to_string(step.source) + " does not exist"};
        // Marking nodes as seen is what makes the walk end on a loop. It also keeps the result a
        // tree, with one parent per node, and no larger than the file's node count.
        if (seen[static_cast<std::size_t>(step.source)])
            throw Broken{"node " + std::to_string(step.source) +
                         " is reached twice (a loop or a shared node)"};
        if (step.depth > MaxDepth) throw Broken{"node tree deeper than " + std::to_string(MaxDepth)};
        seen[static_cast<std::size_t>(step.source)] = true;

        const tinygltf::Node& source = model.nodes[static_cast<std::size_t>(step.source)];
        const std::string what = "node " + std::to_string(step.source);
        ModelNode node;
        node.name = source.name.empty() ? "Node " + std::to_string(step.source) : source.name;
        Place(source, node, what);
        if (source.mesh >= 0) {
            if (static_cast<std::size_t>(source.mesh) >= model.meshes.size())
                throw Broken{what + ": mesh " + std::to_string(source.mesh) + " does not exist"};
            auto slot = meshSlots.find(source.mesh);
            if (slot == meshSlots.end()) {
                meshes.push_back(ConvertMesh(model, source.mesh, notes));
                slot = meshSlots.emplace(source.mesh, static_cast<int>(meshes.size() - 1)).first;
            }
            // A mesh left without triangles keeps its slot, so the indices of the others stay
            // right, but the node does not refer to it.
            if (meshes[static_cast<std::size_t>(slot->second)]->TriangleCount() > 0) node.mesh = slot->second;
        } else if (source.mesh < -1) {
            throw Broken{what + ": mesh " + std::to_string(source.mesh) + " does not exist"};
        }

        // Taken before the push, and in this list's numbering rather than glTF's; the children
        // pushed below carry it as their parent.
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(std::move(node));
        if (step.parent < 0)
            roots.push_back(index);
        else
            nodes[static_cast<std::size_t>(step.parent)].children.push_back(index);
        for (auto c = source.children.rbegin(); c != source.children.rend(); ++c)
            pending.push_back({*c, index, step.depth + 1});
    }
    return std::make_unique<ModelTemplate>(std::move(name), std::move(nodes), std::move(roots),
                                           std::move(meshes));
}

// tinygltf's first complaint, on one line, with any embedded buffer it quotes cut out.
std::string FirstLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (auto cut = text.find('\n'); cut != std::string::npos) text.erase(cut);
    // The quoted data is taken to run to the next space, or to the end if there is none: "uri
    // data:x,AAAA bad" becomes "uri (embedded data) bad". The replacement does not contain
    // "data:", so the search moves on.
    for (std::size_t at = text.find("data:"); at != std::string::npos; at = text.find("data:", at + 1)) {
        std::size_t end = text.find(' ', at);
        text.replace(at, end == std::string::npos ? std::string::npos : end - at, "(embedded data)");
    }
    // Cut last, so that a long embedded buffer does not use up the 200 characters and hide the
    // words after it.
    if (text.size() > 200) text.resize(200);
    return text;
}

} // namespace

// Returns the model, or null with error filled in; exceptions derived from std::exception and
// Broken do not leave it. On success error is left alone. notes may gain entries even when the
// load fails later, as they are added while meshes are converted.
std::unique_ptr<ModelTemplate> ParseGltf(const std::vector<std::uint8_t>& bytes, bool binary,
                                         const std::filesystem::path& file, const std::filesystem::path& root,
                                         std::string name, std::string& error,
                                         std::vector<std::string>& notes) {
    try {
        tinygltf::TinyGLTF loader;
        std::filesystem::path guardedRoot = root.lexically_normal();
        // The callbacks keep a plain pointer to guardedRoot, which therefore has to live until
        // loading is done.
        loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &guardedRoot});
        loader.SetImageLoader(&SkipImage, nullptr);

        tinygltf::Model model;
        std::string parseError, parseWarning;
        // Buffers kept in files of their own are looked up relative to this folder. Inside accepts
        // absolute paths alone, so file has to be absolute for them to be found.
        const std::string baseDir = file.parent_path().string();
        bool parsed = false;
        if (binary) {
            std::vector<std::uint8_t> clean = CleanGlb(bytes);
            parsed = loader.LoadBinaryFromMemory(&model, &parseError, &parseWarning, clean.data(),
                                                 static_cast<unsigned int>(clean.size()), baseDir);
        } else {
            std::string json = ParseJson({reinterpret_cast<const char*>(bytes.data()), bytes.size()}).dump();
            parsed = loader.LoadASCIIFromString(&model, &parseError, &parseWarning, json.c_str(),
                                                static_cast<unsigned int>(json.size()), baseDir);
        }
        if (!parsed) {
            // When parsing fails without an error text, the warning may still explain it; if that
            // is empty too, the fixed sentence below makes sure the caller gets a reason.
            error = FirstLine(parseError.empty() ? parseWarning : parseError);
            if (error.empty()) error = "not a glTF file tinygltf can read";
            return nullptr;
        }
        return Convert(model, std::move(name), notes);
    } catch (const Broken& broken) {
        error = broken.reason;
    } catch (const std::exception& e) {
        // tinygltf's JSON access can throw on values of the wrong type.
        error = std::string("unreadable glTF: ") + e.what();
    }
    return nullptr;
}

} // namespace zindle
