#pragma once

// The game's one networking object, in one of three modes: solo, host of a
// room on the local network, or client of another device's room.
//
// Everything runs on the frame thread inside Poll, Input, Host, Join and
// Dispose; nothing waits. The host runs the only live simulation, admits
// joining players into bot seats and streams its whole state ten times a
// second; a client sends its input once per step and keeps the host's latest
// usable snapshot. Every failure ends up as the one-line Dutch `Status`.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/Peer.h"
#include "Runtime/PrivateRoom/RoomClock.h"
#include "platform/net/IpAddress.h"
#include "platform/net/Tcp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

// The six-digit code a host shows for four random bytes: their unsigned
// little-endian value modulo 900000, plus 100000 (so 100000 to 999999).
std::string RoomCodeFrom(const std::array<std::byte, 4>& random);

// How one joined seat's inputs fared on the host since it joined.
struct SeatInputCounts {
    std::int32_t seat = 0;
    std::int32_t seq = -1;    // the highest seq taken
    std::int64_t applied = 0; // passed on to the simulation
    std::int64_t refused = 0; // dropped: seq not above the highest taken (late or repeated)
    bool operator==(const SeatInputCounts&) const = default;
};

class PrivateRoom {
public:
    static constexpr std::int32_t Port = 27419;

    explicit PrivateRoom(PartySimulation& simulation);
    // For tests: another clock, and another port for both hosting and joining
    // (0 lets Host take any free port; see ListeningPort).
    PrivateRoom(PartySimulation& simulation, RoomClock& clock, std::uint16_t port);
    virtual ~PrivateRoom();
    PrivateRoom(const PrivateRoom&) = delete;
    PrivateRoom& operator=(const PrivateRoom&) = delete;

    // Opens a room under a fresh code; false (and solo) when the port is taken.
    bool Host();
    // Starts joining; the outcome shows in Status over the following polls.
    void Join(std::string_view address, std::string_view code);
    // Once per frame, before input and the simulation's steps.
    void Poll();
    // The local player's input for one step: to seat 0 of the local simulation,
    // or, as a member of another device's room, to its host.
    void Input(float x, float z, bool jump);
    // Ends any room or connect attempt, hands every remote seat back to its
    // bot and returns to solo. Safe in any mode, any number of times.
    virtual void Dispose();

    bool IsHost() const { return isHost; }
    bool IsClient() const { return isClient; }
    int LocalId() const { return localId; }
    const std::string& Code() const { return code; }
    const std::string& Status() const { return status; }
    const std::optional<PartyState>& RemoteState() const { return remoteState; }
    int Humans() const;

    // The port the listener actually holds while hosting (0 otherwise).
    std::uint16_t ListeningPort() const;
    // The port on which the host serves the web client and takes WebSocket
    // members (0 when not hosting, or when it could not open it).
    std::uint16_t WebPort() const;
    // What a phone opens to join this room, "http://ADDRESS:PORT/#CODE" with
    // this device's LocalAddress; empty without a web port or an address.
    std::string PhoneAddress() const;
    // The same from its parts; the code rides in the fragment, which a
    // browser never sends, so it stays out of every request and log.
    static std::string PhoneAddress(std::string_view hostAddress, std::uint16_t webPort, std::string_view code);

    // Host: one entry per joined seat, in seat order; empty otherwise.
    std::vector<SeatInputCounts> InputCounts() const;
    // The seq of the last input sent to the host (0 before the first and when not a member).
    std::int32_t InputsSent() const { return seq; }

    // 10/8, 127/8, 172.16/12 and 192.168/16; never an IPv6 address.
    static bool PrivateAddress(const net::IpAddress& ip);
    // The address to show to players who want to join this device, or the hint
    // "Controleer wifi-instellingen".
    static std::string LocalAddress();
    // The choice behind LocalAddress, from a given list (nullopt: the lookup failed).
    static std::string LocalAddress(const std::optional<std::vector<net::IpAddress>>& own);

private:
    void WatchConnect(double now);
    void PollHost(double now);
    void ReadServer(double now);
    void ReceiveHost(Peer& peer, WireMessage& m);
    void ReceiveClient(WireMessage& m);
    // Before a snapshot, now and then: false once the member has fallen too far behind.
    bool KeepsUp(Peer& peer, std::size_t snapshotSize, double now);
    void Remove(Peer& peer);
    void Refuse(Peer& peer, std::string_view text);
    bool CodeLockedOut(const net::IpAddress& from, double now);
    void CountWrongCode(const net::IpAddress& from, double now);

    // Wrong codes per source address within the current minute of that address.
    struct WrongCodes {
        net::IpAddress from;
        double since = 0;
        int count = 0;
    };

    PartySimulation& simulation;
    RoomClock& clock;
    std::uint16_t port;

    bool isHost = false;
    bool isClient = false;
    int localId = 0;
    std::string code;
    std::string status;
    std::optional<PartyState> remoteState;

    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<WrongCodes> wrongCodes;
    ReceiveBuffer buffer{};
    WireReader reader; // every line of every peer, one parser kept warm
    std::optional<net::TcpListener> listener;
    std::unique_ptr<net::Link> pending;
    bool connecting = false;
    std::unique_ptr<Peer> server;
    std::string joinCode;
    std::optional<std::string> lastError;
    std::int32_t seq = 0;
    double lastSend = 0;
    std::int64_t snapshotsSent = 0;
    double connectStarted = 0;

    // Reused from poll to poll so that an idle frame allocates nothing.
    std::vector<Peer*> visiting;
    std::string snapshotLine;
};

} // namespace zindle
