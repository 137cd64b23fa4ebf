#include "Runtime/PrivateRoom/PrivateRoom.h"

#include "Runtime/PrivateRoom/RemoteStatePolicy.h"
#include "platform/net/SecureRandom.h"
#include "platform/net/WebHost.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace zindle {

namespace {

// The host's refusals travel as text: the member shows the host's words.
constexpr std::string_view WrongCodeText = "Code klopt niet.";
constexpr std::string_view GameRunningText = "De ronde loopt al. Probeer in de Plaza.";
const std::string FullText = "Kamer is vol (" + std::to_string(party::Seats) + " spelers).";

constexpr int MaxAcceptsPerPoll = 8;
constexpr std::size_t MaxPeers = 12;
constexpr int ListenBacklog = 8;
constexpr double SnapshotInterval = 0.1;
// How far behind a member is: what waits in this host's send queue, plus what
// its own system has taken but its game has not read yet. That part can hold
// many seconds of snapshots and shows only in the member's receive window,
// which closes as unread snapshots pile up and opens as they are read: its
// distance from the widest window offered is the pile. It reads short (Linux
// widens the window meanwhile, so it closes by about half of what arrives),
// hence a member gives its seat back once it has been more than eight
// snapshots behind for a second and a half on end, or at once at twenty. A
// stall of a second on a poor Wi-Fi stays well within both, and reading
// clears it.
constexpr std::size_t BehindSnapshots = 8;
constexpr double MaxBehindSeconds = 1.5;
constexpr std::size_t MaxQueuedSnapshots = 20;
// Asking the system costs two calls a member, together about as much as the
// send itself, while falling behind takes seconds: each member is looked at
// every fourth snapshot (0.4 s), by seat, so a quarter of them at each. A
// member whose system takes no more is lost at once all the same, when its
// send comes back short.
constexpr std::int64_t LookBehindEvery = 4;
constexpr double UnjoinedTimeout = 4.0;
constexpr double SilentPeerTimeout = 10.0;
constexpr double ConnectTimeout = 6.0;
constexpr double SilentHostTimeout = 8.0;
// Receives of a buffer each (8 KiB) a member takes in one poll: seconds of
// snapshots in one frame.
constexpr int MaxReceivesPerPoll = 16;
// Five tries a minute make a million codes a matter of weeks for one device,
// while a player who mistypes once or twice still gets in at once.
constexpr int MaxWrongCodes = 5;
constexpr double WrongCodeWindow = 60.0;
// Bounds the bookkeeping against a device that keeps changing its address.
constexpr std::size_t MaxWrongCodeAddresses = 256;

// Six characters that read as a signed 32-bit decimal integer: an optional
// sign and digits, nothing else (so "+12345" passes here and fails at the host).
bool LooksLikeRoomCode(std::string_view code) {
    if (code.size() != 6) return false;
    std::size_t first = (code[0] == '+' || code[0] == '-') ? 1 : 0;
    return std::all_of(code.begin() + first, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

PrivateRoom::PrivateRoom(PartySimulation& simulation) : PrivateRoom(simulation, RoomSettings{}) {}

PrivateRoom::PrivateRoom(PartySimulation& simulation, RoomSettings roomSettings)
    : simulation(simulation), settings(std::move(roomSettings)) {
    if (!settings.dial) settings.dial = net::Dial;
    peers.reserve(MaxPeers);
    snapshot.kind = "state";
    snapshot.applied.assign(party::Seats, 0);
    visiting.reserve(MaxPeers);
    wrongCodes.reserve(MaxWrongCodeAddresses);
}

// Qualified: a destructor reaches only this class's own Dispose anyway.
PrivateRoom::~PrivateRoom() {
    PrivateRoom::Dispose();
}

int PrivateRoom::Humans() const {
    if (mode == RoomMode::Host)
        return 1 +
               static_cast<int>(std::count_if(peers.begin(), peers.end(), [](auto& p) { return p->id > 0; }));
    if (mode != RoomMode::Member || !remoteState) return 1;
    return static_cast<int>(std::count_if(remoteState->players.begin(), remoteState->players.end(),
                                          [](auto& p) { return !p.bot; }));
}

std::uint16_t PrivateRoom::ListeningPort() const {
    return listener ? listener->Port() : 0;
}

std::uint16_t PrivateRoom::WebPort() const {
    return web ? web->Port() : 0;
}

std::string PrivateRoom::PhoneAddress() const {
    if (WebPort() == 0) return {};
    const std::string address = LocalAddress();
    if (!net::IpAddress::ParseV4(address)) return {};
    return PhoneAddress(address, WebPort(), code);
}

std::string PrivateRoom::PhoneAddress(std::string_view hostAddress, std::uint16_t webPort,
                                      std::string_view code) {
    return "http://" + std::string(hostAddress) + ":" + std::to_string(webPort) + "/#" + std::string(code);
}

std::vector<SeatInputCounts> PrivateRoom::InputCounts() const {
    std::vector<SeatInputCounts> counts;
    for (const auto& peer : peers)
        if (peer->id > 0) counts.push_back({peer->id, peer->seq, peer->applied, peer->refused});
    std::sort(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.seat < b.seat; });
    return counts;
}

void PrivateRoom::Dispose() {
    for (auto& peer : peers) {
        if (peer->id > 0) simulation.SetBot(peer->id, true);
        peer->client->Close();
    }
    peers.clear();
    wrongCodes.clear();
    listener.reset();
    web.reset();
    server.reset();
    pending.reset();
    connectStarted.reset();
    mode = RoomMode::Solo;
    outcome = RoomOutcome::Solo;
    refusal.clear();
    localId = 0;
    remoteState.reset();
    remoteApplied.reset();
    code.clear();
    seq = 0;
    lastError.reset();
}

std::string RoomCodeFrom(const std::array<std::byte, 4>& random) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::to_integer<std::uint32_t>(random[static_cast<std::size_t>(i)]);
    return std::to_string(value % 900000 + 100000);
}

bool PrivateRoom::Host() {
    Dispose();
    listener = net::TcpListener::Open(settings.port, ListenBacklog);
    std::array<std::byte, 4> random{};
    // Without a random code there is no room either; the room's one text for a
    // failed opening covers it (the kernel does not refuse in practice).
    if (!listener || !net::SecureRandom(random)) {
        Dispose();
        outcome = RoomOutcome::PortTaken;
        return false;
    }
    code = RoomCodeFrom(random);
    if (!settings.webClient.empty()) web = net::WebHost::Open(settings.webClient, settings.webPort);
    mode = RoomMode::Host;
    outcome = RoomOutcome::Hosting;
    return true;
}

void PrivateRoom::Join(std::string_view address, std::string_view joinWith) {
    Dispose();
    std::optional<net::IpAddress> ip = net::IpAddress::ParseV4(address);
    if (!ip || !PrivateAddress(*ip)) {
        outcome = RoomOutcome::BadAddress;
        return;
    }
    if (!LooksLikeRoomCode(joinWith)) {
        outcome = RoomOutcome::BadCode;
        return;
    }
    joinCode = std::string(joinWith);
    pending = settings.dial(*ip, settings.port);
    mode = RoomMode::Connecting;
    outcome = RoomOutcome::Connecting;
}

void PrivateRoom::Poll(double now) {
    switch (mode) {
    case RoomMode::Connecting:
        WatchConnect(now);
        break;
    case RoomMode::Host:
        PollHost(now);
        break;
    case RoomMode::Waiting:
    case RoomMode::Member:
        ReadServer(now);
        break;
    case RoomMode::Solo:
        break;
    }
}

void PrivateRoom::WatchConnect(double now) {
    // Join has no clock: the time to connect counts from the poll that follows it.
    if (!connectStarted) connectStarted = now;
    switch (pending ? pending->PollConnect() : net::ConnectProgress::Failed) {
    case net::ConnectProgress::Failed:
        mode = RoomMode::Solo;
        outcome = RoomOutcome::NoConnection;
        break;
    case net::ConnectProgress::Connected: {
        server = std::make_unique<Peer>(std::move(pending), now);
        mode = RoomMode::Waiting;
        WireMessage join;
        join.kind = "join";
        join.code = joinCode;
        Send(server.get(), join);
        // A link that answers at once (a host on this device) is read in this same poll.
        ReadServer(now);
        break;
    }
    case net::ConnectProgress::Pending:
        if (now - *connectStarted <= ConnectTimeout) return;
        mode = RoomMode::Solo;
        outcome = RoomOutcome::ConnectTooLong;
        break;
    }
    pending.reset();
    connectStarted.reset();
}

void PrivateRoom::TakeUp(std::unique_ptr<net::Link> link, double now) {
    // Beyond the limit a link is closed at once, without a word, whichever way it came.
    if (peers.size() >= MaxPeers) return link->Close();
    peers.push_back(std::make_unique<Peer>(std::move(link), now));
}

void PrivateRoom::PollHost(double now) {
    for (int accepted = 0; accepted < MaxAcceptsPerPoll && listener->HasPending(); ++accepted) {
        net::TcpConnection connection = listener->Accept();
        if (!connection.HasSocket()) break;
        TakeUp(net::TcpLink(std::move(connection)), now);
    }
    if (web) {
        web->Poll();
        for (int accepted = 0; accepted < MaxAcceptsPerPoll; ++accepted) {
            std::unique_ptr<net::Link> link = web->Accept();
            if (!link) break;
            TakeUp(std::move(link), now);
        }
    }

    visiting.clear();
    for (auto& peer : peers)
        visiting.push_back(peer.get());
    for (Peer* peer : visiting) {
        bool usable = Read(peer, buffer, reader, now,
                           [this, peer, now](WireMessage& m) { ReceiveHost(*peer, m, now); });
        if (!usable || now - peer->seen > SilentPeerTimeout ||
            (peer->id < 0 && now - peer->accepted > UnjoinedTimeout))
            Remove(*peer);
    }

    if (now - lastSend > SnapshotInterval) {
        snapshotLine.clear();
        std::fill(snapshot.applied.begin(), snapshot.applied.end(), 0);
        for (auto& peer : peers)
            if (IsRemoteSeat(peer->id)) snapshot.applied[static_cast<std::size_t>(peer->id)] = peer->stepped;
        WriteWireLine(snapshotLine, snapshot, &simulation.State());
        visiting.clear();
        for (auto& peer : peers)
            if (peer->id >= 1) visiting.push_back(peer.get());
        for (Peer* peer : visiting) {
            const bool look = (snapshotsSent + peer->id) % LookBehindEvery == 0;
            if ((look && !KeepsUp(*peer, snapshotLine.size(), now)) || !SendLine(peer, snapshotLine))
                Remove(*peer);
        }
        ++snapshotsSent;
        lastSend = now;
    }
}

bool PrivateRoom::KeepsUp(Peer& peer, std::size_t snapshotSize, double now) {
    std::optional<std::size_t> lag = peer.client->Unsent();
    if (!lag) return false;
    // Without the window (an older kernel) the send queue alone has to do.
    if (std::optional<std::size_t> window = peer.client->PeerWindow()) {
        peer.widestWindow = std::max(peer.widestWindow, *window);
        *lag += peer.widestWindow - *window;
    }
    if (*lag > MaxQueuedSnapshots * snapshotSize) return false;
    if (*lag <= BehindSnapshots * snapshotSize) {
        peer.behindSince = -1;
        return true;
    }
    if (peer.behindSince < 0) peer.behindSince = now;
    return now - peer.behindSince <= MaxBehindSeconds;
}

void PrivateRoom::ReceiveHost(Peer& peer, WireMessage& m, double now) {
    // Lines that came in the same read as a refusal, or after a wrong version,
    // belong to a connection already given up.
    if (!peer.client->IsOpen()) return;
    if (m.version != 1) {
        peer.client->Close();
        return;
    }
    if (peer.id >= 0) {
        if (m.kind != "input") return;
        if (m.seq <= peer.seq) {
            ++peer.refused;
            return;
        }
        peer.seq = m.seq;
        ++peer.applied;
        if (peer.inputs.Arrive({m.seq, m.x, m.z, m.jump})) simulation.Input(peer.id, m.x, m.z, m.jump);
        return;
    }
    // A locked-out address is refused without its code being looked at.
    if (CodeLockedOut(peer.from, now)) return Refuse(peer, WrongCodeText);
    if (m.kind != "join" || m.code != code) {
        CountWrongCode(peer.from, now);
        return Refuse(peer, WrongCodeText);
    }
    const PartyState& state = simulation.State();
    if (state.game != static_cast<std::int32_t>(PartyGame::Plaza)) return Refuse(peer, GameRunningText);
    auto seat = std::find_if(state.players.begin(), state.players.end(),
                             [](const PlayerState& p) { return p.id > 0 && p.bot; });
    if (seat == state.players.end()) return Refuse(peer, FullText);

    peer.id = seat->id;
    simulation.SetBot(peer.id, false);
    WireMessage welcome;
    welcome.kind = "welcome";
    welcome.id = peer.id;
    std::string line;
    WriteWireLine(line, welcome, &simulation.State());
    SendLine(&peer, line);
}

bool PrivateRoom::CodeLockedOut(const net::IpAddress& from, double now) {
    auto entry = std::find_if(wrongCodes.begin(), wrongCodes.end(), [&](auto& w) { return w.from == from; });
    if (entry == wrongCodes.end()) return false;
    if (now - entry->since >= WrongCodeWindow) {
        wrongCodes.erase(entry);
        return false;
    }
    return entry->count >= MaxWrongCodes;
}

void PrivateRoom::CountWrongCode(const net::IpAddress& from, double now) {
    auto entry = std::find_if(wrongCodes.begin(), wrongCodes.end(), [&](auto& w) { return w.from == from; });
    if (entry != wrongCodes.end()) {
        ++entry->count;
        return;
    }
    if (wrongCodes.size() >= MaxWrongCodeAddresses)
        wrongCodes.erase(std::min_element(wrongCodes.begin(), wrongCodes.end(),
                                          [](auto& a, auto& b) { return a.since < b.since; }));
    wrongCodes.push_back({from, now, 1});
}

void PrivateRoom::Refuse(Peer& peer, std::string_view text) {
    WireMessage refusal;
    refusal.kind = "error";
    refusal.error = std::string(text);
    Send(&peer, refusal);
    peer.client->Close();
}

void PrivateRoom::Remove(Peer& peer) {
    if (peer.id > 0) simulation.SetBot(peer.id, true);
    peer.client->Close();
    std::erase_if(peers, [&](const std::unique_ptr<Peer>& p) { return p.get() == &peer; });
}

void PrivateRoom::ReadServer(double now) {
    // Everything that waits, up to a bound: a device that draws few frames a
    // second still takes the host's ten snapshots a second, where one buffer a
    // frame would fall further behind until its link gave up.
    const auto receive = [this](WireMessage& m) { ReceiveClient(m); };
    bool usable = Read(server.get(), buffer, reader, now, receive);
    for (int i = 1; usable && i < MaxReceivesPerPoll; ++i) {
        const std::optional<std::size_t> waiting = server->client->Available();
        if (!server->holdsLines && (!waiting || *waiting == 0)) break;
        usable = Read(server.get(), buffer, reader, now, receive);
    }
    if (usable && now - server->seen <= SilentHostTimeout) return;
    std::optional<std::string> error = std::move(lastError);
    Dispose();
    // An empty refusal text would leave the player with a blank status line.
    if (error && !error->empty()) {
        outcome = RoomOutcome::Refused;
        refusal = std::move(*error);
    } else {
        outcome = RoomOutcome::Lost;
    }
    simulation.Start(PartyGame::Plaza);
}

void PrivateRoom::ReceiveClient(WireMessage& m) {
    if (!server->client->IsOpen()) return; // the host refused; the rest of the read is moot
    if (m.version != 1) return;
    if (m.kind == "welcome") {
        // Once seated, another welcome would move this device to another seat mid-game.
        if (mode == RoomMode::Member) return;
        // A seat outside 1..7 is not one this device can play: treat it like
        // any other malformed data from the host and end the join.
        if (!IsRemoteSeat(m.id)) {
            server->client->Close();
            return;
        }
        outcome = RoomOutcome::Welcome;
        localId = m.id;
        mode = RoomMode::Member;
    } else if (m.kind == "error") {
        lastError = m.error;
        // Never a blank status line, not even until the closed connection is noticed.
        if (m.error.empty()) {
            outcome = RoomOutcome::Lost;
        } else {
            outcome = RoomOutcome::Refused;
            refusal = m.error;
        }
        server->client->Close();
        return;
    }
    // A swap, so the reader keeps the old snapshot's storage for the next.
    if (!m.state || !SanitizeRemoteState(*m.state)) return;
    remoteState.swap(m.state);
    ++snapshots;
    remoteApplied.reset();
    if (mode == RoomMode::Member && m.applied.size() == party::Seats) {
        const std::int32_t applied = m.applied[static_cast<std::size_t>(localId)];
        if (applied >= 0 && applied <= seq) remoteApplied = applied;
    }
}

void PrivateRoom::Input(float x, float z, bool jump) {
    if (mode != RoomMode::Member) {
        for (auto& peer : peers) {
            Peer& p = *peer;
            if (p.id < 1) continue;
            const auto set = [&](const SeatInput& in) { simulation.Input(p.id, in.x, in.z, in.jump); };
            if (std::optional<std::int32_t> stepped = p.inputs.Step(set)) p.stepped = *stepped;
        }
        simulation.Input(0, x, z, jump);
        return;
    }
    // Saturates rather than overflows; at 30 a second that is two years away.
    if (seq < std::numeric_limits<std::int32_t>::max()) ++seq;
    WireMessage& input = inputMessage;
    input.kind = "input";
    input.seq = seq;
    input.x = x;
    input.z = z;
    input.jump = jump;
    inputLine.clear();
    WriteWireLine(inputLine, input);
    // Part of a line would corrupt every line after it; the next poll falls back
    // to solo as for any lost connection.
    if (!SendLine(server.get(), inputLine)) server->client->Close();
}

} // namespace zindle
