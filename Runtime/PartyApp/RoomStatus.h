#pragma once

// The room's status line: what the room did last (RoomOutcome), in the
// player's words. The window's dialogs, the heads-up display and the headless
// console all show this one line.

#include "Runtime/PrivateRoom/PrivateRoom.h"

#include <string>
#include <string_view>

namespace zindle {

// Writes the line into `out`, reusing its storage: refreshed every frame, it
// allocates nothing once warm.
void WriteRoomStatus(std::string& out, RoomOutcome outcome, std::string_view code, std::string_view refusal);
void WriteRoomStatus(std::string& out, const PrivateRoom& room);
std::string RoomStatus(const PrivateRoom& room);

} // namespace zindle
