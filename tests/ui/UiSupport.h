#pragma once

// Shared pieces of the interface suites: the game's font, a white sprite with
// a nine-slice border like the game's cards, and pointer shorthands in canvas
// units (the suites mostly run at 1280 × 720, where a unit is a pixel).

#include "platform/resources/ResourceStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiTexture.h"

#include <gtest/gtest.h>
#include <memory>

namespace zindle::uitest {

inline const Font& GameFont() {
    static ResourceStore store;
    static const Font* font = store.LoadFont("Fonts/Fredoka-Medium");
    if (!font) ADD_FAILURE() << "resources/Fonts/Fredoka-Medium.ttf is installed by scripts/setup.sh";
    return *font;
}

inline std::shared_ptr<const Sprite> CardSprite() {
    auto texture = std::make_shared<UiTexture>("Card", 64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            texture->SetPixel(x, y, glm::vec4(1));
    }
    return std::make_shared<Sprite>(texture, SpriteFrame{{0, 0}, {64, 64}, glm::vec4(16), 100});
}

// A point-anchored child: its corner at the anchor `a` sits at the parent's point a plus pos.
inline RectNode& Place(RectNode& parent, std::string name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    RectNode& node = parent.AddChild(std::move(name));
    node.min = node.max = node.pivot = anchor;
    node.pos = pos;
    node.size = size;
    return node;
}

inline bool Press(Canvas& canvas, glm::vec2 at, int id = 0) {
    return canvas.Pointer(UiPointerPhase::Pressed, id, at * canvas.Scale());
}
inline bool Drag(Canvas& canvas, glm::vec2 at, int id = 0) {
    return canvas.Pointer(UiPointerPhase::Dragged, id, at * canvas.Scale());
}
inline bool Release(Canvas& canvas, glm::vec2 at, int id = 0) {
    return canvas.Pointer(UiPointerPhase::Released, id, at * canvas.Scale());
}
inline bool Tap(Canvas& canvas, glm::vec2 at, int id = 0) {
    Press(canvas, at, id);
    return Release(canvas, at, id);
}

} // namespace zindle::uitest
