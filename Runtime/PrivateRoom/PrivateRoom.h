#pragma once

// The game's one networking object, in one of three modes: solo, host of a
// room on the local network, or client of another device's room.
//
// Everything runs on the frame thread inside Poll, Input, Host, Join and
// Dispose; nothing waits. The host runs the only live simulation, admits
// joining players into bot seats and streams its whole state ten times a
// second; a client sends its input once per step and keeps the host's latest
// usable snapshot. Every outcome, failures included, is one RoomOutcome that
// the interface words as its one-line Dutch status. Members reach a host over
// TCP or, from a phone's browser, over a WebSocket of the host's web endpoint;
// the room sees both as the same Link.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "Runtime/PrivateRoom/Peer.h"
#include "platform/net/IpAddress.h"
#include "platform/net/Tcp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

namespace net {
class WebHost;
}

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

// What the room is doing.
enum class RoomMode {
    Solo,       // no room: the local simulation plays
    Connecting, // a join is opening its link to the host; still solo
    Waiting,    // linked, the "join" sent, no answer yet; still solo
    Member,     // seated in another device's room: the host's snapshots are shown
    Host,       // hosting a room on this device
};

// What happened last, which the interface words as the room's status line
// (RoomStatus.h). Refused carries the host's own words in Refusal().
enum class RoomOutcome {
    Solo,           // solo play, by choice or from the start
    Hosting,        // a room is open under Code()
    PortTaken,      // the room's port could not be opened
    BadAddress,     // a join to something that is not a private IPv4 address
    BadCode,        // a join with a code that is not six digits
    Connecting,     // a join under way
    NoConnection,   // the host could not be reached
    ConnectTooLong, // the host did not answer the connect in time
    Welcome,        // seated in the host's room
    Lost,           // the host's room ended, or its link broke
    Refused,        // the host said no, in its words
};

// The room's own ports: TCP for devices, and the web client's (its page and
// its WebSocket members) for phones.
inline constexpr std::uint16_t RoomPort = 27419;
inline constexpr std::uint16_t RoomWebPort = 27420;

// How a join reaches a host: the platform's own link (net::Dial) unless told.
using Dialer = std::function<std::unique_ptr<net::Link>(const net::IpAddress&, std::uint16_t)>;

struct RoomSettings {
    // The game's own ports, no web endpoint, the platform's dialer; another TCP port.
    static RoomSettings OnPort(std::uint16_t port) {
        RoomSettings settings;
        settings.port = port;
        return settings;
    }

    // TCP: the port to host on and the port a join dials.
    std::uint16_t port = RoomPort;
    // The web client's port: its page and its WebSocket members (0: any free one).
    std::uint16_t webPort = RoomWebPort;
    // The built web client a host serves to phones; empty: no web endpoint.
    std::filesystem::path webClient;
    // Empty: net::Dial.
    Dialer dial;
};

class PrivateRoom {
public:
    static constexpr std::int32_t Port = RoomPort;

    // Solo, with the game's own ports and no web endpoint.
    explicit PrivateRoom(PartySimulation& simulation);
    PrivateRoom(PartySimulation& simulation, RoomSettings settings);
    virtual ~PrivateRoom();
    PrivateRoom(const PrivateRoom&) = delete;
    PrivateRoom& operator=(const PrivateRoom&) = delete;

    // Opens a room under a fresh code; false (and solo) when the port is taken.
    // The web endpoint comes with it where one is set and its port is free; a
    // room without it still takes devices over TCP.
    bool Host();
    // Starts joining; the outcome shows over the following polls.
    void Join(std::string_view address, std::string_view code);
    // Once per frame, before input and the simulation's steps, with the room
    // clock (seconds, from the real-time clock, never game time).
    void Poll(double now);
    // The local player's input for one step: to seat 0 of the local simulation,
    // or, as a member of another device's room, to its host. On a host it also
    // sets each member's next waiting input on its seat for the coming step
    // (one per step, as the member predicts it) and marks it as the one that
    // step runs with.
    void Input(float x, float z, bool jump);
    // Ends any room or connect attempt, hands every remote seat back to its
    // bot and returns to solo. Safe in any mode, any number of times.
    virtual void Dispose();

    RoomMode Mode() const { return mode; }
    bool IsHost() const { return mode == RoomMode::Host; }
    // A member of another device's room (seated, not just joining).
    bool IsClient() const { return mode == RoomMode::Member; }
    RoomOutcome Outcome() const { return outcome; }
    // The host's words when Outcome() is Refused (never empty then).
    const std::string& Refusal() const { return refusal; }
    int LocalId() const { return localId; }
    const std::string& Code() const { return code; }
    const std::optional<PartyState>& RemoteState() const { return remoteState; }
    // How many snapshots have been taken into RemoteState since the room was made.
    std::int64_t Snapshots() const { return snapshots; }
    // The seq of this member's input that its seat's last step on the host ran
    // with when the host wrote RemoteState; nullopt when the host does not say
    // (a host from before it) or says something no input of ours had.
    std::optional<std::int32_t> RemoteApplied() const { return remoteApplied; }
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
    static std::string PhoneAddress(std::string_view hostAddress, std::uint16_t webPort,
                                    std::string_view code);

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
    void ReceiveHost(Peer& peer, WireMessage& m, double now);
    void ReceiveClient(WireMessage& m);
    // Before a snapshot, now and then: false once the member has fallen too far behind.
    bool KeepsUp(Peer& peer, std::size_t snapshotSize, double now);
    void Remove(Peer& peer);
    void Refuse(Peer& peer, std::string_view text);
    bool CodeLockedOut(const net::IpAddress& from, double now);
    void CountWrongCode(const net::IpAddress& from, double now);
    // A link taken up by the host: a peer, or closed at once when the room is full.
    void TakeUp(std::unique_ptr<net::Link> link, double now);

    // Wrong codes per source address within the current minute of that address.
    struct WrongCodes {
        net::IpAddress from;
        double since = 0;
        int count = 0;
    };

    PartySimulation& simulation;
    RoomSettings settings;

    RoomMode mode = RoomMode::Solo;
    RoomOutcome outcome = RoomOutcome::Solo;
    std::string refusal;
    int localId = 0;
    std::string code;
    std::optional<PartyState> remoteState;
    std::optional<std::int32_t> remoteApplied;
    std::int64_t snapshots = 0;

    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<WrongCodes> wrongCodes;
    ReceiveBuffer buffer{};
    WireReader reader; // every line of every peer, one parser kept warm
    std::optional<net::TcpListener> listener;
    std::unique_ptr<net::WebHost> web;
    std::unique_ptr<net::Link> pending;
    std::unique_ptr<Peer> server;
    std::string joinCode;
    std::optional<std::string> lastError;
    std::int32_t seq = 0;
    double lastSend = 0;
    std::int64_t snapshotsSent = 0;
    // The poll that first watched the connect; the 6 s count from there.
    std::optional<double> connectStarted;

    // Reused from poll to poll so that an idle frame allocates nothing.
    std::vector<Peer*> visiting;
    std::string snapshotLine;
    // A member's input and its line, kept so that sending one allocates nothing once warm.
    WireMessage inputMessage;
    std::string inputLine;
    WireMessage snapshot;
};

} // namespace zindle
