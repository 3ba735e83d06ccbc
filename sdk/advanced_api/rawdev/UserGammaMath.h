// Transfer functions of the user-gamma curve: the internal stop domain, the
// output curves (BT.709, HLG, Q-Log3 legal range) and the scene-to-display
// transforms.
#pragma once

namespace user_gamma {

// Linear scene value (1.0 = white code) to the internal position: -6 stops
// is 0 and +6.034466 stops is 1.
double StopFromLinear(double x);
double LinearFromStop(double t);
// LinearFromStop with a floor of 3e-4 below -9.38 stops (axis ticks).
double LinearFromStopLog(double t);

// curve 1 HLG, 2 and 3 Q-Log3 legal range, anything else BT.709.
double EncodeOutput(double v, int curve);
double DecodeOutput(double x, int curve);

// Scene-to-display transform of the given type (3: the type of curve) and
// its inverse.
double ApplyOotf(double x, int type, int curve);
double RemoveOotf(double x, int type, int curve);

}  // namespace user_gamma
