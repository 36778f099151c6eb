// The lattice: layout, springs, and the step, against figures worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <random>
#include <vector>

#include "spring_grid.h"
#include "step_forms.h"
#include "wide_double.h"

namespace {

// Time step as the simulation stores it, and a velocity of k force units after one step.
constexpr float kDt = 0.033f;
float VelocityFromForce(int force)
{
    return static_cast<float>(force * static_cast<double>(kDt));
}

void ResetState(int width, int height)
{
    ResetLattice(width, height);
    numsprites = kNodeCount;
}

// Node index of row r, column c, and a node's start position in a 640 x 480 window, from the
// side and the spacing alone: centred as if the grid spanned one spacing more than it does.
int Node(int r, int c)
{
    return kGridSide * r + c;
}
float StartX(int c)
{
    return (640 - kGridSide * kNodeSpacing) / 2.0f + kNodeSpacing * c;
}
float StartY(int r)
{
    return (480 - kGridSide * kNodeSpacing) / 2.0f + kNodeSpacing * r;
}

int IndexOf(const SpringNode *node)
{
    return static_cast<int>(node - spring_nodes);
}

std::vector<int> NeighborsOf(int i)
{
    std::vector<int> out;
    for (int t = 0; t < kMaxSprings && spring_nodes[i].neighbor[t]; ++t)
        out.push_back(IndexOf(spring_nodes[i].neighbor[t]));
    return out;
}

TEST(BuildSpringGrid, StartPositions)
{
    struct Case {
        int width, height, node;
        float x, y;
    };
    const Case cases[] = {
        {640, 480, 0, 180, 100},
        {640, 480, 6, 420, 100},
        {640, 480, 48, 420, 340},
        {641, 480, 0, 180.5f, 100},  // an odd difference starts on a half pixel
        {641, 481, 24, 300.5f, 220.5f},
        {200, 100, 0, -40, -90},  // narrower than the grid: starts outside the window
    };
    for (const Case &c : cases) {
        ResetState(c.width, c.height);
        const SpringNode &n = spring_nodes[c.node];
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " node " << c.node);
        EXPECT_EQ(n.x[0], c.x);
        EXPECT_EQ(n.x[1], c.x);
        EXPECT_EQ(n.y[0], c.y);
        EXPECT_EQ(n.y[1], c.y);
        EXPECT_EQ(n.vx, 0.0f);
        EXPECT_EQ(n.vy, 20.0f);
    }
}

TEST(BuildSpringGrid, NeighborOrder)
{
    ResetState(640, 480);
    const int last = kGridSide - 1, mid = kGridSide / 2;
    // 0: 1, 8, 7; 6: 5, 13, 12; 24: 23, 16, 17, 18, 25, 32, 31, 30; 42: 35, 36, 43; 3: 2, 4, 11,
    // 10, 9.
    EXPECT_EQ(NeighborsOf(0), (std::vector<int>{Node(0, 1), Node(1, 1), Node(1, 0)}));
    EXPECT_EQ(NeighborsOf(Node(0, last)),
              (std::vector<int>{Node(0, last - 1), Node(1, last), Node(1, last - 1)}));
    EXPECT_EQ(NeighborsOf(Node(mid, mid)),
              (std::vector<int>{Node(mid, mid - 1), Node(mid - 1, mid - 1), Node(mid - 1, mid),
                                Node(mid - 1, mid + 1), Node(mid, mid + 1), Node(mid + 1, mid + 1),
                                Node(mid + 1, mid), Node(mid + 1, mid - 1)}));
    EXPECT_EQ(NeighborsOf(Node(last, 0)),
              (std::vector<int>{Node(last - 1, 0), Node(last - 1, 1), Node(last, 1)}));
    EXPECT_EQ(NeighborsOf(Node(0, mid)),
              (std::vector<int>{Node(0, mid - 1), Node(0, mid + 1), Node(1, mid + 1), Node(1, mid),
                                Node(1, mid - 1)}));
}

TEST(BuildSpringGrid, SpringsAreSymmetricWithTheirRestLengths)
{
    ResetState(640, 480);
    for (int i = 0; i < kNodeCount; ++i) {
        const int r = i / kGridSide, c = i % kGridSide;
        const bool border_r = r == 0 || r == kGridSide - 1, border_c = c == 0 || c == kGridSide - 1;
        const size_t expected = border_r && border_c ? 3 : border_r || border_c ? 5 : 8;
        const std::vector<int> links = NeighborsOf(i);
        ASSERT_EQ(links.size(), expected) << "node " << i;
        for (size_t t = 0; t < links.size(); ++t) {
            const int j = links[t];
            const bool diagonal = j / kGridSide != r && j % kGridSide != c;
            EXPECT_EQ(spring_nodes[i].rest_length[t], diagonal ? 56.56854248046875f : 40.0f);
            // The far end lists this node back, with the same rest length.
            const std::vector<int> back = NeighborsOf(j);
            bool found = false;
            for (size_t u = 0; u < back.size(); ++u)
                if (back[u] == i) {
                    found = true;
                    EXPECT_EQ(spring_nodes[j].rest_length[u], spring_nodes[i].rest_length[t]);
                }
            EXPECT_TRUE(found) << i << " -> " << j;
        }
    }
}

// The first step of a 640 x 480 window with no gravity and a small sprite.
TEST(StepSprings, FirstStepOfTheDefaultWindow)
{
    ResetState(640, 480);
    StepSprings(640, 480, 16, 16);
    ASSERT_EQ(read_slot, 1);
    ASSERT_EQ(write_slot, 0);

    // Node 24, the centre, ends with force (1, 0), as every inner node does: the diagonals push
    // (f = -9.999997) and every sum is truncated after each spring.
    const int centre = kNodeCount / 2;
    EXPECT_EQ(spring_nodes[centre].vx, 0.033f);
    EXPECT_EQ(spring_nodes[centre].vy, 20.0f);
    // Node 0, a corner, ends with force (2, 3).
    EXPECT_EQ(spring_nodes[0].vx, 0.066f);
    EXPECT_EQ(spring_nodes[0].vy, 20.099f);
    for (int i = 0; i < kNodeCount; ++i) {
        const SpringNode &n = spring_nodes[i];
        EXPECT_NEAR(n.y[1] - n.y[0], 0.66, 0.01) << "node " << i;
        EXPECT_EQ(n.x[0], StartX(i % kGridSide));  // the old slot is untouched
    }
}

// A lone spring from node 0 to node 1; node 1 is not simulated, so it stays put. Returns the
// force node 0 felt, read back from its velocity.
struct Force {
    float x, y;  // the velocities the force gave in one step
};

Force StepLoneSpring(std::vector<std::pair<float, float>> far_ends, float rest_length)
{
    ResetState(640, 480);
    numsprites = 1;
    SpringNode &n = spring_nodes[0];
    n.x[0] = 100;
    n.y[0] = 100;
    n.vx = 0;
    n.vy = 0;
    for (int t = 0; t < kMaxSprings; ++t)
        n.neighbor[t] = nullptr;
    for (size_t t = 0; t < far_ends.size(); ++t) {
        SpringNode &l = spring_nodes[1 + t];
        l.x[0] = 100 + far_ends[t].first;
        l.y[0] = 100 + far_ends[t].second;
        n.neighbor[t] = &l;
        n.rest_length[t] = rest_length;
    }
    StepSprings(100000, 100000, 0, 0);
    return {n.vx, n.vy};
}

TEST(StepSprings, SpringForces)
{
    struct Case {
        const char *what;
        std::vector<std::pair<float, float>> far_ends;  // offsets of the far ends
        float rest_length;
        int fx, fy;
    };
    const Case cases[] = {
        {"at rest length it still pulls", {{40, 0}}, 40, 10, 0},
        {"at rest length, to the left", {{-40, 0}}, 40, -10, 0},
        {"at rest length, below", {{0, 40}}, 40, 0, 10},
        {"stretched by less than 0.05 it pushes", {{40.0125f, 0}}, 40, -7, 0},
        {"compressed by less than 0.05 it pulls", {{-39.9875f, 0}}, 40, -7, 0},
        {"stretched by 1 it pulls hard", {{0, -41}}, 40, 0, -190},
        {"coincident ends exert nothing", {{0, 0}}, 40, 0, 0},
        {"a diagonal at its start length pushes", {{40, 40}}, 56.56854248046875f, -7, -7},
        // 70 * (1, 100) / |(1, 100)| = (0.69996, 69.9965): the x part is lost to truncation,
        // and stays lost when a second, identical spring adds another 0.7.
        {"a contribution below 1 is lost", {{1, 100}}, 99.60499f, 0, 69},
        {"and is lost after every spring", {{1, 100}, {1, 100}}, 99.60499f, 0, 138},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Force f = StepLoneSpring(c.far_ends, c.rest_length);
        EXPECT_EQ(f.x, VelocityFromForce(c.fx));
        EXPECT_EQ(f.y, VelocityFromForce(c.fy));
    }
}

// A body with no springs, moving freely inside a 100 x 100 screen with half sizes of 5.
SpringNode &LoneBody(float x, float y, float vx, float vy)
{
    ResetState(640, 480);
    numsprites = 1;
    SpringNode &n = spring_nodes[0];
    for (int t = 0; t < kMaxSprings; ++t)
        n.neighbor[t] = nullptr;
    n.x[0] = x;
    n.y[0] = y;
    n.vx = vx;
    n.vy = vy;
    return n;
}

TEST(StepSprings, BoundsStopABody)
{
    struct Case {
        const char *what;
        int screen_w, screen_h;
        float x, y, vx, vy;
        float expect_x, expect_y, expect_vx, expect_vy;
    };
    const Case cases[] = {
        {"past the right bound", 100, 100, 94, 50, 1000, 3, 95, 50.099f, 0, 3},
        {"past the left bound", 100, 100, 6, 50, -1000, 3, 5, 50.099f, 0, 3},
        {"past the top bound", 100, 100, 50, 6, 0, -1000, 50, 5, 0, 0},
        {"past the bottom bound", 100, 100, 50, 94, 0, 1000, 50, 95, 0, 0},
        // Too small a move to leave the bound: exactly on it, the velocity is kept.
        {"exactly on a bound", 100, 100, 95, 95, 1e-10f, 1e-10f, 95, 95, 1e-10f, 1e-10f},
        // Narrower than the sprite: the bounds cross and the right one wins.
        {"crossed bounds", 8, 100, 4, 50, 0, 0, 3, 50, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpringNode &n = LoneBody(c.x, c.y, c.vx, c.vy);
        StepSprings(c.screen_w, c.screen_h, 5, 5);
        EXPECT_EQ(n.x[1], c.expect_x);
        EXPECT_EQ(n.y[1], c.expect_y);
        EXPECT_EQ(n.vx, c.expect_vx);
        EXPECT_EQ(n.vy, c.expect_vy);
    }
}

TEST(StepSprings, GravityAddsATenthPerUnitPerStep)
{
    SpringNode &n = LoneBody(50, 50, 0, 0);
    gravity_y = 3;
    gravity_x = -2;
    for (int step = 1; step <= 5; ++step) {
        StepSprings(100000, 100000, 0, 0);
        EXPECT_NEAR(n.vy, 0.3 * step, 1e-5);
        EXPECT_NEAR(n.vx, -0.2 * step, 1e-5);
    }
}

TEST(StepSprings, UnsimulatedNodesAreFixedAnchors)
{
    ResetState(640, 480);
    numsprites = kGridSide;  // the top row
    for (int step = 0; step < 50; ++step)
        StepSprings(640, 480, 16, 16);
    for (int i = 0; i < kNodeCount; ++i) {
        const SpringNode &n = spring_nodes[i];
        const float x = StartX(i % kGridSide), y = StartY(i / kGridSide);
        if (i < kGridSide) {
            EXPECT_NE(n.y[read_slot], y) << "node " << i;
        } else {
            EXPECT_EQ(n.x[0], x);
            EXPECT_EQ(n.x[1], x);
            EXPECT_EQ(n.y[0], y);
            EXPECT_EQ(n.y[1], y);
            EXPECT_EQ(n.vy, 20.0f);
        }
    }
}

TEST(StepSprings, BodyCountBeyondTheTableTouchesOnlyTheTable)
{
    ResetState(640, 480);
    numsprites = 1000;
    StepSprings(640, 480, 16, 16);
    EXPECT_EQ(SimulatedNodeCount(), kNodeCount);
    numsprites = -3;
    EXPECT_EQ(SimulatedNodeCount(), 0);
}

// A long run with the gravity turned about, hashed step by step. The figure was taken from
// this build; the same run must give it in every build, whatever its optimisation flags.
TEST(StepSprings, LongRunIsBitIdenticalAcrossBuilds)
{
    ResetState(640, 480);
    // FNV-1a over each float's bits, the lowest byte first: the value, not its bytes in memory,
    // whose order is the machine's (s390x is big-endian).
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
            hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
    };
    const int pattern[][2] = {{0, 0}, {0, 3}, {2, 3}, {2, -4}, {-5, -4}, {-5, 1}, {0, 9}};
    for (int step = 0; step < 5000; ++step) {
        if (step % 250 == 0) {
            gravity_x = pattern[(step / 250) % 7][0];
            gravity_y = pattern[(step / 250) % 7][1];
        }
        StepSprings(640, 480, 16, 16);
        for (const SpringNode &n : spring_nodes) {
            mix(n.x[read_slot]);
            mix(n.y[read_slot]);
            mix(n.vx);
            mix(n.vy);
        }
    }
    EXPECT_EQ(hash, 4191109592990026819u);
}

// --- The vector forms against the scalar one --------------------------------------------------

// Everything a step reads or writes.
struct Lattice {
    SpringNode nodes[kNodeCount];
    int read_slot, write_slot, gravity_x, gravity_y, numsprites;
};

Lattice SaveLattice()
{
    Lattice l;
    std::memcpy(l.nodes, spring_nodes, sizeof spring_nodes);
    l.read_slot = read_slot;
    l.write_slot = write_slot;
    l.gravity_x = gravity_x;
    l.gravity_y = gravity_y;
    l.numsprites = numsprites;
    return l;
}

void RestoreLattice(const Lattice &l)
{
    std::memcpy(spring_nodes, l.nodes, sizeof spring_nodes);
    read_slot = l.read_slot;
    write_slot = l.write_slot;
    gravity_x = l.gravity_x;
    gravity_y = l.gravity_y;
    numsprites = l.numsprites;
}

// The same float, bit for bit; any NaN matches any NaN (which NaN an operation returns is the
// processor's choice, not the program's).
bool SameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The first difference between two lattices' bodies, or "" when there is none.
std::string FirstDifference(const Lattice &a, const Lattice &b)
{
    for (int i = 0; i < kNodeCount; ++i) {
        const SpringNode &p = a.nodes[i], &q = b.nodes[i];
        const float pv[] = {p.x[0], p.x[1], p.y[0], p.y[1], p.vx, p.vy};
        const float qv[] = {q.x[0], q.x[1], q.y[0], q.y[1], q.vx, q.vy};
        const char *names[] = {"x[0]", "x[1]", "y[0]", "y[1]", "vx", "vy"};
        for (int k = 0; k < 6; ++k)
            if (!SameFloat(pv[k], qv[k]))
                return testing::PrintToString(i) + "." + names[k] + ": " +
                       testing::PrintToString(pv[k]) + " against " + testing::PrintToString(qv[k]);
    }
    if (a.read_slot != b.read_slot || a.write_slot != b.write_slot)
        return "slots";
    return "";
}

// Draws of the tests' own, the same with every standard library: std::mt19937's numbers are
// specified to the bit, but its distributions are not (libstdc++ and libc++, the web build's,
// map them to a range differently).
int Draw(std::mt19937 &random, int low, int high)  // low to high, both included
{
    return low + static_cast<int>(random() % static_cast<uint32_t>(high - low + 1));
}
float DrawUnit(std::mt19937 &random)  // -1 up to 1, in steps of 2^-23
{
    return static_cast<float>(static_cast<int>(random() >> 8) - (1 << 23)) / (1 << 23);
}

// A lattice disturbed in every way the step has a case for: ends on one axis or both (exact
// copies of a coordinate), signed zeros, tiny and huge offsets, now and then a NaN or an
// infinity, rest lengths of 0, negative or odd, springs removed and moved (an empty slot ends a
// node's springs even when later slots are set), far ends that are not simulated, any body
// count, gravity and bounds.
void Disturb(std::mt19937 &random)
{
    auto pick = [](std::mt19937 &r) { return Draw(r, 0, 99); };
    auto node = [](std::mt19937 &r) { return Draw(r, 0, kNodeCount - 1); };
    auto unit = [](std::mt19937 &r) { return DrawUnit(r); };
    const float odd_values[] = {0.0f, -0.0f, 1e-30f, -1e-40f, 3e37f, 0.5f, 40.0f,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    // One draw after the other: as the two arguments of one call, their order would be the
    // compiler's choice.
    const int width = Draw(random, 1, 1500);
    const int height = Draw(random, 1, 1500);
    BuildSpringGrid(width, height);
    read_slot = pick(random) % 2;
    write_slot = 1 - read_slot;
    for (SpringNode &n : spring_nodes) {
        for (int s = 0; s < 2; ++s) {
            const int kind = pick(random);
            if (kind < 30)
                n.x[s] += 30 * unit(random);
            else if (kind < 32)
                n.x[s] = odd_values[pick(random) % 9];
            if (pick(random) < 30)
                n.y[s] += 30 * unit(random);
        }
        if (pick(random) < 10)
            n.x[read_slot] = spring_nodes[node(random)].x[read_slot];  // on a vertical line
        if (pick(random) < 10)
            n.y[read_slot] = spring_nodes[node(random)].y[read_slot];  // on a horizontal line
        if (pick(random) < 3)
            n.y[read_slot] = odd_values[pick(random) % 9];
        n.vx = pick(random) < 5 ? odd_values[pick(random) % 7] : 50 * unit(random);
        n.vy = 50 * unit(random);
        for (int t = 0; t < kMaxSprings; ++t) {
            const int kind = pick(random);
            if (kind < 5)
                n.neighbor[t] = nullptr;
            else if (kind < 10)
                n.neighbor[t] = &spring_nodes[node(random)];  // perhaps itself
            if (pick(random) < 5)
                n.rest_length[t] = odd_values[pick(random) % 9];
            else if (pick(random) < 5)
                n.rest_length[t] = -n.rest_length[t];
        }
    }
    numsprites = pick(random) < 20 ? pick(random) - 10 : kNodeCount;
    gravity_x = pick(random) % 21 - 10;
    gravity_y = pick(random) % 21 - 10;
}

// The scalar form, the reference: the last of the table.
const StepForm &ScalarForm()
{
    return kStepForms[kStepFormCount - 1];
}

// The vector forms this build and this processor have, which the tests below hold to the
// scalar form: every form of the table but the scalar one.
std::vector<const StepForm *> AvailableVectorForms()
{
    std::vector<const StepForm *> out;
    for (int k = 0; k < kStepFormCount; ++k)
        if (&kStepForms[k] != &ScalarForm() && StepFormAvailable(kStepForms[k]))
            out.push_back(&kStepForms[k]);
    return out;
}

bool HasForm(const char *name)
{
    for (const StepForm *form : AvailableVectorForms())
        if (std::strcmp(form->name, name) == 0)
            return true;
    return false;
}

// Every vector unit the target has, and the processor where it is chosen at run time, has its
// form; the run names the forms it compares, so that its output shows what it covered.
TEST(StepSprings, EveryVectorUnitHasItsForm)
{
    std::string names;
    for (const StepForm *form : AvailableVectorForms())
        names += std::string(" ") + form->name;
    std::printf("vector forms held to the scalar form:%s\n",
                names.empty() ? " none" : names.c_str());
    EXPECT_STREQ(ScalarForm().name, "scalar");
    // A form of the target's own instruction set is always there; one of its own file is there
    // wherever the processor has its feature (wide_double.h's list).
#define EXPECT_OWN_FILE_FORM(name, type, has, family, feature, entry, flags) \
    SPRINGS_IF(family, if (__builtin_cpu_supports(feature)) { EXPECT_TRUE(HasForm(#name)); })
#define EXPECT_BASELINE_FORM(name, type, has) SPRINGS_IF(has, EXPECT_TRUE(HasForm(#name));)
    SPRINGS_OWN_FILE_FORMS(EXPECT_OWN_FILE_FORM)
    SPRINGS_BASELINE_FORMS(EXPECT_BASELINE_FORM)
#undef EXPECT_OWN_FILE_FORM
#undef EXPECT_BASELINE_FORM
}

// The wide type's Min and Max are a < b ? a : b and a > b ? a : b in every lane: b where either
// is NaN, and b of two zeros, whatever their signs (as x86's minpd and maxpd give them, and not
// as arm64's fmin and fmax do). The step's own lattices may never tell the difference.
template <class W>
void ExpectMinAndMaxAsDefined(const char *name)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[][2] = {{1, 2}, {2, 1}, {-0.0, 0.0}, {0.0, -0.0}, {nan, 1}, {1, nan},
                               {-nan, nan}, {-inf, inf}};
    for (const auto &c : cases) {
        alignas(W) double a[W::kLanes], b[W::kLanes], min[W::kLanes], max[W::kLanes];
        for (int lane = 0; lane < W::kLanes; ++lane) {
            a[lane] = c[0];
            b[lane] = c[1];
        }
        Store(min, Min(Load<W>(a), Load<W>(b)));
        Store(max, Max(Load<W>(a), Load<W>(b)));
        const double want_min = c[0] < c[1] ? c[0] : c[1];
        const double want_max = c[0] > c[1] ? c[0] : c[1];
        for (int lane = 0; lane < W::kLanes; ++lane) {
            EXPECT_EQ(std::memcmp(&min[lane], &want_min, sizeof(double)), 0)
                << name << ": Min(" << c[0] << ", " << c[1] << ") is " << min[lane];
            EXPECT_EQ(std::memcmp(&max[lane], &want_max, sizeof(double)), 0)
                << name << ": Max(" << c[0] << ", " << c[1] << ") is " << max[lane];
        }
    }
}

TEST(WideDouble, MinAndMaxAreAComparisonAndASelect)
{
    // Every wide type this file is compiled for.
#define EXPECT_MIN_AND_MAX(name, type, has, ...) \
    SPRINGS_IF(has, ExpectMinAndMaxAsDefined<type>(#name);)
    SPRINGS_OWN_FILE_FORMS(EXPECT_MIN_AND_MAX)
    SPRINGS_BASELINE_FORMS(EXPECT_MIN_AND_MAX)
#undef EXPECT_MIN_AND_MAX
}

// Long runs from many disturbed lattices, each step taken by the scalar form and by every
// vector form the build and the processor have, which must agree to the bit.
TEST(StepSprings, VectorFormsMatchTheScalarForm)
{
    const std::vector<const StepForm *> forms = AvailableVectorForms();
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int run = 0; run < 60; ++run) {
        Disturb(random);
        const int screen_w = pick(random) < 10 ? pick(random) : 640;
        const int screen_h = pick(random) < 10 ? pick(random) : 480;
        const int half = pick(random) < 10 ? pick(random) % 40 : 16;
        for (int step = 0; step < 300; ++step) {
            if (step % 50 == 0) {
                gravity_x = pick(random) % 21 - 10;
                gravity_y = pick(random) % 21 - 10;
            }
            const Lattice before = SaveLattice();
            StepSpringsAs(ScalarForm(), screen_w, screen_h, half, half);
            const Lattice expected = SaveLattice();
            for (const StepForm *form : forms) {
                RestoreLattice(before);
                StepSpringsAs(*form, screen_w, screen_h, half, half);
                const std::string difference = FirstDifference(expected, SaveLattice());
                ASSERT_EQ(difference, "")
                    << form->name << " form, run " << run << ", step " << step;
            }
            RestoreLattice(expected);
        }
    }
}

// The vector forms follow what is changed between two steps: a rest length or a neighbour in
// a node's first or last slot, a spring removed and put back, fewer bodies and more. Each change
// comes after a step of the same form, and is followed by one step compared with the scalar
// form's.
TEST(StepSprings, VectorFormsFollowChangesBetweenSteps)
{
    struct Change {
        const char *what;
        void (*apply)();
    };
    const Change changes[] = {
        {"a first rest length", [] { spring_nodes[0].rest_length[0] = 50.0f; }},
        {"a last rest length", [] { spring_nodes[24].rest_length[7] = 30.0f; }},
        {"a last neighbour", [] { spring_nodes[24].neighbor[7] = &spring_nodes[10]; }},
        {"a first neighbour", [] { spring_nodes[8].neighbor[0] = &spring_nodes[40]; }},
        {"a spring removed", [] { spring_nodes[30].neighbor[5] = nullptr; }},
        {"the spring put back", [] { spring_nodes[30].neighbor[5] = &spring_nodes[38]; }},
        {"fewer bodies", [] { numsprites = 20; }},
        {"a rest length with fewer bodies", [] { spring_nodes[3].rest_length[1] = 45.0f; }},
        {"all bodies", [] { numsprites = kNodeCount; }},
    };
    for (const StepForm *form : AvailableVectorForms()) {
        ResetState(640, 480);
        StepSpringsAs(*form, 640, 480, 16, 16);
        for (const Change &change : changes) {
            change.apply();
            const Lattice before = SaveLattice();
            StepSpringsAs(ScalarForm(), 640, 480, 16, 16);
            const Lattice expected = SaveLattice();
            RestoreLattice(before);
            StepSpringsAs(*form, 640, 480, 16, 16);
            EXPECT_EQ(FirstDifference(expected, SaveLattice()), "")
                << form->name << " form, after " << change.what;
            RestoreLattice(expected);
        }
    }
}

// Many disturbed lattices, each stepped for a while and hashed after every step, in the scalar
// form and in every vector form the build and the processor have. The figure was taken once;
// every form on every target must give it: x86-64's scalar, SSE2 and AVX forms, arm64's scalar
// and NEON forms, WebAssembly's scalar and SIMD128 forms, at any optimisation. The draws are the
// test's own (see Draw); a NaN is hashed as one value whatever its bits, since which NaN an
// operation gives is the processor's choice.
TEST(StepSprings, DisturbedLatticesGiveOneFigureOnEveryTarget)
{
    std::vector<const StepForm *> forms = {&ScalarForm()};
    for (const StepForm *form : AvailableVectorForms())
        forms.push_back(form);
    for (const StepForm *form : forms) {
        std::mt19937 random(1234);
        uint64_t hash = 14695981039346656037ull;  // FNV-1a
        auto mix = [&hash](float value) {
            const uint32_t canonical_nan = 0x7fc00000u;
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            if (std::isnan(value))
                bits = canonical_nan;
            for (int i = 0; i < 4; ++i)
                hash = (hash ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
        };
        for (int run = 0; run < 40; ++run) {
            Disturb(random);
            const int screen_w = Draw(random, 0, 99) < 10 ? Draw(random, 0, 99) : 640;
            const int screen_h = Draw(random, 0, 99) < 10 ? Draw(random, 0, 99) : 480;
            const int half = Draw(random, 0, 99) < 10 ? Draw(random, 0, 39) : 16;
            for (int step = 0; step < 200; ++step) {
                if (step % 50 == 0) {
                    gravity_x = Draw(random, -10, 10);
                    gravity_y = Draw(random, -10, 10);
                }
                StepSpringsAs(*form, screen_w, screen_h, half, half);
                for (const SpringNode &n : spring_nodes) {
                    mix(n.x[read_slot]);
                    mix(n.y[read_slot]);
                    mix(n.vx);
                    mix(n.vy);
                }
            }
        }
        EXPECT_EQ(hash, 9324146735638579152u) << form->name << " form";
    }
}

// StepSprings is one of the forms: the same run gives the same lattice.
TEST(StepSprings, IsTheFastestAvailableForm)
{
    std::mt19937 random(7);
    Disturb(random);
    const Lattice start = SaveLattice();
    for (int step = 0; step < 100; ++step)
        StepSprings(640, 480, 16, 16);
    const Lattice fast = SaveLattice();
    RestoreLattice(start);
    for (int step = 0; step < 100; ++step)
        StepSpringsAs(ScalarForm(), 640, 480, 16, 16);
    EXPECT_EQ(FirstDifference(fast, SaveLattice()), "");
}

}  // namespace
