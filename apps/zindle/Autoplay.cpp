#include "Runtime/PartySimulation/PartyNames.h"
#include "Runtime/PartySimulation/PartySimulation.h"
#include "apps/zindle/Modes.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

namespace {

constexpr PartyGame MiniGames[] = {PartyGame::Obstacle, PartyGame::Color, PartyGame::Treasure};

// The results screen's ranking: highest score first, ties in seat order.
std::string Ranking(const PartyState& state) {
    std::vector<PlayerState> ranking = state.players;
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const PlayerState& a, const PlayerState& b) { return a.score > b.score; });
    std::string text;
    for (const PlayerState& p : ranking) {
        text += p.id == 0 ? std::string("Jij") : "Bot " + std::to_string(p.id + 1);
        text += "     ";
        text += std::to_string(p.score);
        if (p.finished) text += "   FINISH";
        text += '\n';
    }
    return text;
}

} // namespace

int RunAutoplay() {
    PartySimulation simulation;
    simulation.SetBot(0, true); // everyone plays, the local seat too
    bool first = true;
    for (const PartyGame game : MiniGames) {
        const std::string_view name = GameName(game);
        simulation.Start(game);
        // Every game ends on its clock at the latest; the bound only keeps a broken rule from hanging us.
        const auto limit = static_cast<long>(2.0f * simulation.State().duration / PartySimulation::Tick);
        for (long step = 0; step < limit && !simulation.State().results; ++step)
            simulation.Step(PartySimulation::Tick);
        if (!simulation.State().results) {
            std::cerr << "zindle: " << name << " did not end\n";
            return 1;
        }
        if (!first) std::cout << '\n';
        first = false;
        std::cout << name << '\n' << Ranking(simulation.State());
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace zindle
