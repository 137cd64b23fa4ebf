// A family party as it happens at home: three real game windows on one X
// screen, each driven only by real X input, one hosting from its room dialog
// and two joining by typing the address and the code; then the room's faults,
// each with the outcome a player sees: a host that dies or freezes, a member
// that dies or freezes, a room that is full, nobody listening, and a member
// that stops reading.
//
// Every process rooms on a port that was free a moment before, never the real
// one, so a game hosting on this machine does not disturb the suite. Raw
// sockets stand in for players only where a player must misbehave or where
// the test needs the snapshots themselves.
//
// The figures the tests observe (delays, snapshot counts, memory) are printed
// as "figure: ..." lines; a test asserts what happens, not how fast.

#include "Runtime/PrivateRoom/WireMessage.h"
#include "tests/support/GameInput.h"
#include "tests/support/Ports.h"
#include "tests/support/ScreenLayout.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sstream>
#include <sys/socket.h>

namespace {

using namespace zindle::screen;

constexpr const char* Welcome = "Verbonden met familiekamer";
constexpr const char* Lost = "Verbinding verbroken. Je speelt weer solo.";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Figure(const std::string& text) {
    std::cout << "figure: " << text << std::endl;
}

// ---- What the binary says ----

// The software renderer starts a thread per core for every window; on a
// machine busy with other tests, three windows' worth of those wait on one
// another for seconds a frame. Two each keep them moving.
const std::vector<std::string> WindowEnvironment = {"LP_NUM_THREADS=2"};

// A port of this test process alone (see tests/support/Ports.h).
std::uint16_t FreePort() {
    return zindle::test::ReservePort();
}

// A headless host on a port of its own; its code, or "" when it printed none.
struct HeadlessHost {
    HeadlessHost(const fs::path& folder) : port(FreePort()), process(Args(port), folder, "", "host") {
        code = process.Code();
    }
    static std::vector<std::string> Args(std::uint16_t port) {
        return {"--headless", "--host", "--port", std::to_string(port)};
    }
    std::vector<std::string> JoinArgs() const {
        return {"--headless", "--join", "127.0.0.1", code, "--port", std::to_string(port)};
    }
    std::uint16_t port;
    Zindle process;
    std::string code;
};

// ---- A player on a raw socket ----

// Speaks the room's protocol over loopback from a thread of its own: joins
// with a code, then sends an input ten times a second (so the host never
// finds it silent) and, unless told not to, reads every snapshot. One that
// does not read never calls recv at all, with a small receive buffer, so its
// host's sends back up as soon as they can.
class RawPlayer {
public:
    RawPlayer(std::uint16_t port, const std::string& code, bool reads = true) : reads(reads) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (!reads) {
            int small = 4096;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
            return;
        }
        zindle::WireMessage join;
        join.kind = "join";
        join.code = code;
        std::string line;
        zindle::WriteWireLine(line, join);
        Send(line);
        worker = std::thread([this] { Run(); });
    }
    ~RawPlayer() {
        stop = true;
        if (worker.joinable()) worker.join();
        if (fd >= 0) close(fd);
    }
    RawPlayer(const RawPlayer&) = delete;
    RawPlayer& operator=(const RawPlayer&) = delete;

    bool Connected() const { return fd >= 0; }
    // Walks in a circle from now on, so no wall holds it for long.
    void Walk() { walking = true; }

    // The seat of the "welcome", or 0 after `seconds`, an "error" or the end.
    int WaitForSeat(double seconds = 30) {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline && seat == 0 && !closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return seat;
    }
    int Seat() const { return seat; }
    bool Closed() const { return closed; }
    int Snapshots() const { return snapshots; }
    std::optional<zindle::PartyState> Latest() const {
        std::lock_guard lock(mutex);
        return latest;
    }
    // The longest wait between two snapshots so far, in seconds.
    double LongestGap() const {
        std::lock_guard lock(mutex);
        return longestGap;
    }

private:
    void Send(const std::string& line) {
        (void)!send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    void Run() {
        std::string pending;
        std::int32_t seq = 0;
        auto nextInput = Clock::now();
        const auto start = Clock::now();
        std::optional<Clock::time_point> lastSnapshot;
        while (!stop) {
            if (Clock::now() >= nextInput) {
                nextInput += std::chrono::milliseconds(100);
                zindle::WireMessage input;
                input.kind = "input";
                input.seq = ++seq;
                if (walking) {
                    float angle = static_cast<float>(SecondsSince(start));
                    input.x = std::cos(angle);
                    input.z = std::sin(angle);
                }
                std::string line;
                zindle::WriteWireLine(line, input);
                Send(line);
            }
            if (!reads) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0) continue;
            char chunk[16384];
            ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                closed = true;
                return;
            }
            if (got < 0) continue;
            pending.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
                auto message = zindle::ParseWireMessage(std::string_view(pending).substr(0, feed));
                pending.erase(0, feed + 1);
                if (!message) continue;
                if (message->kind == "welcome") seat = message->id;
                if (message->kind == "error") {
                    closed = true;
                    return;
                }
                if (message->kind == "state") {
                    auto now = Clock::now();
                    std::lock_guard lock(mutex);
                    if (lastSnapshot)
                        longestGap =
                            std::max(longestGap, std::chrono::duration<double>(now - *lastSnapshot).count());
                    lastSnapshot = now;
                    ++snapshots;
                }
                if (message->state && message->state->players.size() == 8) {
                    std::lock_guard lock(mutex);
                    latest = message->state;
                }
            }
        }
    }

    int fd = -1;
    bool reads;
    std::thread worker;
    std::atomic<bool> stop{false}, closed{false}, walking{false};
    std::atomic<int> seat{0}, snapshots{0};
    mutable std::mutex mutex;
    std::optional<zindle::PartyState> latest;
    double longestGap = 0;
};

// Where a seat stands in the raw player's latest snapshot.
std::optional<std::pair<float, float>> SeatAt(const RawPlayer& player, int seat) {
    auto state = player.Latest();
    if (!state) return std::nullopt;
    const auto& p = state->players[static_cast<std::size_t>(seat)];
    return std::pair{p.x, p.z};
}
// True once the seat has walked more than `metres` from where it stood when asked.
bool SeatMoves(const RawPlayer& player, int seat, float metres = 1.0f, double seconds = 20) {
    auto from = SeatAt(player, seat);
    if (!from) return false;
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        auto now = SeatAt(player, seat);
        if (now && std::hypot(now->first - from->first, now->second - from->second) > metres) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
bool SeatIsBot(const RawPlayer& player, int seat, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        auto state = player.Latest();
        if (state && state->players[static_cast<std::size_t>(seat)].bot) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ---- Where things are on the screen ----

// Every window of the party is 1280 × 720 pixels: one canvas unit a pixel.
constexpr int Width = 1280, Height = 720;
const Box Canvas{0, 0, Width, Height};

Box HomeCard() {
    return Place(Canvas, {0, 0.5f}, {36, 0}, {408, 610});
}
Box Dialog(float height) {
    return Place(Canvas, {0.5f, 0.5f}, {0, 0}, {860, height});
}
Box CloseButton(float height) {
    return Place(Dialog(height), {1, 1}, {-16, -16}, {50, 50});
}
Box MenuButton() {
    return Place(Canvas, {1, 1}, {-18, -18}, {124, 58});
}
Box TitleCard() {
    return Place(Canvas, {0, 1}, {24, -22}, {332, 78});
}
const Box Samen = On(HomeCard(), {211, -452}, {169, 60});
const Box MaakPrivekamer = On(Dialog(RoomHeight), {35, -170}, {370, 62});
const Box AddressField = On(Dialog(RoomHeight), {445, -170}, {380, 58});
const Box CodeField = On(Dialog(RoomHeight), {445, -245}, {380, 58});
const Box DoeMee = On(Dialog(RoomHeight), {445, -322}, {380, 62});
const Box MenuMinigames = On(Dialog(MenuHeight), {440, -170}, {385, 65});
const Box SpeelColor = On(On(Dialog(GamesHeight), {30 + 270, -154}, {260, 365}), {14, -308}, {232, 45});
const Box NogEenRonde = On(Dialog(ResultsHeight), {35, -440}, {380, 62});
const Box NaarDePlaza = On(Dialog(ResultsHeight), {440, -440}, {385, 62});

Rgb Hex(unsigned value) {
    return {double(value >> 16 & 0xFF), double(value >> 8 & 0xFF), double(value & 0xFF)};
}
const Rgb Turquoise = Hex(0x36BFC2), Coral = Hex(0xF78176), Yellow = Hex(0xFFD05D), Lilac = Hex(0xA894DD),
          Pale = Hex(0xFFF8EB);

// Share of a box's pixels within a small distance of one interface colour.
double ShareOf(const Picture& p, const Box& b, const Rgb& colour, float inset = 4) {
    if (!p.Valid()) return 0;
    int x0 = static_cast<int>(b.x + inset), x1 = static_cast<int>(b.x + b.w - inset) - 1;
    int y0 = Height - static_cast<int>(b.y + b.h - inset), y1 = Height - static_cast<int>(b.y + inset) - 1;
    int n = p.Count(x0, y0, x1, y1, [&](const Rgb& c) { return c.DistanceTo(colour) < 14; });
    return double(n) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}
// The heads-up layer: its lilac "MENU" button and its pale title card.
bool HudShown(const Picture& p) {
    return p.Valid() && ShareOf(p, MenuButton(), Lilac) > 0.4 && ShareOf(p, TitleCard(), Pale) > 0.6;
}
// A dialog card of this height in the middle, its red "X" in the corner, and
// the heads-up layer gone. Measured on the card's empty bottom strip.
bool DialogShown(const Picture& p, float height) {
    Box card = Dialog(height);
    Box bottom = Place(card, {0, 0}, {30, 6}, {card.w - 60, 12});
    return p.Valid() && ShareOf(p, bottom, Pale, 0) > 0.9 && ShareOf(p, CloseButton(height), Coral) > 0.4 &&
           ShareOf(p, MenuButton(), Lilac) < 0.1;
}

// ---- One game window among several on the X screen ----

// A game window with --trace in a folder of its own (F12 writes there), placed
// at `left` on the shared X screen. Keys go to the focused window, so every
// key press first gives this window the keyboard; pointer clicks land on
// whatever window is under the pointer, and the windows never overlap.
class PartyWindow {
public:
    PartyWindow(const std::string& display, const fs::path& shots, const std::string& role,
                std::uint16_t port, const std::vector<std::string>& extra = {})
        : display(display), shots(shots), role(role), home(shots / role) {
        fs::create_directories(home);
        std::vector<std::string> args = {"--trace", "--port", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        game.emplace(args, home, display, "game", WindowEnvironment);
    }

    // Waits for this process's window (the one its game names), places it
    // at `left` with 1280 × 720 pixels.
    bool Open(int left) {
        bool open = input.Up() && input.Place(left, 0, Width, Height);
        GameInput::Geometry g = input.Where();
        where = "at " + std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) +
                "x" + std::to_string(g.height);
        return open;
    }

    // A tap: the pointer to the middle of the box, pressed and lifted there,
    // each seen by the game before the next.
    bool Tap(const Box& b) {
        int x = static_cast<int>(std::lround(b.x + b.w / 2));
        int y = Height - static_cast<int>(std::lround(b.y + b.h / 2));
        return input.Tap(x, y);
    }
    // Real key events (XTest) to the focused window; this one is focused first.
    bool Key(const std::string& key) { return input.Focus() && input.Key(key); }
    // Down, and up again unless the caller lets go.
    bool Press(const std::string& key, bool release = true) {
        return input.Focus() && input.KeyDown(key) && (!release || input.KeyUp(key));
    }
    bool Release(const std::string& key) { return input.KeyUp(key); }
    bool Type(const std::string& text) { return input.Focus() && input.Type(text); }
    // Waits until the game says this dialog ("none" for none) is open.
    bool Shows(const std::string& dialog) {
        return input.Await([&](const Trace& t) { return t.dialog == dialog; }).has_value();
    }
    // F12, then the picture the game wrote, kept in the shots folder as
    // "<stage>-<role>.png"; empty unless it has the window's size.
    Picture Shot(const std::string& stage) {
        for (const auto& entry : fs::directory_iterator(home))
            if (IsFresh(entry.path())) fs::remove(entry.path());
        if (!Key("F12")) return {};
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(home)) {
                if (!IsFresh(entry.path())) continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                Picture p = Picture::Load(entry.path());
                if (!p.Valid()) break;
                fs::rename(entry.path(), shots / (stage + "-" + role + ".png"));
                if (p.width != Width || p.height != Height) return {};
                return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    std::optional<Trace> Wait(const std::function<bool(const Trace&)>& ready, double seconds = 30) {
        return game->WaitFor(ready, seconds);
    }
    std::optional<Trace> Last() const { return game->Last(); }
    std::string Said() const {
        return role + " (window " + input.Window() + " " + where + "):\n" + game->Said();
    }

    std::optional<Zindle> game;

private:
    static bool IsFresh(const fs::path& path) {
        return path.extension() == ".png" && path.filename().string().rfind("zindle-", 0) == 0;
    }
    std::string display;
    fs::path shots;
    std::string role;
    fs::path home;
    GameInput input{*game, display, home};
    std::string where; // the geometry read back
};

// ---- The party ----

class Party : public ShotsTest {
protected:
    void TearDown() override {
        for (auto& w : windows) {
            if (!w || !w->game) continue;
            w->game->Signal(SIGTERM);
            EXPECT_EQ(w->game->Wait(30), 0) << w->Said();
            EXPECT_EQ(w->game->Err().find("Missing original art"), std::string::npos) << w->game->Err();
        }
        windows.clear();
    }
    PartyWindow& Add(const std::string& role, int left, std::uint16_t port) {
        windows.push_back(std::make_unique<PartyWindow>(display->Name(), folder, role, port));
        PartyWindow& w = *windows.back();
        EXPECT_TRUE(w.game->Started());
        bool open = w.Open(left);
        EXPECT_TRUE(open) << w.Said();
        opened = opened && open;
        return w;
    }

    std::optional<VirtualDisplay> display;
    std::vector<std::unique_ptr<PartyWindow>> windows;
    bool opened = true;
};

// The whole evening: the host opens a room from its dialog, two windows type
// its address and code and take seats 1 and 2, the host starts the colour
// game from its interface, all three show the same game, a client's jump shows
// in the host's state, the game ends on the results screen everywhere, and
// the host's "NAAR DE PLAZA" brings the whole room back to the plaza.
TEST_F(Party, ThreeWindowsHostJoinPlayTheColourGameAndGoBackToThePlaza) {
    display.emplace("3840x1080x24");
    ASSERT_FALSE(display->Name().empty()) << "Xvfb did not start";
    const std::uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    PartyWindow& host = Add("host", 0, port);
    PartyWindow& first = Add("first", Width, port);
    PartyWindow& second = Add("second", 2 * Width, port);
    ASSERT_TRUE(opened) << host.Said() << first.Said() << second.Said();
    PartyWindow* all[] = {&host, &first, &second};
    for (PartyWindow* w : all)
        ASSERT_TRUE(w->Wait([](const Trace& t) { return t.home == 1; })) << w->Said();
    for (PartyWindow* w : all)
        EXPECT_TRUE(w->Shot("1-home").Valid());

    ASSERT_TRUE(host.Tap(Samen));
    ASSERT_TRUE(host.Shows("room")) << host.Said();
    ASSERT_TRUE(host.Tap(MaakPrivekamer));
    auto hosted = host.Wait([](const Trace& t) { return t.code != "-" && t.humans == 1; });
    ASSERT_TRUE(hosted) << "MAAK PRIVÉKAMER opens a room\n" << host.Said();
    const std::string code = hosted->code;
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(hosted->status, "Privékamer op wifi · code " + code);
    ASSERT_TRUE(host.Shows("room")) << host.Said();
    EXPECT_TRUE(DialogShown(host.Shot("2-room-hosted"), RoomHeight));
    ASSERT_TRUE(host.Tap(CloseButton(RoomHeight)));
    ASSERT_TRUE(host.Shows("none")) << host.Said();

    int seat = 0;
    for (PartyWindow* client : {&first, &second}) {
        ++seat;
        ASSERT_TRUE(client->Tap(Samen));
        ASSERT_TRUE(client->Shows("room")) << client->Said();
        ASSERT_TRUE(client->Tap(AddressField));
        ASSERT_TRUE(client->Type("127.0.0.1")) << client->Said();
        ASSERT_TRUE(client->Tap(CodeField));
        ASSERT_TRUE(client->Type(code)) << client->Said();
        EXPECT_TRUE(DialogShown(client->Shot("3-room-typed"), RoomHeight));
        ASSERT_TRUE(client->Tap(DoeMee));
        auto joined = client->Wait(
            [&](const Trace& t) { return t.localId == seat && t.humans == seat + 1 && t.status == Welcome; });
        ASSERT_TRUE(joined) << "DOE MEE joins in seat " << seat << "\n" << client->Said();
        EXPECT_EQ(joined->code, "-") << "a member holds no code of its own";
    }
    ASSERT_TRUE(host.Wait([](const Trace& t) { return t.humans == 3; })) << host.Said();
    for (PartyWindow* w : all) {
        // The heads-up texts are rewritten ten times a second: three trace lines on, they show three.
        ASSERT_TRUE(w->Wait([](const Trace& t) { return t.humans == 3 && t.dialog == "none"; })) << w->Said();
        ASSERT_TRUE(w->game->Next(30, 3)) << w->Said();
    }
    for (PartyWindow* w : all) {
        Picture p = w->Shot("4-joined");
        EXPECT_TRUE(HudShown(p)) << "every window is back on its heads-up layer";
        EXPECT_FALSE(DialogShown(p, RoomHeight));
    }

    ASSERT_TRUE(host.Tap(MenuButton()));
    ASSERT_TRUE(host.Shows("menu")) << host.Said();
    ASSERT_TRUE(host.Tap(MenuMinigames));
    ASSERT_TRUE(host.Shows("games")) << host.Said();
    EXPECT_TRUE(DialogShown(host.Shot("5-games"), GamesHeight));
    const int plazaRound = host.Last()->round;
    ASSERT_TRUE(host.Tap(SpeelColor));

    const int round = plazaRound + 1;
    for (PartyWindow* w : all)
        ASSERT_TRUE(w->Wait([&](const Trace& t) {
            return t.game == 2 && t.round == round && t.results == 0;
        })) << "every window shows the colour game\n"
            << w->Said();
    // The floor to find, as each draws it, agrees once all three have caught
    // up with the same phase.
    bool agree = false;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!agree && Clock::now() < deadline) {
        auto h = host.Last(), a = first.Last(), b = second.Last();
        agree = h && a && b && h->targetColor == a->targetColor && h->targetColor == b->targetColor &&
                h->round == a->round && h->round == b->round && h->game == 2 && a->game == 2 && b->game == 2;
        if (!agree) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(agree) << host.Said() << first.Said() << second.Said();
    EXPECT_EQ(first.Last()->localId, 1);
    EXPECT_EQ(second.Last()->localId, 2);
    for (PartyWindow* w : all)
        EXPECT_TRUE(HudShown(w->Shot("6-colour-game")));

    // A real space on each client; the host's trace carries that seat's height.
    for (PartyWindow* client : {&first, &second}) {
        const int jumper = client == &first ? 1 : 2;
        ASSERT_TRUE(host.Wait([&](const Trace& t) { return t.heights[jumper] < 0.05f; }))
            << "seat " << jumper << " stands before it jumps";
        auto pressed = Clock::now();
        ASSERT_TRUE(client->Press("space", false));
        auto up = host.Wait([&](const Trace& t) { return t.heights[jumper] > 0.3f; }, 20);
        ASSERT_TRUE(client->Release("space"));
        ASSERT_TRUE(up) << "the jump of seat " << jumper << " reaches the host\n" << host.Said();
        Figure("seat " + std::to_string(jumper) + " jump seen in the host's trace " +
               std::to_string(SecondsSince(pressed)) +
               " s after the key went down (xdotool start and 10 Hz trace included)");
    }

    // The colour game lasts 60 s of the game's time, which three software-drawn
    // windows on a machine busy with other work may take far longer to reach.
    for (PartyWindow* w : all)
        ASSERT_TRUE(
            w->Wait([&](const Trace& t) { return t.game == 2 && t.round == round && t.results == 1; }, 400))
            << "the game ends on every window\n"
            << w->Said();
    for (PartyWindow* w : all)
        ASSERT_TRUE(w->Shows("results")) << w->Said();
    for (PartyWindow* w : all) {
        Picture results = w->Shot("7-results");
        EXPECT_TRUE(DialogShown(results, ResultsHeight));
        EXPECT_GT(ShareOf(results, NaarDePlaza, Turquoise), 0.5) << "NAAR DE PLAZA";
        if (w == &host)
            EXPECT_GT(ShareOf(results, NogEenRonde, Yellow), 0.5) << "the host may start another round";
        else
            EXPECT_LT(ShareOf(results, NogEenRonde, Yellow), 0.1) << "a member may not";
    }

    ASSERT_TRUE(host.Tap(NaarDePlaza));
    for (PartyWindow* w : all) {
        auto plaza =
            w->Wait([&](const Trace& t) { return t.game == 0 && t.round == round + 1 && t.results == 0; });
        ASSERT_TRUE(plaza) << "the host takes everyone back to the plaza\n" << w->Said();
        EXPECT_EQ(plaza->humans, 3) << "nobody left the room";
    }
    EXPECT_EQ(first.Last()->status, Welcome);
    EXPECT_EQ(second.Last()->status, Welcome);
    for (PartyWindow* w : all)
        ASSERT_TRUE(w->Shows("none")) << w->Said();
    for (PartyWindow* w : all) {
        Picture back = w->Shot("8-plaza");
        EXPECT_TRUE(HudShown(back));
        EXPECT_FALSE(DialogShown(back, ResultsHeight)) << "a member's results close on the new round";
    }
}

// ---- Faults ----

class Fault : public ShotsTest {};

// The host dies or freezes in the middle of a game. Every member falls back to
// its own plaza with the lost-connection line, and keeps answering while it
// waits (nothing hangs on a host that stopped without closing anything). A
// frozen host, woken again, has handed both seats back to its bots.
class HostGone : public ShotsTest, public testing::WithParamInterface<int> {};

TEST_P(HostGone, EveryMemberIsBackInItsOwnPlazaWithTheLostLine) {
    const int signal = GetParam();
    HeadlessHost host(folder);
    ASSERT_EQ(host.code.size(), 6u) << host.process.Said();
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    PartyWindow window(display.Name(), folder, "window", host.port, {"--join", "127.0.0.1", host.code});
    ASSERT_TRUE(window.Open(0)) << window.Said();
    ASSERT_TRUE(window.Wait([](const Trace& t) { return t.localId == 1 && t.status == Welcome; }))
        << window.Said();
    Zindle other(host.JoinArgs(), folder, "", "other");
    ASSERT_TRUE(other.StatusShows("localId=2 ")) << other.Said();

    host.process.Say("start 2");
    ASSERT_TRUE(window.Wait([](const Trace& t) { return t.game == 2; })) << window.Said();
    ASSERT_TRUE(other.StatusShows("game=2 ")) << other.Said();

    auto gone = Clock::now();
    host.process.Signal(signal);
    if (signal == SIGSTOP) {
        // While they wait for the silence to end the room, both still answer.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_TRUE(other.StatusShows("game=2 ", 5)) << "a member still answers with its host frozen";
        EXPECT_TRUE(window.Wait([&](const Trace& t) { return t.game == 2 && t.status == Welcome; }, 5))
            << "and so does a window";
    }
    ASSERT_TRUE(other.Shows(std::string(Lost) + "\n", 40)) << other.Said();
    double headlessDelay = SecondsSince(gone);
    auto solo =
        window.Wait([](const Trace& t) { return t.game == 0 && t.localId == 0 && t.status == Lost; }, 40);
    ASSERT_TRUE(solo) << window.Said();
    double windowDelay = SecondsSince(gone);
    Figure(std::string(signal == SIGSTOP ? "SIGSTOP" : "SIGKILL") + ": headless member solo after " +
           std::to_string(headlessDelay) + " s, window member after " + std::to_string(windowDelay) + " s");
    EXPECT_EQ(solo->humans, 1);
    EXPECT_TRUE(other.StatusShows("humans=1 game=0 "));
    std::string out = other.Out();
    EXPECT_NE(out.find("localId=0 status=" + std::string(Lost)), std::string::npos) << out;
    // The heads-up texts are rewritten ten times a second: three trace lines on, they are.
    ASSERT_TRUE(window.Shows("none") && window.game->Next(30, 3)) << window.Said();
    EXPECT_TRUE(HudShown(window.Shot(signal == SIGSTOP ? "host-frozen" : "host-killed")))
        << "the window plays on in its own plaza";

    if (signal == SIGSTOP) {
        host.process.Signal(SIGCONT);
        EXPECT_TRUE(host.process.StatusShows("humans=1 game=2 ")) << host.process.Said();
        host.process.Say("quit");
        EXPECT_EQ(host.process.Wait(30), 0);
    } else {
        EXPECT_EQ(host.process.Wait(30), -100 - SIGKILL);
    }
    window.game->Signal(SIGTERM);
    EXPECT_EQ(window.game->Wait(30), 0) << window.Said();
    other.Say("quit");
    EXPECT_EQ(other.Wait(30), 0) << other.Said();
}

INSTANTIATE_TEST_SUITE_P(Signals, HostGone, testing::Values(SIGKILL, SIGSTOP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Frozen");
                         });

// A member dies or freezes. Its seat is a bot again on the host (a frozen one
// falls silent, and silence ends a seat after ten seconds), while the host's
// own player and the other member walk on and the snapshots keep coming.
class MemberGone : public ShotsTest, public testing::WithParamInterface<int> {};

TEST_P(MemberGone, ItsSeatIsABotAgainAndTheOthersPlayOn) {
    const int signal = GetParam();
    HeadlessHost host(folder);
    ASSERT_EQ(host.code.size(), 6u) << host.process.Said();
    Zindle member(host.JoinArgs(), folder, "", "member");
    ASSERT_TRUE(member.StatusShows("localId=1 ")) << member.Said();
    RawPlayer other(host.port, host.code);
    ASSERT_EQ(other.WaitForSeat(), 2);
    other.Walk();
    ASSERT_TRUE(host.process.StatusShows("humans=3 ")) << host.process.Said();
    ASSERT_TRUE(SeatIsBot(other, 3, 10)) << "a snapshot arrived";
    EXPECT_FALSE(other.Latest()->players[1].bot);

    auto gone = Clock::now();
    int before = other.Snapshots();
    member.Signal(signal);
    ASSERT_TRUE(SeatIsBot(other, 1, 40)) << "seat 1 goes back to its bot\n" << host.process.Said();
    double delay = SecondsSince(gone);
    int during = other.Snapshots() - before;
    Figure(std::string(signal == SIGSTOP ? "SIGSTOP" : "SIGKILL") + ": seat 1 a bot again after " +
           std::to_string(delay) + " s; the other member got " + std::to_string(during) +
           " snapshots meanwhile");
    EXPECT_TRUE(host.process.StatusShows("humans=2 "));
    EXPECT_FALSE(other.Latest()->players[2].bot) << "the other member keeps its seat";
    EXPECT_FALSE(other.Closed());
    EXPECT_GT(during, 0);

    EXPECT_TRUE(SeatMoves(other, 2)) << "the other member's input still walks seat 2";
    host.process.Say("input -0.7 0.7 0");
    EXPECT_TRUE(SeatMoves(other, 0)) << "the host's own input still walks seat 0";
    host.process.Say("input 0 0 0");

    if (signal == SIGSTOP) member.Signal(SIGCONT);
    host.process.Say("quit");
    EXPECT_EQ(host.process.Wait(30), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, MemberGone, testing::Values(SIGKILL, SIGSTOP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Frozen");
                         });

// Seven players fill seats 1 to 7; the eighth joiner is told the room is full
// and plays solo, and the seven keep their seats.
TEST_F(Fault, AnEighthJoinerIsToldTheRoomIsFull) {
    HeadlessHost host(folder);
    ASSERT_EQ(host.code.size(), 6u) << host.process.Said();
    std::vector<std::unique_ptr<RawPlayer>> seven;
    for (int seat = 1; seat <= 7; ++seat) {
        seven.push_back(std::make_unique<RawPlayer>(host.port, host.code));
        ASSERT_EQ(seven.back()->WaitForSeat(), seat);
    }
    ASSERT_TRUE(host.process.StatusShows("humans=8 ")) << host.process.Said();

    Zindle eighth(host.JoinArgs(), folder, "", "eighth");
    ASSERT_TRUE(eighth.Shows("Kamer is vol (8 spelers).\n")) << eighth.Said();
    EXPECT_TRUE(eighth.StatusShows("humans=1 game=0 round=2 localId=0 status=Kamer is vol (8 spelers)."))
        << "solo in a fresh plaza, the refusal still shown";
    EXPECT_TRUE(host.process.StatusShows("humans=8 "));
    for (auto& player : seven)
        EXPECT_FALSE(player->Closed());
    eighth.Say("quit");
    EXPECT_EQ(eighth.Wait(30), 0);
    host.process.Say("quit");
    EXPECT_EQ(host.process.Wait(30), 0);
}

// Nobody listens on the port: the connect is refused at once and the player
// stays solo, its plaza untouched.
TEST_F(Fault, AJoinWhereNobodyListensSaysThereIsNoConnection) {
    const std::uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    Zindle guest({"--headless", "--join", "127.0.0.1", "123456", "--port", std::to_string(port)}, folder, "",
                 "guest");
    ASSERT_TRUE(guest.Shows("Geen verbinding. Controleer wifi, adres en firewall.\n")) << guest.Said();
    EXPECT_TRUE(guest.StatusShows(
        "humans=1 game=0 round=1 localId=0 status=Geen verbinding. Controleer wifi, adres en firewall."))
        << "still solo in the first plaza";
    guest.Say("quit");
    EXPECT_EQ(guest.Wait(30), 0);
}

// A member that joins and then never reads, while still sending its input.
// The host must neither stall the others (the snapshots keep coming at their
// pace) nor hold what the stalled one does not take: its memory stays flat
// over thirty seconds.
TEST_F(Fault, AMemberThatStopsReadingStallsNobodyAndCostsTheHostNoMemory) {
    HeadlessHost host(folder);
    ASSERT_EQ(host.code.size(), 6u) << host.process.Said();
    RawPlayer reader(host.port, host.code);
    ASSERT_EQ(reader.WaitForSeat(), 1);
    RawPlayer stalled(host.port, host.code, false);
    ASSERT_TRUE(stalled.Connected());
    ASSERT_TRUE(host.process.StatusShows("humans=3 ")) << host.process.Said();
    reader.Walk();

    std::vector<long> resident;
    std::optional<double> dropped;
    auto start = Clock::now();
    int before = reader.Snapshots();
    while (SecondsSince(start) < 30) {
        resident.push_back(host.process.ResidentKiB());
        auto state = reader.Latest();
        if (!dropped && state && state->players[2].bot) dropped = SecondsSince(start);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    double elapsed = SecondsSince(start);
    int snapshots = reader.Snapshots() - before;
    std::ostringstream samples;
    for (long kib : resident)
        samples << kib << ' ';
    Figure("reader got " + std::to_string(snapshots) + " snapshots in " + std::to_string(elapsed) +
           " s, longest gap " + std::to_string(reader.LongestGap()) + " s; stalled seat 2 " +
           (dropped ? "a bot again after " + std::to_string(*dropped) + " s" : std::string("still held")) +
           "; host VmRSS KiB each second: " + samples.str());

    EXPECT_GT(snapshots, static_cast<int>(elapsed * 10 / 3)) << "the reader's snapshots keep coming";
    EXPECT_TRUE(SeatMoves(reader, 1)) << "and its input still walks its seat";
    ASSERT_GE(resident.size(), 20u);
    ASSERT_GT(resident.front(), 0);
    // After the first seconds' warm-up the host holds no more than it did.
    long settled = *std::min_element(resident.begin() + 5, resident.end());
    long peak = *std::max_element(resident.begin() + 5, resident.end());
    EXPECT_LT(peak - settled, 8 * 1024) << samples.str();
    host.process.Say("quit");
    EXPECT_EQ(host.process.Wait(30), 0);
}

} // namespace
