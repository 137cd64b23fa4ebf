/*
 * Draws a scene through OpenGL in a fixed order: shadow maps, opaque batches, sky, 3D text, then
 * the optional 2D overlay. Draw updates the draw list first, and what that update reports as
 * changed decides whether culling, the instance buffers and the shadow maps are redone or kept
 * from earlier frames. The passes share the state in Impl: Draw fills in the camera, light and
 * environment values, the shadow pass adds its matrix and biases, and a program receives them when
 * it is first used in a frame. The shadow pass therefore has to run before the passes that sample
 * its map. GL calls go straight to the current context, so it must be current for creation,
 * drawing, read-back and destruction.
 */
#include "platform/render/Renderer.h"

#include "platform/render/DrawList.h"
#include "platform/render/GpuObjects.h"
#include "platform/render/ShadowFit.h"
#include "platform/render/TextPass.h"
#include "platform/render/UiPass.h"
#include "platform/scene/Material.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

namespace zindle {

namespace {

// Materials that do not cast shadows say so with this float set to 0 (the
// sea: a floor under everything would only stretch the shadow map).
constexpr const char* CastShadowsParameter = "_CastShadows";

// A material without the parameter casts; only an explicit 0 opts out.
bool CastsShadows(const Material& material) {
    return !material.HasFloat(CastShadowsParameter) || material.GetFloat(CastShadowsParameter) != 0;
}

glm::vec3 Rgb(glm::vec4 c) {
    return glm::vec3(c);
}

} // namespace

// Holds the renderer's state between frames, and the values one frame's passes hand to each other.
// The GL objects in it need a working context when they are destroyed, which is why ~Renderer
// controls the order.
struct Renderer::Impl {
    TextReader readText;
    RendererOptions options;
    // Handed to the GPU copies made for meshes and to the text and UI passes. ~Renderer sets it to
    // false, so holders that outlive the renderer can tell.
    std::shared_ptr<GlLife> life = std::make_shared<GlLife>();
    std::string description;
    RenderStats stats;
    // Borrowed: nothing here deletes it, so it must stay valid for as long as it is set. Null
    // means no 2D layer.
    OverlayPass* overlay = nullptr;
    std::uint64_t frame = 0;
    // Negative until the first Draw, which then counts as having taken no time.
    double lastTime = -1;
    float frameDelta = 0;
    glm::ivec2 lastSize{0};

    DrawList list;
    // Instances that survived camera culling, indexed by a batch's visibleFirst. The caster buffer
    // holds the uncut instance list, indexed by first, because an object off screen can still
    // throw a shadow into view.
    std::unique_ptr<StreamBuffer> visibleBuffer;
    std::unique_ptr<StreamBuffer> casterBuffer;
    std::vector<std::uint8_t> vertexScratch;
    std::vector<std::uint32_t> indexScratch;
    // Bound for the sky, which reads no vertex attributes: a core profile context refuses to draw
    // with no vertex array bound.
    GLuint emptyVao = 0;

    struct NamedProgram {
        std::string name;
        std::unique_ptr<ShaderProgram> program; // null: it failed, and was reported once
    };
    std::vector<NamedProgram> programs;
    std::unique_ptr<ShaderProgram> shadowProgram;
    std::unique_ptr<TextPass> textPass;

    // Depth of the casters that stand still, kept across frames while neither they nor the shadow
    // box change. The other map starts as a copy of this one and gets the moving casters drawn
    // over it.
    DepthMap stillMap;
    DepthMap movingMap;
    ShadowBox shadowBox;
    bool stillValid = false;
    bool movingValid = false;
    bool casterStale = true; // the caster buffer lags behind the draw list
    // The map the opaque pass binds this frame; null when the shadow pass gave up early.
    const DepthMap* sampledMap = nullptr;
    bool sampledMapKept = false; // the last frame ended with a valid map
    std::uint64_t glErrors = 0;  // seen by CheckErrors; the first 20 are printed

    // Frame-wide values, shared by every program.
    glm::mat4 viewProjection{1};
    glm::mat4 inverseViewProjection{1};
    // The view-projection the visible list was last culled with. It starts as all zeros, so the
    // first camera frame differs from it and culls.
    glm::mat4 lastCulled{0};
    glm::vec3 cameraPosition{0};
    glm::vec3 lightDirection{0, 1, 0};
    glm::vec3 lightColor{0};
    glm::mat4 shadowMatrix{1};
    glm::vec4 shadowParams{0};
    glm::vec2 shadowFade{1e9f, 0};
    float normalBias = 0;
    // Points into the scene passed to Draw and is set again at each call, before a pass can read
    // it.
    const Environment* environment = nullptr;

    // One material's animation time. The frame number keeps the clock from advancing twice when
    // several batches use the same material.
    struct MaterialClock {
        const Material* material;
        std::uint64_t frame;
        float phase;
    };
    std::vector<MaterialClock> clocks;

    ShaderProgram* ProgramFor(const std::string& shader);
    void Use(ShaderProgram& program);
    void SetFrameUniforms(ShaderProgram& program);
    void SetMaterial(ShaderProgram& program, const Material& material);
    float Phase(const Material& material);
    void CheckErrors(const char* pass);

    // --profile: seconds spent in each pass, summed over the frames of a second.
    enum Pass { ShadowTime, OpaqueTime, SkyTime, TextTime, OverlayTime, PassCount };
    // Indexed by Pass, in seconds; ReportProfile prints and clears it.
    std::array<double, PassCount> passTime{};
    double passStart = 0;
    double profileStart = -1;
    int profileFrames = 0;
    void BeginPass();
    void EndPass(Pass pass);
    void ReportProfile();

    void ShadowPass(const Scene& scene, const Camera& camera, const Node& cameraNode, float aspect,
                    const DrawListChanges& changes);
    void DrawCasters(const DepthMap& map, bool moving, bool clear);
    void OpaquePass();
    void SkyPass(const Scene& scene, const Camera& camera);
};

// Looks a program up by shader name and builds it on first request. A failed build is stored as
// null too, so it is neither retried nor reported again on later frames. The returned pointer
// stays good when the vector grows, because each program lives in its own allocation.
ShaderProgram* Renderer::Impl::ProgramFor(const std::string& shader) {
    for (NamedProgram& p : programs)
        if (p.name == shader) return p.program.get();
    std::string error;
    auto program = ShaderProgram::Build(shader, readText, options.gles, error);
    if (!program) std::fprintf(stderr, "zindle: %s\n", error.c_str());
    programs.push_back({shader, std::move(program)});
    return programs.back().program.get();
}

// Makes the program current and, on its first use in a frame, sends the frame-wide values.
// Forgetting the last material at that point makes SetMaterial send its parameters afresh at least
// once a frame. glUniform calls act on the current program, so this has to come before
// SetMaterial.
void Renderer::Impl::Use(ShaderProgram& program) {
    glUseProgram(program.Id());
    if (program.frameStamp != frame) {
        program.frameStamp = frame;
        program.lastMaterial = nullptr;
        SetFrameUniforms(program);
    }
}

void Renderer::Impl::SetFrameUniforms(ShaderProgram& program) {
    const FrameUniforms& u = program.Uniforms();
    const Environment& env = *environment;
    glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(u.inverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverseViewProjection));
    glUniform3fv(u.cameraPosition, 1, glm::value_ptr(cameraPosition));
    glUniform3fv(u.lightDirection, 1, glm::value_ptr(lightDirection));
    glUniform3fv(u.lightColor, 1, glm::value_ptr(lightColor));
    glm::vec3 sky = Rgb(env.ambientSky), equator = Rgb(env.ambientEquator), ground = Rgb(env.ambientGround);
    glUniform3fv(u.ambientSky, 1, glm::value_ptr(sky));
    glUniform3fv(u.ambientEquator, 1, glm::value_ptr(equator));
    glUniform3fv(u.ambientGround, 1, glm::value_ptr(ground));
    glUniform4fv(u.fogColor, 1, glm::value_ptr(env.fogColor));
    // The floor keeps the division finite when fog starts and ends at the same distance. With fog
    // from 50 to 150 the span is 100 and the shader gets 0.01; with equal ends it gets about 1000,
    // nearly a hard edge.
    float span = std::max(env.fogEnd - env.fogStart, 1e-3f);
    glUniform3f(u.fogParams, env.fogStart, 1 / span, env.fog ? 1.0f : 0.0f);
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
    glUniform4fv(u.shadowParams, 1, glm::value_ptr(shadowParams));
    glUniform2fv(u.shadowFade, 1, glm::value_ptr(shadowFade));
    glUniform1f(u.normalBias, normalBias);
    // Wrapped each hour, in double, before narrowing: a float holding a large time would step too
    // coarsely for smooth motion. A time of 7300 seconds is sent as 100.
    glUniform1f(u.time, static_cast<float>(std::fmod(lastTime, 3600.0)));
}

void Renderer::Impl::SetMaterial(ShaderProgram& program, const Material& material) {
    // The revision is compared as well as the address, so a material edited between two draws is
    // sent again.
    if (program.lastMaterial == &material && program.lastMaterialRevision == material.Revision()) return;
    program.lastMaterial = &material;
    program.lastMaterialRevision = material.Revision();
    // Every parameter the program takes is sent, set or not, so no value
    // lingers from the material drawn before.
    for (const MaterialUniform& m : program.MaterialUniforms()) {
        if (m.type == GL_FLOAT) {
            glUniform1f(m.location, material.GetFloat(m.name));
        } else {
            // Types other than a single float are read as colours; a three-component uniform drops
            // the alpha.
            glm::vec4 c = material.GetColor(m.name);
            if (m.type == GL_FLOAT_VEC3)
                glUniform3f(m.location, c.r, c.g, c.b);
            else
                glUniform4f(m.location, c.r, c.g, c.b, c.a);
        }
    }
}

// Seconds of motion a material has seen: "_Motion" 1 runs its clock at real
// speed, 0 stops it where it stands (no jump back to the start).
float Renderer::Impl::Phase(const Material& material) {
    auto it = std::find_if(clocks.begin(), clocks.end(),
                           [&](const MaterialClock& c) { return c.material == &material; });
    if (it == clocks.end()) {
        // A material first seen now starts at 0 and does not advance until the next frame that
        // asks for its phase.
        clocks.push_back({&material, frame, 0});
        it = clocks.end() - 1;
    } else if (it->frame != frame) {
        it->frame = frame;
        float motion = material.HasFloat("_Motion") ? material.GetFloat("_Motion") : 1.0f;
        // frameDelta is at most 0.25 s and motion at most 4, so one frame moves the clock by no
        // more than a second. At motion 0.5 and a 0.02 s frame it gains 0.01.
        it->phase = std::fmod(it->phase + frameDelta * std::clamp(motion, 0.0f, 4.0f), 3600.0f);
    }
    return it->phase;
}

namespace {
// A steady clock, so a change of the system time cannot distort a measured pass.
double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Waits for the GPU to finish earlier work, so that work is not charged to the pass about to
// start. The wait slows the frame, so it happens only when profiling.
void Renderer::Impl::BeginPass() {
    if (!options.profile) return;
    glFinish();
    passStart = Seconds();
}

// Waits again, so the GPU's share of the pass is counted and not just the time to queue it.
void Renderer::Impl::EndPass(Pass pass) {
    if (!options.profile) return;
    glFinish();
    double now = Seconds();
    passTime[pass] += now - passStart;
    passStart = now; // the next pass may follow on at once
}

void Renderer::Impl::ReportProfile() {
    if (!options.profile) return;
    double now = Seconds();
    if (profileStart < 0) profileStart = now;
    ++profileFrames;
    // Averages cover at least one second of frames. If the opaque pass took 0.3 s in total over 60
    // frames, it prints 5.00.
    if (now - profileStart < 1) return;
    // Must stay in the order of the Pass enum, which indexes it.
    static const char* names[PassCount] = {"shadow", "opaque", "sky", "text", "overlay"};
    std::fprintf(stderr, "zindle: ms per frame:");
    for (int p = 0; p < PassCount; ++p)
        std::fprintf(stderr, " %s %.2f", names[p], 1000 * passTime[p] / profileFrames);
    std::fprintf(stderr, "\n");
    passTime.fill(0);
    profileFrames = 0;
    profileStart = now;
}

// Empties GL's error queue, so an error is blamed on the pass that has just run and not on a later
// one. Errors past the twentieth are still counted but no longer printed.
void Renderer::Impl::CheckErrors(const char* pass) {
    if (!options.checkErrors) return;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        if (++glErrors <= 20) std::fprintf(stderr, "zindle: GL error 0x%04x after the %s pass\n", e, pass);
}

// Draws either the still or the moving casters into a map, as seen from the light. The caller has
// set the depth and offset state, fitted shadowBox and filled the caster buffer. With clear false
// the depth already in the map is kept and added to.
void Renderer::Impl::DrawCasters(const DepthMap& map, bool moving, bool clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, map.framebuffer);
    glViewport(0, 0, map.size, map.size);
    if (clear) glClear(GL_DEPTH_BUFFER_BIT);
    Frustum lightBox = Frustum::FromMatrix(shadowBox.ViewProjection());
    glUseProgram(shadowProgram->Id());
    glm::mat4 lightViewProjection = shadowBox.ViewProjection();
    glUniformMatrix4fv(shadowProgram->Uniforms().viewProjection, 1, GL_FALSE,
                       glm::value_ptr(lightViewProjection));
    for (const DrawBatch& batch : list.Batches()) {
        if (batch.Moving() != moving || !CastsShadows(*batch.material)) continue;
        // Batches are tested whole: one that touches the light's box is drawn with all its
        // instances.
        if (!lightBox.Intersects(batch.bounds.center, batch.bounds.extent)) continue;
        GpuMesh& gpu = Prepare(*batch.mesh, life, vertexScratch, indexScratch);
        if (gpu.indexCount == 0) continue;
        glBindVertexArray(gpu.vao);
        gpu.PointInstances(casterBuffer->Id(), batch.first);
        glDrawElementsInstanced(GL_TRIANGLES, gpu.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(batch.count));
        stats.shadowDrawCalls += 1;
        // A mesh of 300 indices drawn 10 times counts as 100 * 10 = 1000 triangles.
        stats.shadowTriangles += static_cast<std::uint64_t>(gpu.indexCount / 3) * batch.count;
    }
}

// Brings the shadow maps up to date and sets the values shaders need to sample them. Early returns
// leave sampledMap null and shadowParams zero, so strength is 0 for that frame.
void Renderer::Impl::ShadowPass(const Scene& scene, const Camera& camera, const Node& cameraNode,
                                float aspect, const DrawListChanges& changes) {
    sampledMap = nullptr;
    shadowParams = glm::vec4(0);
    if (changes.moved || changes.rebuilt) casterStale = true;
    // Whatever returns early leaves no map worth keeping.
    stillValid = stillValid && sampledMapKept;
    // A frame that returned early did not apply its changes to the maps, so both count as outdated
    // after it even if nothing moves now.
    movingValid = movingValid && sampledMapKept;
    sampledMapKept = false;
    const Node* sun = scene.Sun();
    const DirectionalLight* light = sun ? sun->Light() : nullptr;
    // Written as a negated comparison so that a strength that is not a number also turns shadows
    // off.
    if (!light || !light->shadows.enabled || !(light->shadows.strength > 0) || !shadowProgram) return;

    // Starts inside out, so the first caster sets both corners. If none casts, low stays above
    // high, which the check after the loop detects.
    glm::vec3 low(INFINITY), high(-INFINITY);
    bool anyMoving = false;
    for (const DrawBatch& b : list.Batches()) {
        if (!CastsShadows(*b.material)) continue;
        low = glm::min(low, b.bounds.center - b.bounds.extent);
        high = glm::max(high, b.bounds.center + b.bounds.extent);
        anyMoving = anyMoving || b.Moving();
    }
    if (!(low.x <= high.x)) return; // nothing casts
    WorldBox casters{(low + high) * 0.5f, (high - low) * 0.5f};
    // Shadows cover the view only up to this distance; a shorter reach spreads the same texels
    // over less ground and makes them finer.
    float reach = std::min(camera.farPlane, options.shadowDistance);
    ViewSphere view = FrustumSphere(cameraNode.Position(), cameraNode.Rotation(), camera.fieldOfView, aspect,
                                    camera.nearPlane, reach);
    ShadowBox box = FitShadow(sun->Rotation(), casters, view);
    if (!box.valid) return;

    // The maps are made when a frame first needs them, so a scene without shadows never allocates
    // them.
    if (!stillMap.texture) {
        if (!stillMap.Create(options.shadowMapSize) || !movingMap.Create(options.shadowMapSize)) {
            std::fprintf(stderr, "zindle: the shadow map's framebuffer is not complete; no shadows\n");
            // Without the program later frames return at the top, so the failure is reported once.
            shadowProgram.reset();
            return;
        }
    }
    bool stillDirty = !stillValid || changes.stillSetChanged || box != shadowBox;
    // The moving map contains a copy of the still one, so redrawing the still map forces this one
    // to follow. With no moving casters it is not needed.
    bool movingDirty = anyMoving && (stillDirty || changes.movingMoved || !movingValid);
    shadowBox = box;

    if (stillDirty || movingDirty) {
        // Uploaded only when a map is to be redrawn; until then the flag stays set, and changes
        // from several frames are covered by one fill.
        if (casterStale) {
            casterBuffer->Fill(list.Instances().data(), list.Instances().size() * sizeof(InstanceData));
            casterStale = false;
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE); // thin one-sided pieces (rings, pennants) must still cast
        glDisable(GL_BLEND);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth slightly away from the light, more on steep surfaces, so that
        // lit surfaces do not shadow themselves.
        glPolygonOffset(1.25f, 2.0f);
        if (stillDirty) {
            DrawCasters(stillMap, false, true);
            stillValid = true;
            stats.stillShadowsDrawn = true;
        }
        if (movingDirty) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, stillMap.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, movingMap.framebuffer);
            // Copies the still casters' depth instead of drawing them again. GL accepts depth
            // blits only with nearest filtering, and both maps are created at the same size.
            glBlitFramebuffer(0, 0, stillMap.size, stillMap.size, 0, 0, movingMap.size, movingMap.size,
                              GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            // Not cleared, or the depth just copied would be lost.
            DrawCasters(movingMap, true, false);
            movingValid = true;
            stats.movingShadowsDrawn = true;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        CheckErrors("shadow");
    }
    // The moving map is not kept up while nothing in it moves, so it has to be redrawn when a
    // moving caster returns.
    if (!anyMoving) movingValid = false;
    sampledMap = anyMoving ? &movingMap : &stillMap;
    sampledMapKept = true;

    const ShadowSettings& settings = light->shadows;
    float texel = box.TexelSize(options.shadowMapSize);
    float depthRange = std::max(box.max.z - box.min.z, 1e-3f);
    shadowMatrix = box.TextureMatrix();
    // Biases in the light's own units: a texel across, and depth as a share of the box.
    normalBias = settings.normalBias * texel * 2.5f;
    // Divided by the box's depth because the map stores depth from 0 to 1 across the box, so the
    // same bias in world units is a smaller share of a deeper box.
    float depthBias = settings.depthBias * texel * 4.0f / depthRange;
    shadowParams =
        glm::vec4(std::clamp(settings.strength, 0.0f, 1.0f), 1.0f / static_cast<float>(stillMap.size),
                  depthBias, settings.soft ? 1.0f : 0.0f);
    // The last fifth of the reach: for 100 this gives a start of 80 and a factor of 1/20 = 0.05.
    shadowFade = glm::vec2(reach * 0.8f, 1 / std::max(reach * 0.2f, 1e-3f));
}

// Draws the batches with visible instances, lit and shadowed. It sets all the depth, culling and
// blend state it relies on, because the shadow pass may have changed it, or may have returned
// before touching it.
void Renderer::Impl::OpaquePass() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW); // see ViewMath.h: the world is left-handed
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    // Without a map for this frame the still one is bound anyway, while shadowParams holds a
    // strength of 0. Unit 0 is made active again for later texture work.
    glBindTexture(GL_TEXTURE_2D, sampledMap ? sampledMap->texture : stillMap.texture);
    glActiveTexture(GL_TEXTURE0);

    ShaderProgram* current = nullptr;
    for (const DrawBatch& batch : list.Batches()) {
        if (batch.visibleCount == 0) continue;
        ShaderProgram* program = ProgramFor(batch.material->Shader());
        if (!program) continue;
        if (program != current) {
            Use(*program);
            current = program;
        }
        SetMaterial(*program, *batch.material);
        // A location of -1 means the shader has no such uniform; the material's clock is then not
        // advanced here either.
        if (program->Uniforms().phase >= 0) glUniform1f(program->Uniforms().phase, Phase(*batch.material));
        GpuMesh& gpu = Prepare(*batch.mesh, life, vertexScratch, indexScratch);
        if (gpu.indexCount == 0) continue;
        glBindVertexArray(gpu.vao);
        // Attribute pointers are recorded in the bound vertex array, so this follows the bind. The
        // same mesh may be drawn by several batches, each starting elsewhere in the buffer.
        gpu.PointInstances(visibleBuffer->Id(), batch.visibleFirst);
        glDrawElementsInstanced(GL_TRIANGLES, gpu.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(batch.visibleCount));
        stats.drawCalls += 1;
        stats.triangles += static_cast<std::uint64_t>(gpu.indexCount / 3) * batch.visibleCount;
    }
    // Unbound so that a later index buffer binding cannot end up in the last mesh's vertex array.
    glBindVertexArray(0);
    CheckErrors("opaque");
}

// Draws the sky as one triangle after the opaque pass, so pixels already covered by nearer
// geometry fail the depth test and are not shaded twice. It relies on that pass having left
// blending off.
void Renderer::Impl::SkyPass(const Scene& scene, const Camera& camera) {
    const Material* sky = scene.environment.sky;
    if (!camera.clearToSky || !sky) return;
    ShaderProgram* program = ProgramFor(sky->Shader());
    if (!program) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL); // the far plane, where nothing else was drawn
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    Use(*program);
    SetMaterial(*program, *sky);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Depth writes go back on because glClear skips the depth buffer while they are masked.
    glDepthMask(GL_TRUE);
    stats.drawCalls += 1;
    stats.triangles += 1;
    CheckErrors("sky");
}

Renderer::Renderer(std::unique_ptr<Impl> owned) : impl(std::move(owned)) {}

// Must run while the context is current. The GL objects are deleted first, and life turns false
// only afterwards, since the objects check it before freeing anything.
Renderer::~Renderer() {
    if (!impl) return;
    impl->programs.clear();
    impl->shadowProgram.reset();
    impl->textPass.reset();
    impl->visibleBuffer.reset();
    impl->casterBuffer.reset();
    if (impl->emptyVao) glDeleteVertexArrays(1, &impl->emptyVao);
    // The rest of what the renderer owns (the draw list's merged meshes carry
    // GPU copies too) goes while the context still works; GPU copies still
    // hanging on meshes and atlases free nothing from then on.
    std::shared_ptr<GlLife> life = impl->life;
    // life was copied above because this releases Impl's own reference to it.
    impl.reset();
    life->alive = false;
}

// Returns null with a reason in error if the context is too old or the shadow or text shaders
// cannot be built. Scene shaders are not built here but on first use.
std::unique_ptr<Renderer> Renderer::Create(TextReader readText, const RendererOptions& options,
                                           std::string& error) {
    bool desktop = GlIsDesktop();
    int version = GlVersion();
    // Versions are times ten: desktop 3.2 arrives as 32 and is refused, OpenGL ES 3.0 as 30 and is
    // accepted.
    if (desktop ? version < 33 : version < 30) {
        error = std::string("the context offers ") + (desktop ? "OpenGL " : "OpenGL ES ") +
                std::to_string(version / 10) + "." + std::to_string(version % 10) +
                (desktop ? ", the game needs 3.3" : ", the game needs 3.0");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->readText = std::move(readText);
    impl->options = options;
    // Follows the actual context, whatever the caller put in the options.
    impl->options.gles = !desktop;
    impl->options.shadowMapSize = std::clamp(options.shadowMapSize, 256, 4096);
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        // glGetString returns null on failure, which std::string must not be given.
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    impl->description =
        text(GL_VERSION) + " on " + text(GL_RENDERER) +
        (samples > 1 ? ", " + std::to_string(samples) + "x multisampling" : ", no multisampling");

    impl->shadowProgram = ShaderProgram::Build("shadow", impl->readText, impl->options.gles, error);
    if (!impl->shadowProgram) return nullptr;
    impl->textPass = TextPass::Create(impl->readText, impl->options.gles, impl->life, error);
    if (!impl->textPass) return nullptr;
    error.clear();
    impl->visibleBuffer = std::make_unique<StreamBuffer>();
    impl->casterBuffer = std::make_unique<StreamBuffer>();
    glGenVertexArrays(1, &impl->emptyVao);
    // GL assumes rows padded to 4 bytes by default; with 1, tightly packed rows of any width, such
    // as a one-byte-per-pixel image 5 wide, are read correctly.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    impl->CheckErrors("start-up");
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

void Renderer::Draw(const Scene& scene, glm::ivec2 size, double realTime) {
    Impl& s = *impl;
    s.stats = RenderStats();
    ++s.frame;
    // A stall of two seconds counts as 0.25, so animation does not leap, and a clock that runs
    // backwards counts as 0.
    s.frameDelta = s.lastTime < 0 ? 0.0f : static_cast<float>(std::clamp(realTime - s.lastTime, 0.0, 0.25));
    s.lastTime = realTime;
    s.environment = &scene.environment;
    // A window without area, as when minimised, draws nothing. The times above are already
    // updated, so the next real frame sees a short step, and the font frame still advances once as
    // on the normal path.
    if (size.x <= 0 || size.y <= 0) {
        Font::AdvanceFrame();
        return;
    }
    s.lastSize = size;
    if (s.overlay) s.overlay->PrepareOverlay();

    DrawListChanges changes = s.list.Update(scene);
    s.stats.batches = static_cast<std::uint32_t>(s.list.Batches().size());

    const Node* cameraNode = scene.MainCamera();
    const Camera* camera = cameraNode ? cameraNode->GetCamera() : nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.x, size.y);
    glDepthMask(GL_TRUE);
    if (!camera) {
        glClearColor(0.1f, 0.1f, 0.12f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
        glm::mat4 view = ViewMatrix(cameraNode->Position(), cameraNode->Rotation());
        s.viewProjection = ProjectionMatrix(*camera, aspect) * view;
        s.inverseViewProjection = glm::inverse(s.viewProjection);
        s.cameraPosition = cameraNode->Position();
        // With a still camera and unchanged instances, the visible list and its buffer from the
        // earlier frame are reused.
        if (changes.rebuilt || changes.moved || s.viewProjection != s.lastCulled) {
            s.list.Cull(Frustum::FromMatrix(s.viewProjection));
            s.lastCulled = s.viewProjection;
            s.visibleBuffer->Fill(s.list.Visible().data(), s.list.Visible().size() * sizeof(InstanceData));
        }
        s.stats.visibleInstances = static_cast<std::uint32_t>(s.list.Visible().size());

        const Node* sun = scene.Sun();
        if (const DirectionalLight* light = sun ? sun->Light() : nullptr) {
            // Points towards the light, against the way it shines: an unrotated sun shines along
            // +z and gives (0, 0, -1).
            s.lightDirection = -glm::normalize(sun->Rotation() * glm::vec3(0, 0, 1));
            s.lightColor = Rgb(light->color) * std::max(light->intensity, 0.0f);
        } else {
            s.lightDirection = glm::vec3(0, 1, 0);
            s.lightColor = glm::vec3(0);
        }
        s.BeginPass();
        s.ShadowPass(scene, *camera, *cameraNode, aspect, changes);
        s.EndPass(Impl::ShadowTime);

        // The shadow pass may have left the viewport at the size of its map.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, size.x, size.y);
        if (!s.options.gles) GlMultisample(camera->msaa);
        glm::vec4 background = camera->background;
        glClearColor(background.r, background.g, background.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.BeginPass();
        s.OpaquePass();
        s.EndPass(Impl::OpaqueTime);
        s.SkyPass(scene, *camera);
        // Sky and text have no BeginPass of their own: EndPass restarts the clock, so each is
        // timed from the end of the pass before.
        s.EndPass(Impl::SkyTime);
        s.textPass->Draw(s.list.Texts(), s.viewProjection, s.cameraPosition, scene.environment, s.stats);
        s.CheckErrors("text");
        s.EndPass(Impl::TextTime);
    }

    if (s.overlay) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        s.BeginPass();
        s.overlay->DrawOverlay(size, s.stats);
        glDepthMask(GL_TRUE);
        s.CheckErrors("overlay");
        s.EndPass(Impl::OverlayTime);
    }
    s.ReportProfile();
    Font::AdvanceFrame();
}

void Renderer::Finish() {
    glFinish();
}

const RenderStats& Renderer::Stats() const {
    return impl->stats;
}

// Copies the last drawn frame out of the back buffer. Call it after Draw and before the buffers
// are swapped, since the back buffer's contents are undefined after a swap. On failure the image
// is left as it was.
bool Renderer::ReadPixels(FrameImage& image) const {
    glm::ivec2 size = impl->lastSize;
    if (size.x <= 0 || size.y <= 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    if (glGetError() != GL_NO_ERROR) return false;
    image.width = size.x;
    image.height = size.y;
    image.rgba.resize(rows.size());
    std::size_t stride = static_cast<std::size_t>(size.x) * 4;
    // GL's first row is the bottom one.
    for (int y = 0; y < size.y; ++y)
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * stride,
                    rows.data() + static_cast<std::size_t>(size.y - 1 - y) * stride, stride);
    // Blending can leave partial alpha in the window's buffer; forcing it opaque keeps the saved
    // picture from showing through.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return true;
}

bool Renderer::Capture(const std::string& path, std::string& error) const {
    FrameImage image;
    if (!ReadPixels(image)) {
        error = "cannot read the frame back";
        return false;
    }
    return WritePng(path, image, error);
}

// The renderer keeps only the pointer: pass null before the overlay is destroyed if drawing goes
// on.
void Renderer::SetOverlay(OverlayPass* overlay) {
    impl->overlay = overlay;
}

std::unique_ptr<UiPass> Renderer::CreateUiPass(std::string& error) const {
    return UiPass::Create(impl->readText, impl->options.gles, impl->life, error);
}

// Stays 0 unless the checkErrors option is on, because nothing else counts errors.
std::uint64_t Renderer::GlErrors() const {
    return impl->glErrors;
}

const std::string& Renderer::Description() const {
    return impl->description;
}

} // namespace zindle
