#pragma once
// A four-channel program state with its own temporary folder, result buffers
// fed sample by sample as acquisition feeds them, and the trace boxes as
// plain flags.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <vector>

#include "TempEnv.h"
#include "TestResultsBuilder.h"
#include "data/ResultBuffer.h"
#include "graphs/GraphCanvas.h"
#include "graphs/Graphs.h"
#include "state/ProgramState.h"

namespace tarvex::test {

struct FlagBoxes : ITraceBoxes {
    bool pk[5] = {false, true, true, true, true};
    bool qp[5] = {false, true, true, true, true};
    bool ShowPK(int32_t c) const override { return c >= 1 && c <= 4 && pk[c]; }
    bool ShowQP(int32_t c) const override { return c >= 1 && c <= 4 && qp[c]; }
};

// Each line drawn, for the tests that count drawing steps.
struct RecordingCanvas : IGraphCanvas {
    struct Drawn {
        QPointF from, to;
        QColor colour;
        LineStyle style;
    };
    cGraphGeometry geometry;
    std::vector<Drawn> lines;
    int clears = 0;
    const cGraphGeometry& Geometry() const override { return geometry; }
    void Clear() override {
        ++clears;
        lines.clear();
    }
    void Line(QPointF from, QPointF to, const QColor& colour, LineStyle style) override {
        lines.push_back({from, to, colour, style});
    }
};

class GraphTest : public ::testing::Test {
protected:
    // Four channels (limits 66, 56, 56, 60 dBuV), a test of `seconds`, a
    // picture of the designed 593 × 353 pixels.
    void MakeState(int32_t seconds, double period_us = 500) {
        state = std::make_unique<cProgramState>();
        state->TempFolder = env.Path();
        cMeasSettings& s = state->g_MeasSettings;
        s.MCM = true;
        s.SetToDefault();
        s.Duration_h = seconds / 3600;
        s.Duration_m = seconds / 60 % 60;
        s.Duration_s = seconds % 60;
        s.SetExactMeasTime_us(period_us);
        state->GraphPictureWidth = cGraphGeometry::kDesignWidth;
        MakeResultBuffers(*state);
        graphs = std::make_unique<cGraphs>(*state, state->ExpectedSampleCount, picture, boxes);
    }
    cResultBuffer& Buffer(int32_t n) { return *state->g_ResultBuffer[static_cast<size_t>(n)]; }
    // Appends one sample to channel n's buffer.
    void Append(int32_t n, float pk, float qp) {
        Buffer(n).AppendPK(pk);
        Buffer(n).AppendQP(qp);
    }
    // The pixel row of a level on the picture (where an aliased line lands).
    int Row(float level) const {
        return static_cast<int>(std::lround(graphs->LevelToY(level) / cGraphGeometry::kTwipsPerPixel));
    }
    // Pixels of `colour` in column x.
    static int CountInColumn(const QImage& image, int x, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
    static int CountInRow(const QImage& image, int y, QRgb colour) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }

    TempEnv env;
    std::unique_ptr<cProgramState> state;
    FlagBoxes boxes;
    cGraphPicture picture;
    std::unique_ptr<cGraphs> graphs;
};

}  // namespace tarvex::test
