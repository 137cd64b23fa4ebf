/*
 * These tests pin down how a scene orders, hides, finds and frees its nodes, and when components
 * hear about it. Most lifecycle tests attach a Recorder to nodes of a small named forest, drive
 * the scene by hand with the Dispatch calls and EndFrame, and then compare the shared log. Destroy
 * only marks a subtree, which disappears from searches and dispatches at once; EndFrame, or the
 * end of the scene, tells the components and frees them. A Log is declared before its Scene,
 * because components still write to it while the scene is torn down.
 */
#include "platform/scene/Material.h"
#include "platform/scene/Scene.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zindle {
namespace {

// Every lifecycle call lands in one log, as "<node>:<call>".
struct Log {
    std::vector<std::string> lines;
    // Matches whole lines only, so "a:Frame" does not count "a1:Frame".
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : lines)
            n += l == line;
        return n;
    }
};

// Writes each lifecycle call to the log before running its optional callback, so the order in the
// log holds even when a callback destroys or creates nodes. It keeps a reference to the log, which
// must outlive the component.
class Recorder : public Component {
public:
    explicit Recorder(Log& log, std::function<void(Recorder&)> onFrame = {})
        : log(log), onFrame(std::move(onFrame)) {}
    // Uses the name copied in Created, so nothing here has to reach the node while it is being
    // torn down.
    ~Recorder() override { log.lines.push_back(name + ":freed"); }

    // The node is already reachable here, and the name stays empty until this call. AddComponent
    // makes the call before it returns, as the lifecycle order test checks.
    void Created() override {
        name = GetNode().Name();
        log.lines.push_back(name + ":Created");
    }
    void Frame() override {
        log.lines.push_back(name + ":Frame");
        if (onFrame) onFrame(*this);
    }
    void Paused() override { log.lines.push_back(name + ":Paused"); }
    void Resumed() override { log.lines.push_back(name + ":Resumed"); }
    void Destroyed() override {
        log.lines.push_back(name + ":Destroyed");
        if (onDestroyed) onDestroyed(*this);
    }

    Log& log;
    std::string name;
    std::function<void(Recorder&)> onFrame;
    std::function<void(Recorder&)> onDestroyed;
};

// Collects names in visiting order. When keepGoing returns false the node itself is still listed,
// but the nodes below it are skipped; the traversal then goes on with its siblings.
std::vector<std::string> Names(const Scene& scene, const std::function<bool(Node&)>& keepGoing = {}) {
    std::vector<std::string> names;
    scene.Traverse([&](Node& n) {
        names.push_back(n.Name());
        return keepGoing ? keepGoing(n) : true;
    });
    return names;
}

// a ── a1 ── a11
//  └── a2
// b ── b1
void BuildForest(Scene& scene) {
    Node& a = scene.CreateNode("a");
    Node& a1 = scene.CreateNode("a1", &a);
    scene.CreateNode("a11", &a1);
    scene.CreateNode("a2", &a);
    Node& b = scene.CreateNode("b");
    scene.CreateNode("b1", &b);
}

TEST(Scene, TraversesDepthFirstInPreOrder) {
    Scene scene;
    BuildForest(scene);
    using Names_ = std::vector<std::string>;
    EXPECT_EQ(Names(scene), (Names_{"a", "a1", "a11", "a2", "b", "b1"}));
    // Stopping at a1 loses only a11: a2 and the tree under b still follow.
    EXPECT_EQ(Names(scene, [](Node& n) { return n.Name() != "a1"; }), (Names_{"a", "a1", "a2", "b", "b1"}));

    std::vector<std::string> below;
    Scene::Traverse(*scene.Find("a"), [&](Node& n) {
        below.push_back(n.Name());
        return true;
    });
    EXPECT_EQ(below, (Names_{"a", "a1", "a11", "a2"}));

    // Nodes made during a traversal never invalidate it.
    int visited = 0;
    // The new nodes are appended below the node being visited, so the same traversal reaches them:
    // 6 from the forest plus 100 extras make 106.
    scene.Traverse([&](Node& n) {
        if (n.Name() == "a") {
            for (int i = 0; i < 100; ++i)
                scene.CreateNode("extra", &n);
        }
        ++visited;
        return true;
    });
    EXPECT_EQ(visited, 106);
}

TEST(Scene, FindsTheFirstLivingNodeByName) {
    Scene scene;
    BuildForest(scene);
    Node& twin = scene.CreateNode("a2", scene.Find("b"));
    // Child(1) of a is the original a2. The twin under b comes later in pre-order, so it must not
    // be returned yet.
    EXPECT_EQ(scene.Find("a2"), &scene.Find("a")->Child(1));
    scene.Destroy(*scene.Find("a"));
    // No EndFrame has run: a destroyed subtree drops out of the search right away, which uncovers
    // the twin.
    EXPECT_EQ(scene.Find("a2"), &twin);
    EXPECT_EQ(scene.Find("a11"), nullptr);
    EXPECT_EQ(scene.Find("nobody"), nullptr);
}

TEST(Scene, FindsUnderANodeWithinItsSubtreeOnly) {
    // Two kids with the same part names; the second also has a hat whose trim is an "Arm_L".
    Scene scene;
    Node* kids[2];
    for (Node*& kid : kids) {
        kid = &scene.CreateNode("Kid");
        Node& body = scene.CreateNode("Body", kid);
        scene.CreateNode("Arm_L", &body);
    }
    // The hat is added after the body, so its own Arm_L comes second in pre-order and is found
    // only once the body is gone.
    Node& hat = scene.CreateNode("Hat", kids[1]);
    scene.CreateNode("Arm_L", &hat);

    EXPECT_EQ(Scene::FindUnder(*kids[0], "Arm_L"), &kids[0]->Child(0).Child(0));
    EXPECT_EQ(Scene::FindUnder(*kids[1], "Arm_L"), &kids[1]->Child(0).Child(0))
        << "pre-order: the body first";
    EXPECT_EQ(Scene::FindUnder(*kids[1], "Kid"), kids[1]) << "the node itself counts";
    EXPECT_EQ(Scene::FindUnder(kids[0]->Child(0), "Kid"), nullptr) << "never above";
    EXPECT_EQ(Scene::FindUnder(*kids[0], "Hat"), nullptr) << "never beside";

    scene.Destroy(kids[1]->Child(0));
    EXPECT_EQ(Scene::FindUnder(*kids[1], "Arm_L"), &hat.Child(0)) << "a destroyed part is gone at once";
    scene.Destroy(*kids[1]);
    EXPECT_EQ(Scene::FindUnder(*kids[1], "Kid"), nullptr);
}

TEST(Scene, InactiveNodesHideTheirSubtree) {
    Scene scene;
    BuildForest(scene);
    Node& a = *scene.Find("a");
    Node& a11 = *scene.Find("a11");
    a.SetActive(false);
    EXPECT_FALSE(a11.ActiveInHierarchy());
    // Hiding a parent leaves the child's own flag alone, so showing the parent again restores the
    // subtree as it was.
    EXPECT_TRUE(a11.ActiveSelf());
    EXPECT_TRUE(scene.Find("b1")->ActiveInHierarchy());

    // This camera is marked main but sits under the inactive a, so the one on b1 has to win for
    // now.
    Camera& hidden = a11.AddCamera();
    hidden.main = true;
    Node& shown = *scene.Find("b1");
    shown.AddCamera().main = true;
    EXPECT_EQ(scene.MainCamera(), &shown);
    a.SetActive(true);
    // Both cameras are now active and main; a11 comes before b1 in traversal order and is chosen.
    EXPECT_EQ(scene.MainCamera(), &a11);

    a11.AddLight();
    EXPECT_EQ(scene.Sun(), &a11);
    scene.Find("a1")->SetActive(false);
    // The light's own node is still active by its own flag; hiding its parent a1 is enough to
    // leave the scene without a sun.
    EXPECT_EQ(scene.Sun(), nullptr);
}

TEST(Scene, LifecycleCallsReachActiveComponentsInTraversalOrder) {
    Log log;
    Scene scene;
    BuildForest(scene);
    // Added out of tree order on purpose, so a dispatch that followed the order of adding would
    // fail below. Created runs at once, and therefore in this order.
    for (const char* name : {"b1", "a11", "a", "a2"})
        scene.Find(name)->AddComponent<Recorder>(log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"b1:Created", "a11:Created", "a:Created", "a2:Created"}));

    log.lines.clear();
    scene.DispatchFrame();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:Frame", "a11:Frame", "a2:Frame", "b1:Frame"}));

    log.lines.clear();
    // a11 has a recorder but now sits below an inactive node, so it hears neither Paused nor
    // Resumed.
    scene.Find("a1")->SetActive(false);
    scene.DispatchPaused();
    scene.DispatchResumed();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:Paused", "a2:Paused", "b1:Paused", "a:Resumed",
                                                   "a2:Resumed", "b1:Resumed"}));

    // The first match in traversal order, although b1 got its recorder first.
    EXPECT_EQ(scene.FindComponent<Recorder>(), scene.Find("a")->GetComponent<Recorder>());
}

TEST(Scene, DestroyHidesAtOnceAndFreesAtTheEndOfTheFrame) {
    Log log;
    Scene scene;
    BuildForest(scene);
    Node& a = *scene.Find("a");
    Node& a11 = *scene.Find("a11");
    a.AddComponent<Recorder>(log);
    a11.AddComponent<Recorder>(log);

    scene.Destroy(a);
    // Hidden and skipped from now on, but still safe to touch this frame.
    EXPECT_TRUE(a.PendingDestroy());
    EXPECT_TRUE(a11.PendingDestroy());
    EXPECT_FALSE(a11.ActiveInHierarchy());
    EXPECT_EQ(scene.FindComponent<Recorder>(), nullptr);
    // A write to a pending node must still work, since its memory stays until EndFrame.
    a11.SetLocalPosition({1, 2, 3});
    // The destroyed root keeps its place in the list until the frame ends, hence still two.
    EXPECT_EQ(scene.RootCount(), 2u);

    // Twice, and a child of a destroyed node: nothing more happens.
    scene.Destroy(a);
    scene.Destroy(a11);
    log.lines.clear();
    scene.DispatchFrame();
    EXPECT_TRUE(log.lines.empty());

    scene.EndFrame();
    EXPECT_EQ(log.Count("a:Destroyed"), 1);
    EXPECT_EQ(log.Count("a11:Destroyed"), 1);
    EXPECT_EQ(log.Count("a:freed"), 1);
    EXPECT_EQ(log.Count("a11:freed"), 1);
    EXPECT_EQ(scene.RootCount(), 1u);
    EXPECT_EQ(Names(scene), (std::vector<std::string>{"b", "b1"}));

    // An ordinary frame frees nothing further.
    log.lines.clear();
    scene.EndFrame();
    EXPECT_TRUE(log.lines.empty());
}

TEST(Scene, DestroyedChildLeavesItsSiblingsInOrder) {
    Scene scene;
    Node& row = scene.CreateNode("row");
    for (int i = 0; i < 6; ++i)
        scene.CreateNode("tile " + std::to_string(i), &row);
    // Destroyed children keep their index until EndFrame, so 1, 4 and 5 still mean the tiles with
    // those numbers. If they left at once, the later indices would hit other tiles or run past the
    // end.
    scene.Destroy(row.Child(1));
    scene.Destroy(row.Child(4));
    scene.Destroy(row.Child(5));
    scene.EndFrame();
    EXPECT_EQ(Names(scene), (std::vector<std::string>{"row", "tile 0", "tile 2", "tile 3"}));
}

TEST(Scene, ComponentsMayDestroyAndCreateDuringTheDispatch) {
    Log log;
    Scene scene;
    Node& first = scene.CreateNode("first");
    Node& second = scene.CreateNode("second");
    Node& third = scene.CreateNode("third");
    Node* spawned = nullptr;
    // The callback destroys the node that owns it while it is running. That works only because
    // freeing waits for EndFrame.
    first.AddComponent<Recorder>(log, [&](Recorder& self) {
        // Itself, a node still waiting for its turn, and a brand-new one.
        scene.Destroy(self.GetNode());
        scene.Destroy(second);
        if (!spawned) {
            spawned = &scene.CreateNode("spawned");
            spawned->AddComponent<Recorder>(log);
            // Enough children to make the list below third grow while the dispatch is still under
            // way.
            for (int i = 0; i < 64; ++i)
                scene.CreateNode("filler", &third).AddComponent<Recorder>(log);
        }
    });
    second.AddComponent<Recorder>(log);
    bool hideThird = true;
    third.AddComponent<Recorder>(log, [&](Recorder&) {
        // Hides itself in the middle of its own turn, so the 64 fillers below must be passed over
        // in this frame. The flag makes this happen once, or third would hide itself again in the
        // second frame.
        if (hideThird) third.SetActive(false); // the fillers below wait
        hideThird = false;
    });

    // Drops the Created lines of the first three nodes, so that only what the dispatch causes is
    // counted.
    log.lines.clear();
    scene.DispatchFrame();
    EXPECT_EQ(log.Count("first:Frame"), 1);
    EXPECT_EQ(log.Count("second:Frame"), 0) << "destroyed before its turn";
    EXPECT_EQ(log.Count("third:Frame"), 1);
    EXPECT_EQ(log.Count("spawned:Created"), 1);
    EXPECT_EQ(log.Count("spawned:Frame"), 0) << "first call comes next frame";

    scene.EndFrame();
    EXPECT_EQ(log.Count("first:Destroyed"), 1);
    EXPECT_EQ(log.Count("second:Destroyed"), 1);
    EXPECT_EQ(log.Count("first:freed"), 1);

    log.lines.clear();
    // With third visible again, the fillers get the Frame call they missed, and spawned gets its
    // first.
    third.SetActive(true);
    scene.DispatchFrame();
    EXPECT_EQ(log.Count("spawned:Frame"), 1);
    EXPECT_EQ(log.Count("filler:Frame"), 64);
}

TEST(Scene, DestroyedMayDestroyMoreAndEverythingIsToldOnce) {
    Log log;
    Scene scene;
    BuildForest(scene);
    auto& a = scene.Find("a")->AddComponent<Recorder>(log);
    auto& b = scene.Find("b")->AddComponent<Recorder>(log);
    // Destroying a node from Destroyed, and asking for the frame to end
    // from inside the frame end: both are taken care of in the same pass.
    a.onDestroyed = [&](Recorder&) {
        // b was not pending when the outer EndFrame began, yet it must be told and freed before
        // that call returns.
        scene.Destroy(b.GetNode());
        scene.EndFrame();
    };
    // By now b is already being destroyed, so this request must not lead to a second Destroyed.
    b.onDestroyed = [&](Recorder& self) { scene.Destroy(self.GetNode()); };

    scene.Destroy(a.GetNode());
    scene.EndFrame();
    EXPECT_EQ(scene.RootCount(), 0u);
    EXPECT_EQ(log.Count("a:Destroyed"), 1);
    EXPECT_EQ(log.Count("b:Destroyed"), 1);
    EXPECT_EQ(log.Count("b:freed"), 1);
}

TEST(Scene, EndOfTheSceneTellsEveryComponentOnce) {
    Log log;
    {
        // The inner block ends the scene while the log is still alive to be read.
        Scene scene;
        BuildForest(scene);
        scene.Find("a11")->AddComponent<Recorder>(log);
        // b1 becomes inactive through its parent. It gets no frame calls, but must still hear
        // Destroyed.
        scene.Find("b")->SetActive(false);
        scene.Find("b1")->AddComponent<Recorder>(log);
        Node& doomed = scene.CreateNode("doomed");
        doomed.AddComponent<Recorder>(log);
        scene.Destroy(doomed);
        // Still pending when the scene ends.
    }
    for (const char* name : {"a11", "b1", "doomed"}) {
        EXPECT_EQ(log.Count(std::string(name) + ":Destroyed"), 1) << name;
        EXPECT_EQ(log.Count(std::string(name) + ":freed"), 1) << name;
    }
}

TEST(Scene, PrimitivesAndDrawersShareTheSceneMeshes) {
    Scene scene;
    Material material;
    Node& ball = scene.CreatePrimitive(PrimitiveType::Sphere, "ball", &material);
    Node& post = scene.CreatePrimitive(PrimitiveType::Cylinder, "post", &material, &ball);
    // Compares addresses: nodes of the same primitive type point to one mesh held by the scene.
    EXPECT_EQ(ball.Drawer().mesh, &scene.Primitive(PrimitiveType::Sphere));
    EXPECT_EQ(post.Drawer().mesh, &scene.Primitive(PrimitiveType::Cylinder));
    EXPECT_EQ(post.Parent(), &ball);

    // A node draws a mesh or a text, never both.
    Text3D& text = post.AddText();
    text.text = "één";
    EXPECT_EQ(post.Drawer().mesh, nullptr);
    // Setting a mesh removes the text again, so Text() is null from here on.
    post.SetMesh(&scene.Primitive(PrimitiveType::Sphere), &material);
    EXPECT_EQ(post.Text(), nullptr);
}

} // namespace
} // namespace zindle
