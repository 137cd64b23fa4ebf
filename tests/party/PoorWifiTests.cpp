// The party over a poor home Wi-Fi: a `zindle --headless --host` and its
// members each in a network namespace of their own, every link delayed by a
// wire filter and every device losing a share of what it sends
// (scripts/wifi-network builds it; 10.213.0.0/24 exists only in there). While
// everyone walks, every member traces what it shows each frame. At the end
// nobody has dropped and every input reached the host in seq order; the round
// trip under load and the members' figures are printed, and the same party
// over loopback prints its own to compare. A member's stick pushed after a
// stop should show its own seat moving within 50 ms (median): printed, with
// a line when it is above. The members' places have goals that fail the
// test: no seat jumps more than 0.25 m between two frames while everyone
// walks, and a snapshot landing corrects the own seat by at most 5 cm
// (median) over the Wi-Fi.
// With two members or more, the last joins over the host's WebSocket, as a
// phone's page does, beside the others over TCP.
//
// ZINDLE_WIFI_SECONDS (30) sets each party's length, ZINDLE_WIFI_MEMBERS (3,
// at most 7) the members beside the host; scripts/poor-wifi runs the long
// form. The Wi-Fi party needs root, `ip netns`, nft and the VDE switch and
// wire filter, and is skipped without them.

#include "Runtime/PartySimulation/PartySimulation.h"
#include "tests/support/HeadlessProcess.h"
#include "tests/support/PartyMembers.h"
#include "tests/support/WebClientFolder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zindle::test {
namespace {

namespace fs = std::filesystem;

constexpr int Seats = party::Seats;
// Per link and direction, so device to device is 80 ± 40 ms one way.
constexpr int LinkDelayMs = 40;
constexpr int LinkJitterMs = 20;
// Each device drops this share of what it sends.
constexpr int LossPercent = 2;
// The window's world view glides every avatar toward its shown place at this
// rate, exponentially in the frame's length (WorldView's follow in Draw.cpp).
constexpr double ViewFollowRate = 18;

// The goals for what a member shows.
constexpr double MoveGoalMs = 50;
constexpr double JumpGoal = 0.25;
constexpr double CorrectionGoal = 0.05; // over the Wi-Fi
// The largest jump is judged on frames no longer than this (s).
constexpr double JudgedFrame = 1.0 / 40;
// A seat standing still that has moved this far has started to walk.
constexpr double MovedDistance = 0.01;
// Every so often one member stops, stands until its own seat has settled, and
// walks on, timed from the input said to the first trace of its seat moving.
constexpr double StopEvery = 1.6;
constexpr double StopFor = 0.9;
constexpr double MoveWithin = 0.8;
// Landings are counted as corrections once the member has walked this long.
constexpr double SteadyAfter = 0.5;

std::string Tail(const std::string& text, std::size_t size = 3000) {
    return text.size() > size ? "…" + text.substr(text.size() - size) : text;
}

// Runs `work` inside the network namespace `ns` on this thread, then brings
// the thread back: sockets it opens and processes it starts live in there.
// On this thread, not one of its own, because a child is tied to the thread
// that started it and is ended when that thread ends. False when the
// namespace could not be entered.
bool InNamespace(const std::string& ns, const std::function<void()>& work) {
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = own >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (entered) {
        work();
        // Coming home cannot fail short of the kernel losing our own namespace.
        if (::setns(own, CLONE_NEWNET) != 0) std::abort();
    }
    if (fd >= 0) ::close(fd);
    if (own >= 0) ::close(own);
    return entered;
}

bool OnPath(const std::string& tool) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::istringstream dirs(path + ":/usr/sbin:/sbin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
    return false;
}

// The Wi-Fi of this test process (scripts/wifi-network), taken down again
// however the test ends.
class WifiNetwork {
public:
    // Why no Wi-Fi can be made here, or "" when it can.
    static std::string Unavailable() {
        if (::geteuid() != 0) return "network namespaces need root";
        for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"})
            if (!OnPath(tool)) return std::string(tool) + " is not installed";
        if (::access("/dev/net/tun", R_OK | W_OK) != 0) return "no /dev/net/tun for the wire filters' taps";
        const std::string probe = "zwifi-probe-" + std::to_string(::getpid());
        const bool made = Shell("ip netns add " + probe);
        const bool filters = made && Shell("ip netns exec " + probe + " nft list tables");
        if (made) Shell("ip netns delete " + probe);
        if (!made) return "ip netns cannot make a network namespace here";
        if (!filters) return "nft does not work inside a network namespace here";
        return "";
    }

    explicit WifiNetwork(int devices) : id(std::to_string(::getpid())) {
        const fs::path log = fs::temp_directory_path() / ("zindle-wifi-" + id + ".log");
        up =
            Shell(Script() + " up " + id + " " + std::to_string(devices) + " " + std::to_string(LinkDelayMs) +
                      " " + std::to_string(LinkJitterMs) + " " + std::to_string(LossPercent),
                  log);
        std::ifstream in(log);
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fs::remove(log);
    }
    WifiNetwork(const WifiNetwork&) = delete;
    WifiNetwork& operator=(const WifiNetwork&) = delete;
    ~WifiNetwork() { Shell(Script() + " down " + id); }

    bool Up() const { return up; }
    const std::string& Said() const { return said; }
    std::string Namespace(int device) const { return "zwifi-" + id + "-" + std::to_string(device); }
    static std::string Address(int device) { return "10.213.0." + std::to_string(device + 1); }

private:
    static std::string Script() { return "'" + std::string(ZINDLE_WIFI_SCRIPT) + "'"; }
    static bool Shell(const std::string& command, const fs::path& log = "/dev/null") {
        return std::system((command + " </dev/null >" + log.string() + " 2>&1").c_str()) == 0;
    }

    std::string id;
    bool up = false;
    std::string said;
};

// Round trips of ICMP echoes from one namespace to an address, on a thread of
// their own while the party plays; bounded in count and time.
class Pinger {
public:
    Pinger(const std::string& ns, const std::string& address, int count, double interval)
        : worker([this, ns, address, count, interval] {
              InNamespace(ns, [&] { Run(address, count, interval); });
          }) {}
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;
    ~Pinger() { Finish(); }

    // Ends the echoes after the one on its way; the round trips in ms and how many got no answer.
    std::pair<std::vector<double>, int> Results() {
        Finish();
        return {rtts, lost};
    }

private:
    static std::uint16_t Checksum(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i + 1 < size; i += 2)
            sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
        if (size % 2) sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        return htons(static_cast<std::uint16_t>(~sum));
    }

    void Run(const std::string& address, int count, double interval) {
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        const auto id = static_cast<std::uint16_t>(::getpid());
        for (int n = 0; n < count && !stop; ++n) {
            const auto sent = Clock::now();
            icmphdr echo{};
            echo.type = ICMP_ECHO;
            echo.un.echo.id = htons(id);
            echo.un.echo.sequence = htons(static_cast<std::uint16_t>(n));
            echo.checksum = Checksum(&echo, sizeof echo);
            if (::sendto(fd, &echo, sizeof echo, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
                ++lost;
                continue;
            }
            // An echo that has not come back within a second counts as lost.
            bool answered = false;
            while (!answered && Clock::now() - sent < std::chrono::seconds(1)) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                unsigned char packet[256];
                const ssize_t got = ::recv(fd, packet, sizeof packet, 0);
                if (got < static_cast<ssize_t>(sizeof(iphdr))) continue;
                const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
                if (static_cast<std::size_t>(got) < header + sizeof(icmphdr)) continue;
                icmphdr reply;
                std::memcpy(&reply, packet + header, sizeof reply);
                answered = reply.type == ICMP_ECHOREPLY && ntohs(reply.un.echo.id) == id &&
                           ntohs(reply.un.echo.sequence) == static_cast<std::uint16_t>(n);
            }
            if (answered)
                rtts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            else
                ++lost;
            std::this_thread::sleep_until(sent + std::chrono::duration<double>(interval));
        }
        ::close(fd);
    }

    void Finish() {
        stop = true;
        if (worker.joinable()) worker.join();
    }

    std::atomic<bool> stop = false;
    std::vector<double> rtts;
    int lost = 0;
    std::thread worker;
};

struct Place {
    double x = 0, y = 0, z = 0;
};

double Distance(const Place& a, const Place& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// One line of a headless --trace. A game that does not predict its own seat
// traces no corrections.
struct Frame {
    double dt = 0, elapsed = 0;
    int game = -1, round = -1, localId = -1;
    std::optional<long long> corrections;
    double correction = 0;
    std::vector<Place> seats;
};

std::optional<Frame> ReadFrame(const std::string& line) {
    Frame f;
    long long number = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "trace frame=%lld dt=%lf game=%d round=%d elapsed=%lf localId=%d %n",
                    &number, &f.dt, &f.game, &f.round, &f.elapsed, &f.localId, &used) != 6 ||
        used == 0)
        return std::nullopt;
    long long corrections = 0;
    int more = 0;
    if (std::sscanf(line.c_str() + used, "corrections=%lld correction=%lf %n", &corrections, &f.correction,
                    &more) == 2 &&
        more > 0) {
        f.corrections = corrections;
        used += more;
    }
    if (line.compare(static_cast<std::size_t>(used), 6, "seats=") != 0) return std::nullopt;
    std::istringstream seats(line.substr(static_cast<std::size_t>(used) + 6));
    for (std::string seat; seats >> seat;) {
        Place p;
        if (std::sscanf(seat.c_str(), "%lf,%lf,%lf", &p.x, &p.y, &p.z) != 3) return std::nullopt;
        f.seats.push_back(p);
    }
    if (f.seats.size() != Seats) return std::nullopt;
    return f;
}

// The share `q` (0..1) of the values lies at or below it; 0 without values.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    const auto at =
        std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

double Median(std::vector<double> values) {
    return Quantile(std::move(values), 0.5);
}

// What one process's frames showed. Of the avatars that are not its own,
// every frame's shown place and the place the world view would draw, gliding
// toward it; of every seat, the largest jump; of its own, the corrections a
// snapshot made while it walked steadily (as the trace says, or else the jump
// its own seat made when a snapshot landed). A new world (another game or
// round) puts everyone in place at once, as the view does, and counts no jump.
class Watch {
public:
    // Only seats below `seats` are watched.
    explicit Watch(int seats = Seats) : watched(static_cast<std::size_t>(seats)) {}

    void Take(const Frame& f) {
        ++frames;
        const bool sameWorld = last && last->game == f.game && last->round == f.round;
        if (sameWorld) {
            // A frame that a busy machine made long moves every seat further
            // by rights: only frames at about the display's rate are judged,
            // and each as if it had been 1/60 s.
            if (f.dt <= JudgedFrame) {
                ++judged;
                const double scale = 1.0 / 60 / std::max(f.dt, 1.0 / 60);
                for (std::size_t s = 0; s < watched; ++s)
                    anyJump = std::max(anyJump, scale * Distance(last->seats[s], f.seats[s]));
            }
            const auto own = static_cast<std::size_t>(f.localId);
            if (f.corrections) {
                traced = true;
                if (steady && last->corrections && *f.corrections > *last->corrections)
                    corrections.push_back(f.correction);
            } else if (steady && f.elapsed != last->elapsed && own < f.seats.size()) {
                corrections.push_back(Distance(last->seats[own], f.seats[own]));
            }
        }
        const double follow = std::clamp(1 - std::exp(-ViewFollowRate * f.dt), 0.0, 1.0);
        if (sameWorld) {
            if (f.elapsed != last->elapsed) {
                longestSame = std::max(longestSame, sinceSnapshot);
                sinceSnapshot = 0;
            }
            sinceSnapshot += f.dt;
            for (std::size_t s = 0; s < watched; ++s) {
                if (static_cast<int>(s) == f.localId) continue;
                const double step = Distance(last->seats[s], f.seats[s]);
                shownJump = std::max(shownJump, step);
                if (step > 0) shownSteps.push_back(step);
                const Place was = glided[s];
                const Place& to = f.seats[s];
                glided[s] = {was.x + (to.x - was.x) * follow, was.y + (to.y - was.y) * follow,
                             was.z + (to.z - was.z) * follow};
                const double drawn = Distance(was, glided[s]);
                viewJump = std::max(viewJump, drawn);
                viewSteps.push_back(drawn);
            }
        } else {
            std::copy(f.seats.begin(), f.seats.end(), glided.begin());
            sinceSnapshot = 0;
        }
        last = f;
    }

    // Where the own seat was shown in the latest frame.
    std::optional<Place> Own() const {
        if (!last || last->localId < 0 || static_cast<std::size_t>(last->localId) >= last->seats.size())
            return std::nullopt;
        return last->seats[static_cast<std::size_t>(last->localId)];
    }

    long frames = 0;
    double shownJump = 0, viewJump = 0;
    double anyJump = 0;              // of any seat, the own one too, in judged frames
    long judged = 0;                 // frames no longer than JudgedFrame
    bool steady = false;             // set by the caller: the own seat walks on as it did
    bool traced = false;             // the trace said what corrected the own seat
    std::vector<double> corrections; // m
    double longestSame = 0;          // seconds one snapshot stayed on show
    std::vector<double> shownSteps, viewSteps;

private:
    std::size_t watched;
    std::optional<Frame> last;
    std::array<Place, Seats> glided{};
    double sinceSnapshot = 0;
};

// Takes every line a process has written so far: traces into `watch`, the rest into `seen`.
void Drain(Zindle& process, Watch& watch) {
    while (auto line = process.Line(0)) {
        if (auto frame = ReadFrame(*line))
            watch.Take(*frame);
        else
            process.seen += *line + "\n";
    }
}

// Where a party's processes run: by the Wi-Fi's namespaces, or on loopback.
struct Placement {
    const WifiNetwork* wifi = nullptr;
    std::string hostAddress = "127.0.0.1";
};

std::unique_ptr<Zindle> Start(const Placement& where, int device, std::vector<std::string> args) {
    if (!where.wifi) return std::make_unique<Zindle>(std::move(args));
    std::unique_ptr<Zindle> process;
    InNamespace(where.wifi->Namespace(device), [&] { process = std::make_unique<Zindle>(std::move(args)); });
    return process;
}

std::string Figure(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f m", metres);
    return text;
}

// A host and `members` members play the plaza for `seconds`, everyone walking
// a circle of their own; the host also walks. Checks that nobody dropped and
// every input arrived in order, and prints what the members showed.
void PlayParty(const Placement& where, const char* name, int members, int seconds, Pinger* pinger = nullptr) {
    const std::string port = FreePort();
    const std::string webPort = FreePort();
    ASSERT_FALSE(port.empty() || webPort.empty());
    std::unique_ptr<Zindle> host = Start(where, 0,
                                         {"--headless", "--host", "--trace", "--port", port, "--web-port",
                                          webPort, "--web-client", WebClientFolder().string()});
    ASSERT_TRUE(host && host->Started());
    const std::string code = RoomCodeOf(*host);
    ASSERT_EQ(code.size(), 6u) << host->seen;
    if (where.wifi) {
        EXPECT_NE(host->seen.find("Hostadres: " + where.hostAddress), std::string::npos) << host->seen;
    }
    Watch hostWatch(members + 1); // the members' seats: they walk at full speed

    std::vector<std::unique_ptr<Zindle>> member;
    std::vector<Watch> watch(static_cast<std::size_t>(members), Watch());
    for (int i = 0; i < members; ++i) {
        std::vector<std::string> args{"--headless", "--trace",    "--join", where.hostAddress, code, "--port",
                                      port,         "--web-port", webPort};
        // The last member is a phone's page as far as the room can tell: it joins over WebSocket.
        if (members >= 2 && i == members - 1) args.push_back("--websocket");
        member.push_back(Start(where, i + 1, std::move(args)));
        Zindle& m = *member.back();
        ASSERT_TRUE(m.Started());
        // Lost packets only make the join slower.
        ASSERT_TRUE(m.LineStarting("Verbonden met familiekamer", 4 * Patience)) << Tail(m.seen);
        ASSERT_TRUE(m.StatusShows("localId=" + std::to_string(i + 1) + " ", 4 * Patience)) << Tail(m.seen);
        m.seen.clear();
        Drain(*host, hostWatch);
    }
    ASSERT_TRUE(host->StatusShows("humans=" + std::to_string(members + 1) + " ", 4 * Patience))
        << Tail(host->seen);

    const auto start = Clock::now();
    auto since = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    InputPacer pacer(start);
    // The members stop in turn: which one stands, since when, and when each walked on.
    int stops = 0, standing = -1;
    double stoodAt = 0, nextStop = SteadyAfter;
    std::vector<double> walkingSince(static_cast<std::size_t>(members), 0);
    std::vector<double> moveMs;
    int stillStanding = 0;
    for (;;) {
        const double t = since();
        if (t >= seconds) break;
        if (standing < 0 && t >= nextStop) {
            standing = stops++ % members;
            stoodAt = t;
            member[static_cast<std::size_t>(standing)]->Say("input 0 0 0");
        }
        for (int p = 0; p <= members; ++p) {
            // Full speed round a circle, each player at its own pace.
            if (p - 1 != standing)
                (p == 0 ? *host : *member[static_cast<std::size_t>(p - 1)]).Say(WalkInput(p, t));
        }
        Drain(*host, hostWatch);
        for (int i = 0; i < members; ++i) {
            Watch& w = watch[static_cast<std::size_t>(i)];
            w.steady = i != standing && t - walkingSince[static_cast<std::size_t>(i)] >= SteadyAfter;
            Drain(*member[static_cast<std::size_t>(i)], w);
        }
        if (standing >= 0 && t - stoodAt >= StopFor) {
            // Its seat has settled where it stands: push the stick and read its
            // frames as they come until the own seat moves.
            Zindle& m = *member[static_cast<std::size_t>(standing)];
            Watch& w = watch[static_cast<std::size_t>(standing)];
            const std::optional<Place> stood = w.Own();
            // The test's loop runs in step with the members' frames; each push
            // comes at another point of a step, spread evenly over it.
            const double into = std::fmod(stops * 0.6180339887, 1.0) * PartySimulation::Tick;
            std::this_thread::sleep_for(std::chrono::duration<double>(into));
            m.Say(WalkInput(standing + 1, t));
            const auto pushed = Clock::now();
            bool moved = false;
            while (!moved && Clock::now() - pushed < std::chrono::duration<double>(MoveWithin)) {
                auto line = m.Line(MoveWithin - std::chrono::duration<double>(Clock::now() - pushed).count());
                if (!line) continue;
                auto frame = ReadFrame(*line);
                if (!frame) {
                    m.seen += *line + "\n";
                    continue;
                }
                w.Take(*frame);
                moved = stood && w.Own() && Distance(*stood, *w.Own()) > MovedDistance;
            }
            if (moved)
                moveMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pushed).count());
            else
                ++stillStanding;
            walkingSince[static_cast<std::size_t>(standing)] = since();
            standing = -1;
            nextStop = since() + StopEvery - StopFor;
        }
        pacer.Wait();
    }

    // Nobody dropped: every member still in its seat, the host still counting them all.
    std::vector<long long> sent(static_cast<std::size_t>(members), -1);
    for (int i = 0; i < members; ++i) {
        Zindle& m = *member[static_cast<std::size_t>(i)];
        EXPECT_TRUE(m.StatusShows("localId=" + std::to_string(i + 1) + " status=Verbonden met familiekamer",
                                  4 * Patience))
            << Tail(m.seen);
        auto inputs = InputsSent(m, 4 * Patience);
        ASSERT_TRUE(inputs) << Tail(m.seen);
        sent[static_cast<std::size_t>(i)] = *inputs;
        EXPECT_GT(sent[static_cast<std::size_t>(i)], static_cast<long long>(seconds)) << "one input per step";
        EXPECT_EQ(m.seen.find("Verbinding verbroken"), std::string::npos) << Tail(m.seen);
    }
    EXPECT_TRUE(host->StatusShows("humans=" + std::to_string(members + 1) + " ", 4 * Patience));

    // Every input sent reached the host and was taken in seq order: the host's
    // seq caught up with each member's, as many taken as that seq, none refused.
    std::optional<HostStats> taken = AwaitInputsTaken(*host, sent, 4 * Patience);
    ASSERT_TRUE(taken) << Tail(host->seen);
    ExpectInputsTakenInOrder(*taken, members, "[" + std::string(name) + "] ");

    if (pinger) {
        auto [rtts, lost] = pinger->Results();
        EXPECT_FALSE(rtts.empty()) << "no echo came back";
        if (!rtts.empty())
            std::printf("[%s] round trip member 1 to host under load: min %.0f median %.0f max %.0f ms, "
                        "%zu echoes, %d lost\n",
                        name, *std::min_element(rtts.begin(), rtts.end()), Median(rtts),
                        *std::max_element(rtts.begin(), rtts.end()),
                        rtts.size() + static_cast<std::size_t>(lost), lost);
    }

    // What the members showed. The host's own view gives the normal walking step.
    Watch all;
    for (const Watch& w : watch) {
        EXPECT_GT(w.frames, seconds * 10) << "a member traces every frame";
        EXPECT_GT(w.shownJump, 0) << "the remote avatars walked";
        all.frames += w.frames;
        all.shownJump = std::max(all.shownJump, w.shownJump);
        all.viewJump = std::max(all.viewJump, w.viewJump);
        all.longestSame = std::max(all.longestSame, w.longestSame);
        all.shownSteps.insert(all.shownSteps.end(), w.shownSteps.begin(), w.shownSteps.end());
        all.viewSteps.insert(all.viewSteps.end(), w.viewSteps.begin(), w.viewSteps.end());
    }
    const double step = Median(hostWatch.shownSteps);
    std::printf("[%s] walking on the host: %s a step of the simulation (%.1f m/s, %s in a frame of 1/60 s)\n",
                name, Figure(step).c_str(), step / PartySimulation::Tick,
                Figure(step / PartySimulation::Tick / 60).c_str());
    std::printf("[%s] remote avatars on the members, %ld frames: a new snapshot moves them %s (median), "
                "largest jump between two frames %s as shown, %s as the window draws it (median step %s); "
                "longest on one snapshot %.2f s\n",
                name, all.frames, Figure(Median(all.shownSteps)).c_str(), Figure(all.shownJump).c_str(),
                Figure(all.viewJump).c_str(), Figure(Median(all.viewSteps)).c_str(), all.longestSame);
    std::vector<double> corrections;
    bool traced = true;
    for (const Watch& w : watch) {
        all.anyJump = std::max(all.anyJump, w.anyJump);
        all.judged += w.judged;
        corrections.insert(corrections.end(), w.corrections.begin(), w.corrections.end());
        traced = traced && w.traced;
    }
    const double moveMedian = Median(moveMs);
    std::printf(
        "[%s] own seat on the members: a stick pushed after a stop shows it moving in %.0f ms (median), "
        "%.0f ms (90th percentile) of %zu stops, %d still standing after %.1f s; a snapshot landing "
        "%s %s (median of %zu, 90th percentile %s); largest jump of any seat between two frames %s "
        "(of %ld frames up to 1/40 s, each as if 1/60 s)\n",
        name, moveMedian, Quantile(moveMs, 0.9), moveMs.size(), stillStanding, MoveWithin,
        traced ? "corrects it" : "moves it (nothing predicted)", Figure(Median(corrections)).c_str(),
        corrections.size(), Figure(Quantile(corrections, 0.9)).c_str(), Figure(all.anyJump).c_str(),
        all.judged);
    if (moveMedian > MoveGoalMs)
        std::printf("[%s] the stick's median is above the goal of %.0f ms\n", name, MoveGoalMs);
    std::fflush(stdout);

    // The goals.
    EXPECT_GT(stops, 0);
    // The stick's time is a figure to read, never a test's verdict: a busy
    // machine would fail it.
    EXPECT_EQ(stillStanding, 0) << "every stick pushed moved the own seat";
    EXPECT_GT(all.judged, 0);
    EXPECT_LE(all.anyJump, JumpGoal) << "largest jump of a seat between two frames while walking, m";
    EXPECT_FALSE(corrections.empty());
    if (where.wifi) {
        EXPECT_LE(Median(corrections), CorrectionGoal)
            << "a snapshot landing corrects the own seat, median in m";
    }

    QuitAll(member, *host);
}

struct Length {
    int members = 0, seconds = 0;
};

std::optional<Length> PartyLength() {
    auto members = WholeNumberSetting("ZINDLE_WIFI_MEMBERS", 3, 7);
    auto seconds = WholeNumberSetting("ZINDLE_WIFI_SECONDS", 30, 24 * 3600);
    if (!members || !seconds) return std::nullopt;
    return Length{*members, *seconds};
}

TEST(PartyOverPoorWifi, NobodyDropsInputsArriveInOrderAndRemoteAvatarsAreTraced) {
    auto length = PartyLength();
    ASSERT_TRUE(length)
        << "ZINDLE_WIFI_MEMBERS must be 1 to 7 and ZINDLE_WIFI_SECONDS a positive whole number";
    if (std::string why = WifiNetwork::Unavailable(); !why.empty())
        GTEST_SKIP() << "no Wi-Fi of namespaces on this machine: " << why;

    WifiNetwork wifi(length->members + 1);
    ASSERT_TRUE(wifi.Up()) << wifi.Said();
    const Placement where{&wifi, WifiNetwork::Address(0)};
    // Echoes five times a second while the party plays.
    Pinger pinger(wifi.Namespace(1), where.hostAddress, std::min(5 * length->seconds, 1000), 0.2);
    PlayParty(where, "poor Wi-Fi", length->members, length->seconds, &pinger);
}

TEST(PartyOverLoopback, TheSamePartyForComparison) {
    auto length = PartyLength();
    ASSERT_TRUE(length)
        << "ZINDLE_WIFI_MEMBERS must be 1 to 7 and ZINDLE_WIFI_SECONDS a positive whole number";
    PlayParty(Placement{}, "loopback", length->members, length->seconds);
}

} // namespace
} // namespace zindle::test
