// The detail view's disturbance is the report page's: PaintDisturbance draws
// exactly what the first place of a disturbance page shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "TempEnv.h"
#include "data/ResultBuffer.h"
#include "reports/DisturbancePages.h"
#include "reports/ReportPage.h"
#include "state/ProgramState.h"

using namespace tarvex;

TEST(DisturbanceDetail, DrawsTheDisturbanceAsItsPageDoes) {
    test::TempEnv env;
    cProgramState state;
    auto& s = state.g_MeasSettings;
    s.SetToDefault();
    s.ResizeChannels(1);
    s.SetExactMeasTime_us(500);
    state.TempFolder = env.Path();
    state.CreateResultBuffers();
    cResultBuffer& b = *state.g_ResultBuffer[1];
    b.InitBuffer(1, 150);
    for (int32_t i = 0; i < 8000; ++i) {
        const bool burst = i >= 3000 && i < 3030;
        b.AppendPK(burst ? 82 : 31);
        b.AppendQP(burst ? 71 : 30 + (i % 50) * 0.1f);
    }
    b.AddClick(2, 3000, 15, 400, 2);
    b.m_TestResults.m_blnValid = true;

    DisturbancePagesInput in = DisturbanceInput(state, 1);
    EXPECT_EQ(in.limit_dBuV, s.GetChannelMeasSetting(1).Limit_dBuV);
    EXPECT_EQ(in.exactMeasTime_us, 500);
    ImageReportDocument doc(96);
    ASSERT_TRUE(PrintDisturbancePages(doc, b, in));
    const QImage page = doc.Pages().front();

    // The same place on an empty sheet, drawn by the detail's call.
    QImage alone(page.size(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        const double scale = 96.0 / 1440;
        p.scale(scale, scale);
        p.translate(kPrintMargin, kPrintMargin);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        PaintDisturbance(p, b, in, 0);
    }
    const QRectF area = DisturbanceArea();
    const QRect pixels = QTransform::fromScale(96.0 / 1440, 96.0 / 1440)
                             .mapRect(area.translated(kPrintMargin, kPrintMargin))
                             .toAlignedRect()
                             .intersected(page.rect());
    EXPECT_EQ(alone.copy(pixels), page.copy(pixels));
    // Something was drawn there: the traces, the text block, the frame.
    int ink = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ink += (alone.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 2000);
    // Nothing of the disturbance lies outside the area it names.
    QImage outside = alone;
    {
        QPainter p(&outside);
        p.fillRect(pixels, Qt::white);
    }
    QImage blank(page.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(outside, blank);
}
