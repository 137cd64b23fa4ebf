/*
 * Turns a room outcome into one Dutch status line through a single switch; the room overload feeds
 * that switch, and the by-value form wraps the room overload.
 */
#include "Runtime/PartyApp/RoomStatus.h"

namespace zindle {

void WriteRoomStatus(std::string& out, RoomOutcome outcome, std::string_view code, std::string_view refusal) {
    switch (outcome) {
    case RoomOutcome::Solo:
        out = "Solo met 7 bots";
        return;
    case RoomOutcome::Hosting:
        // Assigned and then appended, so no temporary string is built; `code` must not view `out`,
        // which is overwritten first. Code 123456 gives "Privékamer op wifi · code 123456".
        out = "Privékamer op wifi · code ";
        out += code;
        return;
    case RoomOutcome::PortTaken:
        out = "Kamer kon niet openen. Poort is in gebruik.";
        return;
    case RoomOutcome::BadAddress:
        out = "Gebruik het lokale IPv4-adres van de host.";
        return;
    case RoomOutcome::BadCode:
        out = "Vul de code van 6 cijfers in.";
        return;
    case RoomOutcome::Connecting:
        out = "Verbinden met privékamer…";
        return;
    case RoomOutcome::NoConnection:
        out = "Geen verbinding. Controleer wifi, adres en firewall.";
        return;
    case RoomOutcome::ConnectTooLong:
        out = "Verbinden duurde te lang.";
        return;
    case RoomOutcome::Welcome:
        out = "Verbonden met familiekamer";
        return;
    case RoomOutcome::Lost:
        out = "Verbinding verbroken. Je speelt weer solo.";
        return;
    case RoomOutcome::Refused:
        // The only line whose whole text comes from the caller; an empty refusal leaves the status
        // empty.
        out = refusal;
        return;
    }
    // Reached only by a value without a case above, so the previous line does not linger.
    out.clear();
}

void WriteRoomStatus(std::string& out, const PrivateRoom& room) {
    WriteRoomStatus(out, room.Outcome(), room.Code(), room.Refusal());
}

std::string RoomStatus(const PrivateRoom& room) {
    std::string out;
    WriteRoomStatus(out, room);
    return out;
}

} // namespace zindle
