// Where the interface puts things, worked out from its layout numbers, so
// screen tests can aim real pointer presses at buttons and fields.
#pragma once

namespace zindle::screen {

// A rectangle in canvas units, y up, from its lower-left corner.
struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};
struct Vec {
    float x = 0, y = 0;
};

// A node point-anchored (and pivoted) at `anchor` of its parent, as the
// interface kit places every card, button and label.
inline Box Place(const Box& parent, Vec anchor, Vec pos, Vec size) {
    return {parent.x + anchor.x * parent.w + pos.x - anchor.x * size.x,
            parent.y + anchor.y * parent.h + pos.y - anchor.y * size.y, size.x, size.y};
}
// On a dialog card or the home card: from its top-left corner.
inline Box On(const Box& card, Vec pos, Vec size) {
    return Place(card, {0, 1}, pos, size);
}

// The dialog cards' heights.
constexpr float MenuHeight = 530, GamesHeight = 560, RoomHeight = 570, ResultsHeight = 530;

} // namespace zindle::screen
