#pragma once

// What the interface suites read of the app shell beyond its public face:
// the heads-up layer's fields, the dialog state and the kit itself, so a test
// can build a button or a field exactly as a screen would.

#include "Runtime/PartyApp/PartyApp.h"

#include <array>
#include <utility>

namespace zindle {

struct PartyAppAccess {
    static RectNode& Safe(const PartyApp& app) { return *app.safe; }
    static RectNode& Hud(const PartyApp& app) { return *app.hud; }
    static TouchStick& Stick(const PartyApp& app) { return *app.stick; }
    // headline, subtitle, timer, scores, prompt, footer
    static std::array<Text*, 6> HudTexts(const PartyApp& app) {
        return {app.headline, app.subtitle, app.timer, app.scores, app.prompt, app.footer};
    }
    static const std::string& ModalKind(const PartyApp& app) { return app.modalKind; }
    static bool MenuOpen(const PartyApp& app) { return app.menuOpen; }
    static const std::shared_ptr<const Sprite>& Rounded(const PartyApp& app) { return app.rounded; }
    static const std::shared_ptr<const Sprite>& Circle(const PartyApp& app) { return app.circle; }
    static glm::vec4 Ink(const PartyApp& app) { return app.ink; }
    static glm::vec4 Pale(const PartyApp& app) { return app.pale; }

    static void CloseModal(PartyApp& app) { app.CloseModal(); }
    static void OpenMenu(PartyApp& app) { app.OpenMenu(); }
    static void OpenHome(PartyApp& app) { app.OpenHome(); }
    static void OpenGames(PartyApp& app) { app.OpenGames(); }
    static void OpenRoom(PartyApp& app) { app.OpenRoom(); }
    static void RefreshHUD(PartyApp& app) { app.RefreshHUD(); }
    static void ApplySafeArea(PartyApp& app) { app.ApplySafeArea(); }

    template <class... Args>
    static void Button(PartyApp& app, Args&&... args) {
        app.Button(std::forward<Args>(args)...);
    }
    template <class... Args>
    static TextField& Field(PartyApp& app, Args&&... args) {
        return app.Field(std::forward<Args>(args)...);
    }
};

} // namespace zindle
