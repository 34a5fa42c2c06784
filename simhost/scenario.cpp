/*
 * Builds the built-in dataref table. Each entry pairs a name with a value function of the clock
 * and element index; Scalar adapts a function of seconds alone, Vector passes a per-element
 * function through. The flight is a circle of fixed radius flown clockwise at constant speed,
 * converted from metres to latitude and longitude around a fixed centre, with small sine
 * oscillations added to the attitude and airspeed.
 */
#include "simhost/scenario.h"

#include <algorithm>
#include <cmath>

namespace simhost {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;  // metres
constexpr double kCentreLat = 47.0;         // centre of the turn, degrees
constexpr double kCentreLon = 8.0;
constexpr double kSpeedKnots = 120.0;
constexpr double kTurnRate = 3.0;            // degrees per second (standard rate)
constexpr double kStartHeading = 90.0;       // degrees at t = 0
// One knot is 1852 metres per hour, so 120 knots is about 61.7 m/s.
constexpr double kMetresPerKnotSecond = 1852.0 / 3600.0;

// Wraps into [0, 360): at t = 100 s, 90 + 300 = 390 gives 30; a full circle takes 120 s.
double Heading(double t) { return std::fmod(kStartHeading + kTurnRate * t, 360.0); }

// Turn radius: ground speed over the turn rate in radians per second.
double TurnRadius() { return kSpeedKnots * kMetresPerKnotSecond / (kTurnRate * kPi / 180.0); }

// Position on the circle for a right turn: the centre lies to the right of
// the track, so the aircraft is at (east, north) = (-R cos psi, R sin psi).
double NorthMetres(double t) { return TurnRadius() * std::sin((kStartHeading + kTurnRate * t) * kPi / 180.0); }
// With R = 61.7 / (3 · π/180) ≈ 1179 m, at t = 0 (psi 90°) the aircraft is 1179 m north of the
// centre and 0 m east, heading east with the centre to its right.
double EastMetres(double t) { return -TurnRadius() * std::cos((kStartHeading + kTurnRate * t) * kPi / 180.0); }

double Wave(double t, double period) { return std::sin(2.0 * kPi * t / period); }
// WaveRate is the time derivative of Wave, which keeps each rate below consistent with its angle.
double WaveRate(double t, double period) { return 2.0 * kPi / period * std::cos(2.0 * kPi * t / period); }

DataRefDef Scalar(const char* name, XPLMDataTypeID types, double (*f)(double t)) {
  DataRefDef d;
  d.name = name;
  d.types = types;
  d.count = 1;
  // The element index is ignored, since a scalar has one element.
  d.value = [f](const SimClock& c, int) { return f(c.Seconds()); };
  d.origin = "scenario";
  return d;
}

DataRefDef Vector(const char* name, XPLMDataTypeID types, int count, double (*f)(const SimClock& c, int i)) {
  DataRefDef d;
  d.name = name;
  d.types = types;
  d.count = count;
  d.value = f;
  d.origin = "scenario";
  return d;
}

}  // namespace

std::vector<DataRefDef> BuiltInScenario() {
  const XPLMDataTypeID kF = xplmType_Float;
  const XPLMDataTypeID kD = xplmType_Double;
  std::vector<DataRefDef> s;
  // The flight. Latitude, longitude and elevation are doubles in the real
  // simulator; the attitude, airspeed and rates are floats.
  s.push_back(Scalar("sim/flightmodel/position/latitude", kD,
                     [](double t) { return kCentreLat + NorthMetres(t) / kEarthRadius * 180.0 / kPi; }));
  // Metres east become degrees over a parallel whose radius shrinks by the cosine of the centre
  // latitude, so at 47° a degree of longitude spans about 0.68 of a degree of latitude.
  s.push_back(Scalar("sim/flightmodel/position/longitude", kD, [](double t) {
    return kCentreLon + EastMetres(t) / (kEarthRadius * std::cos(kCentreLat * kPi / 180.0)) * 180.0 / kPi;
  }));
  // Climbs 5 per second from 500 until t = 600 s, where it reaches 3500 and stays.
  s.push_back(Scalar("sim/flightmodel/position/elevation", kD,
                     [](double t) { return 500.0 + 5.0 * std::min(t, 600.0); }));
  s.push_back(Scalar("sim/flightmodel/position/indicated_airspeed", kF,
                     [](double t) { return kSpeedKnots + 5.0 * Wave(t, 60.0); }));
  s.push_back(Scalar("sim/flightmodel/position/psi", kF, Heading));
  s.push_back(Scalar("sim/flightmodel/position/phi", kF, [](double t) { return 18.0 + 2.0 * Wave(t, 10.0); }));
  s.push_back(Scalar("sim/flightmodel/position/theta", kF, [](double t) { return 4.0 + Wave(t, 20.0); }));
  s.push_back(Scalar("sim/flightmodel/position/beta", kF, [](double t) { return 0.5 * Wave(t, 7.0); }));
  s.push_back(Scalar("sim/flightmodel/position/alpha", kF, [](double t) { return 5.0 + 0.5 * Wave(t, 20.0); }));
  // phi = 18 + 2·Wave(t,10) differentiates to 2·WaveRate(t,10), so the roll rate matches the roll
  // angle; Q likewise matches theta, and R is the constant turn rate.
  s.push_back(Scalar("sim/flightmodel/position/P", kF, [](double t) { return 2.0 * WaveRate(t, 10.0); }));
  s.push_back(Scalar("sim/flightmodel/position/Q", kF, [](double t) { return WaveRate(t, 20.0); }));
  s.push_back(Scalar("sim/flightmodel/position/R", kF, [](double) { return kTurnRate; }));

  // One dataref of every other kind.
  s.push_back(Vector("tarvik/test/int_frame", xplmType_Int, 1,
                     [](const SimClock& c, int) { return static_cast<double>(c.frame); }));
  s.push_back(Scalar("tarvik/test/double_time", kD, [](double t) { return t; }));
  s.push_back(Scalar("tarvik/test/float_sine", kF, [](double t) { return Wave(t, 1.0); }));
  s.push_back(Scalar("tarvik/test/ifd", xplmType_Int | kF | kD, [](double t) { return 100.25 + 0.5 * t; }));
  s.push_back(Scalar("tarvik/test/int_float", xplmType_Int | kF, [](double) { return 7.5; }));
  // Element i is 10·i plus the last digit of the frame: at frame 23, element 3 is 33.
  s.push_back(Vector("tarvik/test/intarray", xplmType_IntArray, 8, [](const SimClock& c, int i) {
    return static_cast<double>(10 * i + c.frame % 10);
  }));
  s.push_back(Vector("tarvik/test/floatarray", xplmType_FloatArray, 8,
                     [](const SimClock& c, int i) { return 0.5 * i + c.Seconds(); }));
  // Byte values cycling with frame and index: at frame 250, element 10 is (250 + 10) % 256 = 4.
  s.push_back(Vector("tarvik/test/data", xplmType_Data, 16,
                     [](const SimClock& c, int i) { return static_cast<double>((c.frame + i) % 256); }));
  s.push_back(Vector("tarvik/test/empty_floatarray", xplmType_FloatArray, 0,
                     [](const SimClock&, int) { return 0.0; }));
  s.push_back(Vector("tarvik/test/empty_data", xplmType_Data, 0, [](const SimClock&, int) { return 0.0; }));
  return s;
}

}  // namespace simhost
