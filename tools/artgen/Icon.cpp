#include "tools/artgen/Icon.h"

#include "tools/artgen/Models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stb_image_write.h>
#include <vector>

namespace zindle::art {

namespace {

// Shapes are signed distances in the unit square, y pointing down: negative
// inside. Coverage over one pixel's width makes the edges smooth.
using Point = glm::vec2;

float Circle(Point p, Point centre, float radius) {
    return glm::length(p - centre) - radius;
}

// Close enough to the true distance for the round shapes drawn here.
float Ellipse(Point p, Point centre, Point radii) {
    Point q = (p - centre) / radii;
    return (glm::length(q) - 1) * std::min(radii.x, radii.y);
}

float RoundedSquare(Point p, float half, float corner) {
    Point q = glm::abs(p - Point(0.5f)) - Point(half - corner);
    return glm::length(glm::max(q, Point(0))) + std::min(std::max(q.x, q.y), 0.0f) - corner;
}

// An arc of a circle, from `from` to `to` degrees (0 along +x, 90 straight down), with round ends.
float Arc(Point p, Point centre, float radius, float from, float to, float half) {
    Point d = p - centre;
    float angle = glm::degrees(std::atan2(d.y, d.x));
    if (angle >= from && angle <= to) return std::abs(glm::length(d) - radius) - half;
    auto end = [&](float degrees) {
        float a = glm::radians(degrees);
        return centre + radius * Point(std::cos(a), std::sin(a));
    };
    return std::min(glm::length(p - end(from)), glm::length(p - end(to))) - half;
}

float Union(float a, float b) {
    return std::min(a, b);
}
float Intersect(float a, float b) {
    return std::max(a, b);
}

const Color Ink = Hex("1B1D2B");
const Color Outline = Hex("34465B");
const Color White = Hex("FFFFFF");
const Color SkyTop = Hex("4FC0F2");
const Color SkyLow = Hex("C4F1FF");
const Color Glow = Hex("FFF3B0");
const Color Sun = Hex("FFD94A");
const Color Sea = Hex("2E9BE6");
const Color Sand = Hex("F7DFA6");
const Color Grass = Hex("7ACC63");
const Color Skin = Hex("F2C29B");
const Color Hair = Hex("B5532E");
const Color Bow = Hex("FFD05D");
const Color Cheek = Hex("FF8FA3");

struct Canvas {
    float pixel;         // one pixel in unit lengths
    glm::vec4 colour{0}; // premultiplied

    void Paint(float distance, Color paint, float opacity = 1) {
        float cover = std::clamp(0.5f - distance / pixel, 0.0f, 1.0f) * opacity * paint.a;
        colour = glm::vec4(glm::vec3(paint) * cover, cover) + colour * (1 - cover);
    }
    // With a dark rim of `rim` around the shape, as the game's cartoon outlines.
    void Outlined(float distance, Color paint, float rim) {
        Paint(distance - rim, Outline);
        Paint(distance, paint);
    }
};

glm::vec4 Shade(Point p, float pixel) {
    Canvas c{pixel};
    const float tile = RoundedSquare(p, 0.48f, 0.2f);
    c.Paint(tile, Mix(SkyTop, SkyLow, (p.y - 0.05f) / 0.7f));
    c.Paint(Intersect(tile, Circle(p, {0.21f, 0.19f}, 0.12f)), Glow, 0.6f);
    c.Paint(Circle(p, {0.21f, 0.19f}, 0.08f), Sun);
    c.Paint(Union(Union(Circle(p, {0.22f, 0.26f}, 0.04f), Circle(p, {0.28f, 0.235f}, 0.052f)),
                  Union(Circle(p, {0.335f, 0.26f}, 0.036f), Ellipse(p, {0.28f, 0.272f}, {0.09f, 0.026f}))),
            White, 0.95f);
    c.Paint(Intersect(tile, 0.72f - p.y), Sea);
    c.Paint(Ellipse(p, {0.5f, 0.80f}, {0.45f, 0.11f}), Sand);
    c.Paint(Ellipse(p, {0.5f, 0.775f}, {0.39f, 0.08f}), Grass);

    // The kid: shoulders in the second seat's shirt, the ponytail behind the head.
    c.Outlined(Intersect(tile, Ellipse(p, {0.5f, 1.0f}, {0.27f, 0.2f})), Palette[1], 0.02f);
    c.Outlined(Ellipse(p, {0.79f, 0.44f}, {0.075f, 0.11f}), Hair, 0.02f);
    const float head = Circle(p, {0.5f, 0.47f}, 0.255f);
    c.Outlined(head, Skin, 0.02f);
    // Scalloped bangs: the hair ends in three curls across the forehead.
    const float bangs = Union(Union(Circle(p, {0.37f, 0.31f}, 0.085f), Circle(p, {0.5f, 0.295f}, 0.095f)),
                              Circle(p, {0.63f, 0.31f}, 0.085f));
    // Hair down both sides of the face, to the cheeks.
    const float sides = Intersect(0.195f - std::abs(p.x - 0.5f), p.y - 0.56f);
    c.Paint(Intersect(head, Union(Union(bangs, p.y - 0.32f), sides)), Hair);
    const Point knot{0.73f, 0.27f};
    c.Outlined(Union(Union(Ellipse(p, knot + Point(-0.045f, -0.02f), {0.05f, 0.035f}),
                           Ellipse(p, knot + Point(0.045f, 0.02f), {0.05f, 0.035f})),
                     Circle(p, knot, 0.025f)),
               Bow, 0.014f);

    for (float side : {-1.0f, 1.0f}) {
        const Point eye{0.5f + side * 0.09f, 0.50f};
        c.Paint(Ellipse(p, eye, {0.03f, 0.045f}), Ink);
        c.Paint(Circle(p, eye + Point(0.01f, -0.017f), 0.012f), White);
        c.Paint(Ellipse(p, {0.5f + side * 0.165f, 0.585f}, {0.045f, 0.032f}), Cheek, 0.7f);
    }
    c.Paint(Arc(p, {0.5f, 0.555f}, 0.085f, 25, 155, 0.014f), Ink);
    return c.colour;
}

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

std::string IconPng(int size) {
    if (size <= 0) return {};
    const auto side = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> pixels(side * side * 4);
    const float pixel = 1.0f / static_cast<float>(size);
    // Four samples a pixel on top of the smooth edges: thin lines stay even.
    const std::array<Point, 4> samples{{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}}};
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            glm::vec4 sum(0);
            for (Point s : samples)
                sum += Shade((Point(static_cast<float>(x), static_cast<float>(y)) + s) * pixel, pixel);
            sum /= static_cast<float>(samples.size());
            glm::vec3 straight = sum.a > 0 ? glm::vec3(sum) / sum.a : glm::vec3(0);
            std::uint8_t* out = &pixels[(y * side + x) * 4];
            for (int i = 0; i < 3; ++i)
                out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(straight[i], 0.0f, 1.0f) * 255));
            out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(sum.a, 0.0f, 1.0f) * 255));
        }
    }
    std::string png;
    if (!stbi_write_png_to_func(Append, &png, size, size, 4, pixels.data(), size * 4)) return {};
    return png;
}

} // namespace zindle::art
