// Saving, loading and mapping one four-hour channel (28.8 million samples per
// trace), each against moving the same bytes raw in the same iteration; the
// counters are explained in the context lines the program prints first. The
// machine may be shared: read the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "BenchSamples.h"
#include "base/UserInterface.h"
#include "data/MeasurementFile.h"
#include "data/ResultBuffer.h"
#include "data/SampleFile.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;
using bench::SamplesPerTrace;

struct Silent : IMessages {
    int32_t MsgBox(const QString&, int32_t, const QString&) override { return kResultOk; }
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return path;
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return path;
    }
    QString path;
};

// One recorded channel: a noise floor with the odd click, as a receiver gives it.
struct Recording {
    Recording() {
        state.TempFolder = dir.path();
        state.g_MeasSettings.MCM = true;
        state.g_MeasSettings.SetToDefault();
        state.g_MeasSettings.Duration_h = 4;
        state.CreateResultBuffers();
        buffer().InitBuffer(1, 150);
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(32.0f, 2.5f);
        const int64_t n = SamplesPerTrace();
        float qp = 30;
        for (int64_t k = 0; k < n; ++k) {
            float pk = noise(rng);
            if (k % 40000 < 20) pk += 40;  // a click every 20 s
            qp = std::max(pk - 6.0f, qp * 0.9995f + 0.0005f * pk);
            buffer().AppendPK(pk);
            buffer().AppendQP(qp);
        }
        file = dir.path() + "/channel1.txt";
        messages.path = file;
        buffer().SaveMeasurement(messages, wait);
        fileBytes = QFile(file).size();
    }
    cResultBuffer& buffer() { return *state.g_ResultBuffer[1]; }

    QTemporaryDir dir;
    cProgramState state;
    Silent messages;
    SilentWaitWindow wait;
    QString file;
    int64_t fileBytes = 0;
};

Recording& Shared() {
    static Recording r;
    return r;
}

double Seconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) * 1e-9;
}

// Raw baselines: the same bytes through QFile in 1 MiB blocks.
double RawWrite(const QString& path, int64_t bytes) {
    std::vector<char> block(1 << 20, ' ');
    QElapsedTimer t;
    t.start();
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size())) {
        f.write(block.data(), std::min<int64_t>(left, static_cast<int64_t>(block.size())));
    }
    f.close();
    return Seconds(t);
}

double RawRead(const QString& path) {
    std::vector<char> block(1 << 20);
    QElapsedTimer t;
    t.start();
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    int64_t sum = 0;
    while (const int64_t got = f.read(block.data(), static_cast<int64_t>(block.size()))) {
        if (got < 0) break;
        sum += block[got - 1];
    }
    benchmark::DoNotOptimize(sum);
    return Seconds(t);
}

void Report(benchmark::State& state, double op, double raw) {
    state.SetIterationTime(op);
    state.counters["op_s"] = op;
    state.counters["raw_s"] = raw;
    state.counters["x_raw"] = op / raw;
}

void BM_SaveFourHourChannel(benchmark::State& state) {
    Recording& r = Shared();
    const QString out = r.dir.path() + "/saved.txt";
    const QString rawOut = r.dir.path() + "/raw.bin";
    for (auto _ : state) {
        // Both start from a missing file, so neither pays for dropping the
        // other's old pages.
        QFile::remove(out);
        QFile::remove(rawOut);
        r.messages.path = out;
        QElapsedTimer t;
        t.start();
        r.buffer().SaveMeasurement(r.messages, r.wait);
        const double op = Seconds(t);
        Report(state, op, RawWrite(rawOut, QFile(out).size()));
    }
    state.counters["file_MB"] = static_cast<double>(r.fileBytes) / 1e6;
}

void BM_LoadFourHourChannel(benchmark::State& state) {
    Recording& r = Shared();
    cMeasSettings tmp;
    const QString rawOut = r.dir.path() + "/raw.bin";
    for (auto _ : state) {
        tmp.CopyFrom(r.state.g_MeasSettings);
        r.messages.path = r.file;
        const double rawRead = RawRead(r.file);
        QElapsedTimer t;
        t.start();
        r.buffer().LoadMeasurement(r.messages, r.wait, tmp);
        const double op = Seconds(t);
        // The replaced sample files give back their pages on a thread of
        // their own, after the load: not while the baselines are measured.
        WaitForRemovedSampleFiles();
        Report(state, op, rawRead);
        // The I/O no loader can avoid: read the text, write both sample files.
        QFile::remove(rawOut);
        const double rawIo = rawRead + RawWrite(rawOut, 8 * SamplesPerTrace());
        state.counters["raw_io_s"] = rawIo;
        state.counters["x_raw_io"] = op / rawIo;
    }
    state.counters["samples"] = static_cast<double>(r.buffer().PKFileLength() / 4);
}

// The evaluation's whole-trace pass: the mapped view against a raw read of
// the sample file in blocks, both summing every sample.
double RawReadSum(const QString& path) {
    std::vector<float> block(1 << 18);
    QElapsedTimer t;
    t.start();
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    double sum = 0;
    while (const int64_t got =
               f.read(reinterpret_cast<char*>(block.data()), 4 * static_cast<int64_t>(block.size()))) {
        if (got < 0) break;
        for (int64_t i = 0; i < got / 4; ++i)
            sum += block[i];
    }
    benchmark::DoNotOptimize(sum);
    return Seconds(t);
}

void BM_MapTraceSum(benchmark::State& state) {
    Recording& r = Shared();
    for (auto _ : state) {
        const double raw = RawReadSum(r.buffer().PKFilePath());
        QElapsedTimer t;
        t.start();
        const SampleView v = r.buffer().MapPK();
        double sum = 0;
        for (const float x : v)
            sum += x;
        benchmark::DoNotOptimize(sum);
        Report(state, Seconds(t), raw);
    }
}

// One value at a time through ReadPK, against the same raw read.
void BM_ReadPKLoop(benchmark::State& state) {
    Recording& r = Shared();
    for (auto _ : state) {
        const double raw = RawRead(r.buffer().PKFilePath());
        QElapsedTimer t;
        t.start();
        cResultBuffer& b = r.buffer();
        b.SeekPK(1);
        double sum = 0;
        for (float x = b.ReadPK(); !b.EndOfPK(); x = b.ReadPK())
            sum += x;
        benchmark::DoNotOptimize(sum);
        b.SeekPK(1);
        Report(state, Seconds(t), raw);
    }
}

// Save and load are noisy on a shared machine: five runs each, the median counts.
BENCHMARK(BM_SaveFourHourChannel)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFourHourChannel)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapTraceSum)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPKLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// One load of the recording and nothing else timed: for an instruction count
// under valgrind (scripts/count-load-instructions), which does not depend on
// the machine's load. The recording is made first; count only the load
// (callgrind --toggle-collect on LoadMeasurement).
int LoadOnce() {
    Recording& r = Shared();
    cMeasSettings tmp;
    tmp.CopyFrom(r.state.g_MeasSettings);
    r.messages.path = r.file;
    r.buffer().LoadMeasurement(r.messages, r.wait, tmp);
    const int64_t samples = r.buffer().PKFileLength() / 4;
    std::printf("loaded %lld samples per trace, %lld value lines, %lld bytes of text\n",
                static_cast<long long>(samples), static_cast<long long>(2 * samples),
                static_cast<long long>(r.fileBytes));
    return samples == SamplesPerTrace() ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--load-once") return LoadOnce();
    benchmark::AddCustomContext(
        "save",
        "op_s = SaveMeasurement of one channel (text formatting and writing); raw_s = "
        "writing a file of the same size raw in 1 MiB blocks; x_raw = op_s / raw_s");
    benchmark::AddCustomContext(
        "load",
        "op_s = LoadMeasurement of that file (parsing and checking in one pass, the PK and QP "
        "sections on two threads, display traces, both sample files written); raw_s = reading the text file "
        "raw in 1 MiB blocks (page cache); x_raw "
        "= op_s / raw_s; raw_io_s = raw_s + writing the 8 bytes per sample of the two "
        "sample files raw, the I/O no loader can avoid; x_raw_io = op_s / raw_io_s");
    benchmark::AddCustomContext("map, read loop",
                                "op_s = summing every PK sample through MapPK / one ReadPK call each; "
                                "raw_s = reading the PK sample file raw in 1 MiB blocks (summed for map)");
    benchmark::AddCustomContext("figures",
                                "take the median of the repetitions; 2 shared cores make "
                                "single runs noisy");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
