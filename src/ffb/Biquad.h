#pragma once
// Second-order IIR section (direct form I) and the notch design used by the torque filters.

struct Biquad {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    // One sample through the section. A result that overflows clears the history and passes the
    // input through, so one absurd sample cannot leave the filter ringing with Inf/NaN forever.
    double Process(double x);
    void ClearHistory();
};

// Notch at f Hz for sample rate fs (audio-equaliser form, normalised by a0). Only the coefficients
// change; the history stays, so a moving centre frequency does not click.
void DesignNotch(Biquad& bq, double f, double fs, double q);
