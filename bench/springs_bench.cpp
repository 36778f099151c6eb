// Micro-benchmarks of one frame's work: the step, the lines, the sprites, the clear, and whole
// frames on SDL's dummy video driver, all in one run so that they can be set against each
// other. Set-up (lattice, surfaces, sprite) happens before the timed loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SDL.h"
#include "app.h"
#include "render.h"
#include "render_internal.h"
#include "spring_grid.h"
#include "step_forms.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// A long run: gravity turns to the next setting every 250 steps, and after 5000 steps the
// lattice starts again, so that it is always in motion and never settles.
constexpr int kStepsPerGravity = 250;
constexpr int kRunLength = 5000;
constexpr int kGravityPattern[][2] = {{0, 0}, {0, 3}, {2, 3}, {2, -4}, {-5, -4}, {-5, 1}, {0, 9}};
constexpr int kGravityPatternSize = sizeof kGravityPattern / sizeof kGravityPattern[0];
// The frame the drawing benchmarks draw: this far into the run the lattice is stretched and
// skewed, not in its start layout.
constexpr int kSnapshotStep = 1000;

// The sample sprite's half size, used as the step's bounds where no sprite is loaded.
constexpr int kSampleHalfSize = 16;

SDL_Rect bench_rects[kNodeCount];

// The fastest of the repetitions: on a busy machine the least disturbed, shown beside the mean
// and the median when a benchmark is repeated.
double Fastest(const std::vector<double> &times)
{
    return *std::min_element(times.begin(), times.end());
}

// The lattice as the program starts it, with every body simulated.
void StartRun()
{
    numsprites = kNodeCount;
    ResetLattice(kScreenWidth, kScreenHeight);
}

void SetGravityForStep(int step)
{
    if (step % kStepsPerGravity == 0) {
        const int *g = kGravityPattern[(step / kStepsPerGravity) % kGravityPatternSize];
        gravity_x = g[0];
        gravity_y = g[1];
    }
}

// Gets the lattice ready for the next step of the long run, outside the timed part when the
// run starts again; counts the step.
void PrepareStepOfRun(benchmark::State &state, int *step)
{
    if (*step == kRunLength) {
        state.PauseTiming();
        StartRun();
        *step = 0;
        state.ResumeTiming();
    }
    SetGravityForStep((*step)++);
}

void StepToSnapshot()
{
    StartRun();
    for (int step = 0; step < kSnapshotStep; ++step) {
        SetGravityForStep(step);
        StepSprings(kScreenWidth, kScreenHeight, kSampleHalfSize, kSampleHalfSize);
    }
}

// The screen of the dummy driver at the benchmark's depth (its argument), exact as "-bpp N"
// asks for it, with the sample sprite converted to its format. Returns null after printing why
// and marking the benchmark skipped.
SDL_Surface *OpenDummyScreen(benchmark::State &state)
{
    const int bpp = static_cast<int>(state.range(0));
    SDL_Surface *screen = SDL_SetVideoMode(kScreenWidth, kScreenHeight, bpp, 0);
    if (!screen) {
        fprintf(stderr, "Couldn't set %d-bit video mode: %s\n", bpp, SDL_GetError());
        state.SkipWithError("no screen");
        return nullptr;
    }
    if (sprite_image) {
        SDL_FreeSurface(sprite_image);
        sprite_image = nullptr;
    }
    if (LoadSpriteImage(SPRINGS_SAMPLE_SPRITE) < 0) {
        state.SkipWithError("no sprite");
        return nullptr;
    }
    sprite_half_width = static_cast<Uint16>(sprite_image->w) >> 1;
    sprite_half_height = static_cast<Uint16>(sprite_image->h) >> 1;
    update_rects = bench_rects;
    return screen;
}

// Seconds per unit of work, shown beside the time per iteration (e.g. "850p" per pixel).
benchmark::Counter PerUnit(double units_per_iteration)
{
    return benchmark::Counter(units_per_iteration,
                              benchmark::Counter::kIsIterationInvariantRate |
                                  benchmark::Counter::kInvert);
}

// Pixels that DrawLine plotted on a cleared surface: those whose first byte it set.
int CountWhitePixels(const SDL_Surface *surface)
{
    const int bpp = surface->format->BytesPerPixel;
    int count = 0;
    for (int y = 0; y < surface->h; ++y) {
        const Uint8 *row = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x)
            count += row[x * bpp] != 0;
    }
    return count;
}

void BM_StepSprings(benchmark::State &state)
{
    StartRun();
    int step = 0;
    for (auto _ : state) {
        PrepareStepOfRun(state, &step);
        StepSprings(kScreenWidth, kScreenHeight, kSampleHalfSize, kSampleHalfSize);
    }
    state.counters["per_body"] = PerUnit(kNodeCount);
}

// Each form of the step on its own, where this build and processor have it.
void BM_StepSpringsAs(benchmark::State &state, const StepForm *form)
{
    if (!StepFormAvailable(*form)) {
        state.SkipWithError("form not available");
        return;
    }
    StartRun();
    int step = 0;
    for (auto _ : state) {
        PrepareStepOfRun(state, &step);
        StepSpringsAs(*form, kScreenWidth, kScreenHeight, kSampleHalfSize, kSampleHalfSize);
    }
    state.counters["per_body"] = PerUnit(kNodeCount);
}

struct LineCase {
    int x0, y0, x1, y1;
};

// On a 640 x 480 surface. Each clipped line is its long line stretched some fifty times in
// both directions: the same pixels on the surface, tens of thousands of steps off it. The
// off-surface line plots nothing.
struct LineBenchmark {
    const char *name;
    LineCase line;
    int bpp;
};
constexpr LineBenchmark kLineBenchmarks[] = {
    {"short_shallow/8", {300, 200, 307, 203}, 8},
    {"short_steep/8", {300, 200, 303, 207}, 8},
    {"long_shallow/8", {0, 40, 639, 440}, 8},
    {"long_steep/8", {100, 0, 540, 479}, 8},
    {"long_horizontal/8", {0, 240, 639, 240}, 8},
    {"clipped_shallow/8", {-31630, -19760, 32270, 20240}, 8},
    {"clipped_steep/8", {-26080, -28500, 26720, 28980}, 8},
    {"off_surface/8", {-30000, -100, 30000, -40}, 8},
    {"long_shallow/32", {0, 40, 639, 440}, 32},
    {"long_steep/32", {100, 0, 540, 479}, 32},
    {"clipped_shallow/32", {-31630, -19760, 32270, 20240}, 32},
    {"clipped_steep/32", {-26080, -28500, 26720, 28980}, 32},
};

void BM_DrawLine(benchmark::State &state, LineCase line, int bpp)
{
    SDL_Surface *surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, kScreenWidth, kScreenHeight, bpp, 0, 0, 0, 0);
    if (!surface) {
        state.SkipWithError("no surface");
        return;
    }
    SDL_FillRect(surface, nullptr, 0);
    DrawLine(surface, line.x0, line.y0, line.x1, line.y1);
    const int pixels = CountWhitePixels(surface);

    for (auto _ : state)
        DrawLine(surface, line.x0, line.y0, line.x1, line.y1);

    state.counters["pixels"] = pixels;
    if (pixels > 0)
        state.counters["per_pixel"] = PerUnit(pixels);
    SDL_FreeSurface(surface);
}

// The lines DrawSprings draws on the snapshot, in its order: from each even node's neighbours
// to the node.
std::vector<LineEnds> SnapshotLines()
{
    std::vector<LineEnds> lines;
    const int s = read_slot;
    for (int i = 0; i < kNodeCount; i += 2) {
        const SpringNode &node = spring_nodes[i];
        for (int t = 0; t < kMaxSprings && node.neighbor[t]; ++t)
            lines.push_back({TruncateToInt(node.neighbor[t]->x[s]), TruncateToInt(node.neighbor[t]->y[s]),
                             TruncateToInt(node.x[s]), TruncateToInt(node.y[s])});
    }
    return lines;
}

// The dummy screen at the benchmark's depth, cleared, and the lattice at the snapshot: what
// the drawing benchmarks draw on. Returns null, the benchmark skipped, where no screen opens.
SDL_Surface *SnapshotOnBlack(benchmark::State &state)
{
    SDL_Surface *screen = OpenDummyScreen(state);
    if (!screen)
        return nullptr;
    StepToSnapshot();
    SDL_FillRect(screen, nullptr, 0);
    return screen;
}

void BM_DrawSprings(benchmark::State &state)
{
    SDL_Surface *screen = SnapshotOnBlack(state);
    if (!screen)
        return;

    // Every pixel the 156 lines plot, overlaps counted each time: |major| + 1 per line.
    int pixels = 0;
    for (const LineEnds &l : SnapshotLines())
        pixels += std::max(abs(l.x1 - l.x0), abs(l.y1 - l.y0)) + 1;

    for (auto _ : state)
        DrawSprings(screen);

    state.counters["pixels"] = pixels;
    state.counters["per_pixel"] = PerUnit(pixels);
}

// The snapshot's 156 lines in the batch that DrawSprings hands them to, without DrawSprings'
// own work (the nodes' truncation and the list of lines), in each form of the batch. The lines
// are in the springs' order, a straight one and a diagonal in turn where DrawSprings lists the
// straight ones first.
void BM_DrawLinesInsideAs(benchmark::State &state, const LineForm *form)
{
    if (!LineFormAvailable(*form)) {
        state.SkipWithError("form not available");
        return;
    }
    SDL_Surface *screen = SnapshotOnBlack(state);
    if (!screen)
        return;
    const std::vector<LineEnds> lines = SnapshotLines();
    for (auto _ : state)
        DrawLinesInsideAs(*form, screen, lines.data(), static_cast<int>(lines.size()));
}

// What a byte store costs the lines: one store to each of Lines 64-byte lines of memory in
// turn, as a steep line at one byte per pixel stores into another line at every pixel. 256
// lines (16 KiB) stay in the level-1 cache; 2048 (128 KiB) do not, as the 1200 or so lines that
// one frame's springs touch at 8 bpp (75 KiB) do not. The stride is fixed at compile time, so
// that no store waits on the address of the one before it.
template <int Lines>
void BM_ByteStores(benchmark::State &state)
{
    constexpr int kLineBytes = 64;
    static Uint8 memory[Lines * kLineBytes];
    for (auto _ : state) {
        for (int i = 0; i < Lines; i += 16) {
            Uint8 *p = memory + i * kLineBytes;
            for (int j = 0; j < 16; ++j)
                p[j * kLineBytes] = 0xFF;
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_store"] = PerUnit(Lines);
}

void BM_DrawSprites(benchmark::State &state)
{
    SDL_Surface *screen = SnapshotOnBlack(state);
    if (!screen)
        return;

    for (auto _ : state)
        DrawSprites(screen);

    state.counters["per_sprite"] = PerUnit(kNodeCount);
}

// The yardstick: clearing the whole screen, which every frame does first.
void BM_FillRect(benchmark::State &state)
{
    SDL_Surface *screen = OpenDummyScreen(state);
    if (!screen)
        return;
    for (auto _ : state)
        SDL_FillRect(screen, nullptr, 0);

    state.counters["per_pixel"] = PerUnit(kScreenWidth * kScreenHeight);
}

// The dummy screen at the benchmark's depth and the lattice at the start of the long run, for
// benchmarks of whole frames. Returns null, with the benchmark skipped, where no screen opens.
SDL_Surface *StartFrames(benchmark::State &state)
{
    SDL_Surface *screen = OpenDummyScreen(state);
    if (screen)
        StartRun();
    return screen;
}

// A whole frame, with the pushes of the dummy driver, which discards them.
void BM_AdvanceFrame(benchmark::State &state)
{
    SDL_Surface *screen = StartFrames(state);
    if (!screen)
        return;
    int step = 0;
    for (auto _ : state) {
        PrepareStepOfRun(state, &step);
        AdvanceFrame(screen);
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The phases of a frame, in AdvanceFrame's order (src/app/frame.cpp).
enum FramePhase { kClearPhase, kStepPhase, kLinesPhase, kSpritesPhase };
struct FramePhaseBenchmark {
    const char *name;
    FramePhase phase;
};
constexpr FramePhaseBenchmark kFramePhases[] = {
    {"clear", kClearPhase}, {"step", kStepPhase}, {"lines", kLinesPhase}, {"sprites", kSpritesPhase}};

// One phase of whole frames, timed inside them: every iteration runs a whole frame as
// AdvanceFrame does (clear, step, lines, sprites, present) and counts the time of the one phase
// alone, so that the phase meets the caches and the branch history that the rest of the frame
// leaves it, where the benchmarks above run it warm, again and again.
void BM_FramePhase(benchmark::State &state, FramePhase phase)
{
    using Clock = std::chrono::steady_clock;
    SDL_Surface *screen = StartFrames(state);
    if (!screen)
        return;
    int step = 0;
    for (auto _ : state) {
        PrepareStepOfRun(state, &step);
        Clock::time_point at[5];
        at[0] = Clock::now();
        SDL_FillRect(screen, nullptr, 0);
        at[1] = Clock::now();
        StepSprings(screen->w, screen->h, sprite_half_width, sprite_half_height);
        at[2] = Clock::now();
        DrawSprings(screen);
        at[3] = Clock::now();
        const int rect_count = DrawSprites(screen);
        at[4] = Clock::now();
        PresentFrame(screen, rect_count);
        state.SetIterationTime(std::chrono::duration<double>(at[phase + 1] - at[phase]).count());
    }
}

// In the order they run: the step, the lines, one frame's springs and sprites, the clear,
// whole frames, and each phase of whole frames.
void RegisterBenchmarks()
{
    std::vector<benchmark::internal::Benchmark *> all;
    all.push_back(benchmark::RegisterBenchmark("BM_StepSprings", BM_StepSprings));
    for (int k = 0; k < kStepFormCount; ++k) {
        const std::string name = std::string("BM_StepSpringsAs/") + kStepForms[k].name;
        all.push_back(
            benchmark::RegisterBenchmark(name.c_str(), BM_StepSpringsAs, &kStepForms[k]));
    }
    for (const LineBenchmark &b : kLineBenchmarks) {
        const std::string name = std::string("BM_DrawLine/") + b.name;
        all.push_back(benchmark::RegisterBenchmark(name.c_str(), BM_DrawLine, b.line, b.bpp));
    }
    all.push_back(benchmark::RegisterBenchmark("BM_DrawSprings", BM_DrawSprings)->Arg(8)->Arg(32));
    for (int k = 0; k < kLineFormCount; ++k) {
        const std::string name = std::string("BM_DrawLinesInsideAs/") + kLineForms[k].name;
        all.push_back(
            benchmark::RegisterBenchmark(name.c_str(), BM_DrawLinesInsideAs, &kLineForms[k])
                ->Arg(8)
                ->Arg(32));
    }
    all.push_back(benchmark::RegisterBenchmark("BM_ByteStores/256", BM_ByteStores<256>));
    all.push_back(benchmark::RegisterBenchmark("BM_ByteStores/2048", BM_ByteStores<2048>));
    all.push_back(benchmark::RegisterBenchmark("BM_DrawSprites", BM_DrawSprites)->Arg(8)->Arg(32));
    all.push_back(
        benchmark::RegisterBenchmark("BM_FillRect", BM_FillRect)->Arg(8)->Arg(16)->Arg(32));
    all.push_back(
        benchmark::RegisterBenchmark("BM_AdvanceFrame", BM_AdvanceFrame)->Arg(8)->Arg(16)->Arg(32));
    for (const FramePhaseBenchmark &b : kFramePhases) {
        const std::string name = std::string("BM_FramePhase/") + b.name;
        all.push_back(benchmark::RegisterBenchmark(name.c_str(), BM_FramePhase, b.phase)
                          ->Arg(8)
                          ->Arg(32)
                          ->UseManualTime());
    }
    for (benchmark::internal::Benchmark *b : all)
        b->ComputeStatistics("min", Fastest);
}

}  // namespace

int main(int argc, char **argv)
{
    // The frames are drawn into memory only, whatever display the shell has.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (sprite_image)
        SDL_FreeSurface(sprite_image);
    SDL_Quit();
    return 0;
}
