// Live-view pipeline cost per frame against the simulated camera.
//
// BM_SimulatedFrame: one frame from the simulated camera without pacing (the camera's own
//   work: redrawing the counter and re-encoding that part of the JPEG), for reference.
// BM_PipelineCopyDeliver: the pipeline's own per-frame work on a 1024x680 frame: the copy
//   into the hand-off buffer, the swap to the deliver side and the callback.
// BM_LiveViewPipeline/fps: the whole pipeline (download thread, deliver thread, frame
//   callback) streaming from the simulated camera at 30 and 60 frames per second for one
//   second per iteration; reports delivered frames per second and the process CPU used, as a
//   share of one core and per delivered frame (the simulated camera's encoding included).

#include "camerafacade.h"
#include "cameralog.h"
#include "camerasdk.h"
#include "icameracallback.h"
#include "liveviewcontroller.h"
#include "simcamera.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <thread>

using namespace CameraApp;

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct CountingCallback : ICameraCallback
{
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> bytes{0};
    void onConnected(const std::string &) override {}
    void onDisconnected() override {}
    void onPropertyChanged(uint32_t, uint32_t) override {}
    void onPropertyDescChanged(uint32_t, const PropertyDescriptor &) override {}
    void onShutterFired(uint32_t) override {}
    void onDownloadProgress(const std::string &, uint32_t) override {}
    void onImageSaved(const SavedImage &) override {}
    void onCaptureError(uint32_t, const std::string &, uint32_t) override {}
    void onLiveViewFrame(const unsigned char *, size_t size) override
    {
        ++frames;
        bytes += size;
    }
    void onLiveViewStateChanged(bool) override {}
    void onError(const std::string &) override {}
    void setLastErrorText(const std::string &) override {}
};

void quietLog()
{
    // The library's log writes every line to standard output and app.log; keep the
    // measurement about the pipeline by sending it nowhere but the sink.
    std::freopen("/dev/null", "w", stdout);
}

EdsCameraRef openCamera()
{
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    EdsCameraRef camera = nullptr;
    EdsGetChildAtIndex(list, 0, &camera);
    EdsRelease(list);
    EdsOpenSession(camera);
    EdsUInt32 mode = 1;
    EdsSetPropertyData(camera, kEdsPropID_Evf_Mode, 0, 4, &mode);
    EdsUInt32 output = kEdsEvfOutputDevice_PC;
    EdsSetPropertyData(camera, kEdsPropID_Evf_OutputDevice, 0, 4, &output);
    return camera;
}

void BM_SimulatedFrame(benchmark::State &state)
{
    SimCamera::Settings settings;
    settings.frameIntervalMs = 0;
    settings.warmupFrames = 0;
    SimCamera::configure(settings);
    EdsCameraRef camera = openCamera();
    EdsStreamRef stream = nullptr;
    EdsCreateMemoryStream(2 << 20, &stream);
    EdsEvfImageRef image = nullptr;
    EdsCreateEvfImageRef(stream, &image);
    EdsUInt64 size = 0;
    for (auto _ : state) {
        EdsSeek(stream, 0, kEdsSeek_Begin);
        EdsDownloadEvfImage(camera, image);
        EdsGetPosition(stream, &size);
        benchmark::DoNotOptimize(size);
    }
    state.counters["frame_bytes"] = static_cast<double>(size);
    state.SetLabel("1024x680 JPEG");
    EdsRelease(image);
    EdsRelease(stream);
    EdsCloseSession(camera);
    EdsRelease(camera);
}
BENCHMARK(BM_SimulatedFrame)->Unit(benchmark::kMicrosecond);

void BM_PipelineCopyDeliver(benchmark::State &state)
{
    // A real frame from the simulator as the payload.
    SimCamera::Settings settings;
    settings.frameIntervalMs = 0;
    settings.warmupFrames = 0;
    SimCamera::configure(settings);
    EdsCameraRef camera = openCamera();
    EdsStreamRef stream = nullptr;
    EdsCreateMemoryStream(2 << 20, &stream);
    EdsEvfImageRef image = nullptr;
    EdsCreateEvfImageRef(stream, &image);
    EdsDownloadEvfImage(camera, image);
    void *pointer = nullptr;
    EdsUInt64 size = 0;
    EdsGetPointer(stream, &pointer);
    EdsGetPosition(stream, &size);
    const auto *bytes = static_cast<const uint8_t *>(pointer);

    std::mutex mutex;
    std::vector<uint8_t> pending;
    std::vector<uint8_t> deliverSide;
    uint64_t delivered = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending.assign(bytes, bytes + size);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            deliverSide.swap(pending);
            pending.clear();
        }
        LiveViewFrame frame;
        frame.jpegData.swap(deliverSide);
        delivered += frame.size();
        frame.jpegData.swap(deliverSide);
        benchmark::DoNotOptimize(delivered);
    }
    state.counters["frame_bytes"] = static_cast<double>(size);
    state.SetLabel("1024x680 JPEG");
    EdsRelease(image);
    EdsRelease(stream);
    EdsCloseSession(camera);
    EdsRelease(camera);
}
BENCHMARK(BM_PipelineCopyDeliver)->Unit(benchmark::kMicrosecond);

void BM_LiveViewPipeline(benchmark::State &state)
{
    const int fps = static_cast<int>(state.range(0));
    const int intervalMs = 1000 / fps;
    SimCamera::Settings settings;
    settings.frameIntervalMs = intervalMs;
    settings.warmupFrames = 0;
    SimCamera::configure(settings);
    CountingCallback callback;
    CameraFacade facade;
    facade.dispatcher().addListener(&facade);
    facade.setCallbackTarget(&callback);
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    CameraInfo info;
    EdsGetChildAtIndex(list, 0, &info.cameraRef);
    EdsRelease(list);
    if (!facade.connect(info, SaveToHost).ok()) {
        state.SkipWithError("simulated camera did not connect");
        return;
    }
    EdsRelease(info.cameraRef);
    auto liveView = facade.liveViewController();
    liveView->setIntervalMs(intervalMs);
    liveView->start();

    double cpu = 0;
    double wall = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        callback.frames = 0;
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        facade.startLiveViewStreaming();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        liveView->stopStreaming();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(seconds);
        cpu += processCpuSeconds() - cpuStart;
        wall += seconds;
        frames += callback.frames;
    }
    state.counters["delivered_fps"] = static_cast<double>(frames) / wall;
    state.counters["cpu_of_one_core_pct"] = 100.0 * cpu / wall;
    state.counters["cpu_us_per_frame"] = frames ? 1e6 * cpu / static_cast<double>(frames) : 0;
    state.SetLabel("1024x680 JPEG, " + std::to_string(fps) + " fps requested");
    liveView.reset();
    facade.shutdown();
}
BENCHMARK(BM_LiveViewPipeline)
    ->Arg(30)
    ->Arg(60)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    quietLog();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Results go to standard error, since standard output is silenced.
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
