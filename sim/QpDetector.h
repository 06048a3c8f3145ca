#pragma once
// The quasi-peak detector of a CISPR 16-1-1 receiver in band B (150 kHz to
// 30 MHz), driven sample by sample by the peak envelope.
//
// Continuous model (levels as linear voltages u = 10^(L/20)):
// - detector: a diode charges a capacitor through the charge resistance and
//   a discharge resistance drains it,
//     u > v:  dv/dt = (u - v)/Tc - v/Td        u <= v:  dv/dt = -v/Td
//   with Tc = 1 ms and Td = 160 ms;
// - meter: a critically damped indicating instrument with time constant
//   Tm = 160 ms, Tm^2 y'' + 2 Tm y' + y = v, written as two first-order
//   stages y1' = (v - y1)/Tm, y2' = (y1 - y2)/Tm.
// Discrete model: the envelope is held over each sample period dt, and the
// diode's state is taken at the start of the sample (while charging, v tends
// to u*Td/(Tc+Td) < u, so it never crosses u within the sample). Within a
// sample the three states (v, y1, y2) are linear, and they are advanced by
// the exact solution of that linear system (its matrix exponential over dt,
// computed once for charging and once for discharging). So at the sample
// instants the model's step response is the continuous one, not an
// approximation that depends on dt.
// Reading: 20 log10(y2 (Tc + Td)/Td) dBuV, scaled so that a steady envelope
// reads its own level.
#include <array>
#include <cmath>

namespace tarvex::sim {

class QpDetector {
public:
    static constexpr double kChargeTime_s = 0.001;
    static constexpr double kDischargeTime_s = 0.160;
    static constexpr double kMeterTime_s = 0.160;

    explicit QpDetector(double samplePeriod_s) {
        const double c = 1 / kChargeTime_s, d = 1 / kDischargeTime_s, m = 1 / kMeterTime_s;
        // States v, y1, y2 and the held input u as a fourth, constant state.
        Matrix charging{};
        charging[0] = {-(c + d), 0, 0, c};
        charging[1] = {m, -m, 0, 0};
        charging[2] = {0, m, -m, 0};
        Matrix discharging = charging;
        discharging[0] = {-d, 0, 0, 0};
        m_charge = Exp(charging, samplePeriod_s);
        m_discharge = Exp(discharging, samplePeriod_s);
    }

    // Every state at the steady value of `level_dBuV`, as after a long steady input.
    void Settle(double level_dBuV) {
        const double u = Linear(level_dBuV);
        m_v = m_y1 = m_y2 = u * kDischargeTime_s / (kChargeTime_s + kDischargeTime_s);
    }

    // One sample of the peak envelope; returns the QP reading after it.
    double Step(double pk_dBuV) {
        const double u = Linear(pk_dBuV);
        const Matrix& t = u > m_v ? m_charge : m_discharge;
        const double v = t[0][0] * m_v + t[0][3] * u;
        const double y1 = t[1][0] * m_v + t[1][1] * m_y1 + t[1][3] * u;
        const double y2 = t[2][0] * m_v + t[2][1] * m_y1 + t[2][2] * m_y2 + t[2][3] * u;
        m_v = v;
        m_y1 = y1;
        m_y2 = y2;
        return Reading();
    }

    double Reading() const {
        const double y = m_y2 * (kChargeTime_s + kDischargeTime_s) / kDischargeTime_s;
        return y > 1e-10 ? 20 * std::log10(y) : -200;
    }

    // The meter's linear deflection y2 (for the tests).
    double Deflection() const { return m_y2; }

private:
    using Matrix = std::array<std::array<double, 4>, 4>;

    static double Linear(double level_dBuV) { return std::pow(10.0, level_dBuV / 20); }

    static Matrix Multiply(const Matrix& a, const Matrix& b) {
        Matrix r{};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j)
                    r[i][j] += a[i][k] * b[k][j];
        return r;
    }

    // exp(a t) by scaling and squaring with a Taylor series: the norm of a t
    // is brought below 1/2, where 20 terms are exact to double precision.
    static Matrix Exp(const Matrix& a, double t) {
        double norm = 0;
        for (const auto& row : a) {
            double sum = 0;
            for (double x : row)
                sum += std::fabs(x * t);
            norm = std::fmax(norm, sum);
        }
        int squarings = 0;
        while (norm > 0.5) {
            norm /= 2;
            ++squarings;
        }
        const double scale = t / std::ldexp(1.0, squarings);
        Matrix x{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                x[i][j] = a[i][j] * scale;
        Matrix result{}, term{};
        for (int i = 0; i < 4; ++i)
            result[i][i] = term[i][i] = 1;
        for (int n = 1; n <= 20; ++n) {
            term = Multiply(term, x);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    term[i][j] /= n;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    result[i][j] += term[i][j];
        }
        for (int s = 0; s < squarings; ++s)
            result = Multiply(result, result);
        return result;
    }

    Matrix m_charge{}, m_discharge{};
    double m_v = 0, m_y1 = 0, m_y2 = 0;
};

}  // namespace tarvex::sim
