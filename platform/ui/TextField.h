#pragma once

// A one-line text entry. A tap focuses it (and puts the caret where it
// landed); typing arrives through the device's text input as UTF-8, so
// accented letters and phone keyboards work; Backspace and Delete remove whole
// characters; Enter or Escape ends editing, and so does a press anywhere
// else. Lengths are in characters (code points), not bytes.
//
// The field shows its value in a text node of its own (usually a child) and a
// placeholder node while the value is empty; the caret is drawn by the canvas
// on the text node while the field has focus.

#include "platform/app/Input.h"
#include "platform/ui/RectNode.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zindle {

class TextField : public UiBehaviour {
public:
    enum class ContentType : std::uint8_t {
        Standard,
        IntegerNumber // digits 0-9 only
    };

    int characterLimit = 0; // 0: no limit
    ContentType contentType = ContentType::Standard;
    bool interactable = true;
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onSubmit;  // Enter
    std::function<void(const std::string&)> onEndEdit; // focus lost for any reason, Enter included

    const std::string& Value() const { return value; }
    // Applies the content type and the limit, as typing would.
    void SetValue(std::string_view text);
    std::size_t Length() const; // characters
    std::size_t Caret() const { return caret; }
    void SetCaret(std::size_t index);
    bool Focused() const;

    void SetTextNode(RectNode& node);
    void SetPlaceholder(RectNode& node);
    RectNode* TextNode() const { return textNode.Get(); }
    RectNode* Placeholder() const { return placeholder.Get(); }

    // Normally fed by the canvas while the field has focus.
    void Type(std::string_view utf8);
    bool KeyPressed(Key key); // true when the field used the key

    bool PointerPressed(const UiPointerEvent& event) override;
    void PointerReleased(const UiPointerEvent& event) override;
    void Hidden() override;

private:
    friend class Canvas;
    // The canvas calls these when focus arrives or leaves.
    void FocusGained();
    void FocusLost();
    void Changed();
    void Refresh();
    bool Accepts(char32_t c) const;
    std::size_t ByteOffset(std::size_t characterIndex) const;
    std::size_t CaretAt(glm::vec2 screen) const;

    std::string value;
    std::size_t caret = 0; // characters before it
    NodeRef textNode;
    NodeRef placeholder;
    double caretShownAt = 0; // canvas time the blink restarted
};

} // namespace zindle
