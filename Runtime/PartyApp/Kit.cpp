/*
 * Builds the interface as a tree of nodes on one canvas. Rect makes a bare node, Panel puts a card
 * image on it, and Label, Button and Field add text, taps and typing on top of those. BuildUI
 * assembles the permanent heads-up layer once and keeps raw pointers into the tree for later
 * refreshes, while the dialogs use the same kit each time they open. The font and both sprites
 * must be ready before BuildUI runs, because nodes take them as they are built.
 */
#include "Runtime/PartyApp/PartyApp.h"
#include "Runtime/PartyApp/TouchEvents.h"
#include "platform/app/Device.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace zindle {

namespace {

constexpr int SpriteSize = 64;
// Wide enough to hold the rounded corner, whose curve lies in the outer 15 pixels, so stretching a
// card leaves its corners in shape.
constexpr float SliceBorder = 16;
const glm::vec4 White{1, 1, 1, 1};
const glm::vec4 ButtonShadow{0.13f, 0.24f, 0.28f, 0.22f};
const glm::vec4 PlaceholderGrey{0.4f, 0.45f, 0.5f, 1};
constexpr std::size_t FieldLimit = 45;

} // namespace

// Equal min and max pin the node to one point of the parent, with size as its extent; {0, 0} to
// {1, 1} with a zero size fills the parent.
RectNode& PartyApp::Rect(std::string name, RectNode& parent, glm::vec2 min, glm::vec2 max, glm::vec2 size,
                         glm::vec2 pos) {
    RectNode& node = parent.AddChild(std::move(name));
    node.min = min;
    node.max = max;
    node.size = size;
    node.pos = pos;
    return node;
}

RectNode& PartyApp::Panel(RectNode& parent, glm::vec2 pos, glm::vec2 size, glm::vec2 anchor,
                          glm::vec4 color) {
    RectNode& panel = Rect("Panel", parent, anchor, anchor, size, pos);
    // With the pivot on the anchor, pos is the gap between matching corners: anchor {1, 1} and pos
    // {-18, -18} put the card's top-right corner 18 units inside the parent's.
    panel.pivot = anchor;
    Image& image = panel.AddImage(rounded, color);
    image.type = Image::Type::Sliced;
    image.raycastTarget = true;
    return panel;
}

Text& PartyApp::Label(RectNode& parent, std::string value, glm::vec2 pos, glm::vec2 size, int fontSize,
                      glm::vec4 color, TextAnchor alignment, std::optional<glm::vec2> anchor) {
    const glm::vec2 a = anchor.value_or(glm::vec2(0, 1));
    // The node's name copies value, so this has to come before value is moved into the text below.
    RectNode& node = Rect("Label: " + value, parent, a, a, size, pos);
    node.pivot = a;
    Text& text = node.AddText();
    text.font = font;
    text.text = std::move(value);
    text.fontSize = fontSize;
    text.color = color;
    text.alignment = alignment;
    text.raycastTarget = false;
    text.wrap = true;
    text.cutOff = true;
    return text;
}

void PartyApp::Button(RectNode& parent, std::string title, glm::vec2 pos, glm::vec2 size, glm::vec2 anchor,
                      glm::vec4 color, std::function<void()> action, bool tapSound) {
    RectNode& panel = Panel(parent, pos, size, anchor, color);
    panel.SetName(title);
    // Panel has just added this image, so the pointer is not null.
    Image& image = *panel.GetImage();
    image.shadow.enabled = true;
    image.shadow.color = ButtonShadow;
    image.shadow.offset = {0, -4};
    // The press feedback tints the node's own graphic, the card.
    zindle::Button& button = panel.Add<zindle::Button>();
    if (tapSound)
        button.onClick = [this, action = std::move(action)] {
            // The sound goes first, as the action may close the dialog that this button belongs
            // to.
            Cue(sounds::Tap);
            action();
        };
    else
        button.onClick = std::move(action);
    Text& label = Label(panel, std::move(title), {0, 0}, {size.x - 12, size.y - 6}, 21, ink,
                        TextAnchor::MiddleCenter, glm::vec2(0.5f, 0.5f));
    label.Node().pivot = {0.5f, 0.5f};
}

TextField& PartyApp::Field(RectNode& parent, std::string placeholder, glm::vec2 pos, glm::vec2 size) {
    RectNode& panel = Panel(parent, pos, size, {0, 1}, White);
    TextField& field = panel.Add<TextField>();
    // The text starts 14 in from the left and 12 down; a 380 by 58 field leaves 352 by 38. Entry
    // and hint share this rectangle, so typing begins where the placeholder stood.
    const glm::vec2 inner{size.x - 28, size.y - 20};
    Text& entry = Label(panel, "", {14, -12}, inner, 20, ink, TextAnchor::UpperLeft);
    Text& hint =
        Label(panel, std::move(placeholder), {14, -12}, inner, 18, PlaceholderGrey, TextAnchor::UpperLeft);
    field.SetTextNode(entry.Node());
    field.SetPlaceholder(hint.Node());
    // A default that the caller may lower afterwards, as the room dialog does for its code.
    field.characterLimit = static_cast<int>(FieldLimit);
    return field;
}

// Draws both shapes with one formula: a square of half-width h, grown by radius r. The disc has r
// 31 and h 0, the card r 14 and h 17, so both reach 31 pixels from the centre.
std::shared_ptr<const Sprite> PartyApp::MakeSprite(bool circle) {
    auto texture = std::make_shared<UiTexture>(circle ? "Circle UI" : "Rounded UI", SpriteSize, SpriteSize);
    const float r = circle ? 31.0f : 14.0f;
    const float h = 31.0f - r;
    for (int y = 0; y < SpriteSize; ++y) {
        for (int x = 0; x < SpriteSize; ++x) {
            // The centre of 64 pixels lies between 31 and 32, hence 31.5. Taking absolute values
            // folds the four quadrants into one and keeps the shape symmetric.
            const glm::vec2 p{std::abs(static_cast<float>(x) - 31.5f),
                              std::abs(static_cast<float>(y) - 31.5f)};
            const glm::vec2 d = p - glm::vec2(h, h);
            // Signed distance to a square of half-width h, negative inside.
            const float distance =
                glm::length(glm::max(d, glm::vec2(0))) + std::min(std::max(d.x, d.y), 0.0f);
            // Fades the edge over one pixel. On the card, pixel (5, 4) has d = (9.5, 10.5) and
            // distance 14.16, which gives an alpha of 0.34.
            const float alpha = std::clamp(r - distance + 0.5f, 0.0f, 1.0f);
            texture->SetPixel(x, y, {1, 1, 1, alpha});
        }
    }
    SpriteFrame frame;
    frame.min = {0, 0};
    frame.size = {SpriteSize, SpriteSize};
    frame.border = glm::vec4(SliceBorder);
    frame.pixelsPerUnit = 100;
    return std::make_shared<const Sprite>(std::move(texture), frame);
}

void PartyApp::ApplySafeArea() {
    if (!safe) return;
    const glm::vec2 screen(device.ScreenSize());
    // No screen yet (or a degenerate one): keep the whole canvas.
    if (!(screen.x > 0) || !(screen.y > 0)) return;
    const PixelRect area = device.SafeArea();
    const glm::vec2 areaSize = area.Size();
    // An empty safe area would collapse the whole interface, so the full canvas is used instead.
    if (!(areaSize.x > 0) || !(areaSize.y > 0)) {
        safe->min = {0, 0};
        safe->max = {1, 1};
        return;
    }
    // Pixels become fractions of the screen, which fit anchors whatever the canvas scale: an inset
    // of 100 on a width of 2400 gives 0.042.
    safe->min = area.min / screen;
    safe->max = area.max / screen;
}

void PartyApp::BuildUI() {
    // A second build would replace the canvas and leave the stored pointers dangling.
    if (ui) return;
    ui = std::make_unique<Canvas>("Android UI");
    ui->SetScreen(device.ScreenSize());
    RectNode& root = ui->Root();
    safe = &Rect("Safe area", root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The dialogs are also children of the safe area, beside this layer, so hiding it leaves them
    // visible.
    hud = &Rect("HUD", *safe, {0, 0}, {1, 1}, {0, 0}, {0, 0});

    Scene& scene = GetNode().GetScene();
    // Reuses a TouchEvents already in the scene. It is handed a plain pointer to the canvas, which
    // Destroyed takes back before the canvas goes.
    touchEvents = scene.FindComponent<TouchEvents>();
    if (!touchEvents)
        touchEvents = &scene.CreateNode(TouchEvents::NodeName, &GetNode()).AddComponent<TouchEvents>(device);
    touchEvents->SetCanvas(ui.get());

    RectNode& titleCard = Panel(*hud, {24, -22}, {332, 78}, {0, 1}, pale);
    headline =
        &Label(titleCard, gameNames[0], {18, -9}, {300, 35}, 27, ink, TextAnchor::UpperLeft, glm::vec2(0, 1));
    subtitle = &Label(titleCard, "", {18, -47}, {300, 24}, 16, ink, TextAnchor::UpperLeft, glm::vec2(0, 1));

    RectNode& timerCard = Panel(*hud, {0, -22}, {126, 54}, {0.5f, 1}, pale);
    timer = &Label(timerCard, "", {0, -4}, {126, 45}, 26, ink, TextAnchor::MiddleCenter, glm::vec2(0, 1));

    Button(*hud, "MENU", {-18, -18}, {124, 58}, {1, 1}, WorldView::Palette[3], [this] { OpenMenu(); });

    // Sits left of the menu button, which ends 142 units from the right edge; starting at 157
    // leaves a gap of 15.
    RectNode& scoreCard = Panel(*hud, {-157, -22}, {151, 54}, {1, 1}, pale);
    scores =
        &Label(scoreCard, "", {0, 0}, {145, 50}, 21, ink, TextAnchor::MiddleCenter, glm::vec2(0.5f, 0.5f));

    RectNode& promptBar = Panel(*hud, {0, 38}, {610, 50}, {0.5f, 0}, {1, 0.98f, 0.92f, 0.95f});
    prompt =
        &Label(promptBar, "", {0, 0}, {580, 46}, 20, ink, TextAnchor::MiddleCenter, glm::vec2(0.5f, 0.5f));
    // Prompts differ much in length, so the size may move between 16 and 22.
    prompt->bestFit = true;
    prompt->minSize = 16;
    prompt->maxSize = 22;

    RectNode& pad = Panel(*hud, {112, 108}, {150, 150}, {0, 0}, {1, 1, 1, 0.55f});
    // Moves the pivot from the corner that Panel chose to the middle, so {112, 108} is the disc's
    // centre and it spans 37 to 187 across.
    pad.pivot = {0.5f, 0.5f};
    pad.GetImage()->sprite = circle;
    pad.GetImage()->type = Image::Type::Simple;
    stick = &pad.Add<TouchStick>();
    RectNode& knob = Panel(pad, {0, 0}, {67, 67}, {0.5f, 0.5f}, WorldView::Palette[0]);
    knob.GetImage()->sprite = circle;
    knob.GetImage()->type = Image::Type::Simple;
    // Panels catch presses by default; the knob must let them through to the pad, which carries
    // the stick.
    knob.GetImage()->raycastTarget = false;
    stick->knob = knob.Ref();

    // The jump is heard as it takes off; a tap on top would only blur it.
    const auto jump = [this] { frame->RequestJump(); };
    Button(*hud, "SPRING", {-34, 42}, {162, 102}, {1, 0}, WorldView::Palette[2], jump, false);
    // Stands above the jump button, whose top is at 42 + 102 = 144, with 14 units between them.
    Button(*hud, "SPELEN", {-34, 158}, {162, 62}, {1, 0}, WorldView::Palette[0], [this] { Play(); });

    // Fills 9 to 33 units from the bottom, just under the prompt bar that starts at 38.
    footer = &Label(*hud, "", {0, 9}, {750, 24}, 13, ink, TextAnchor::MiddleCenter, glm::vec2(0.5f, 0));
}

} // namespace zindle
