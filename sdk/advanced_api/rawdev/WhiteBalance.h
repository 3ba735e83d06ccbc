// White balance from colour temperature: moving a Kelvin/tint setting from
// one reference to another, and red and blue gains between two settings for
// each white-balance camera type (breakpoint tables per camera, a Kelvin x
// tint grid, Planck's law).
//
// A tint t is given in tenths of the tint the user sees.
#pragma once

#include <array>
#include <cstdint>

// White-balance camera types (ict_wb_camtype).
enum WB_CAMTYPE : std::int32_t {
  WB_K90 = 0,
  WB_K70 = 1,
  WB_K50 = 2,
  WB_RG810 = 3,
  WB_JT4 = 4,
  WB_QG3RAW = 5,
  WB_NORM = 6,
  WB_QGAMUT = 7,
  WB_QM23 = 8,
};

struct WhiteBalanceSetting {
  std::int32_t kelvin;
  std::int32_t tint;
};

// Red and blue relative to green.
struct WhiteBalanceCoef {
  float red;
  float blue;
};

struct WhiteBalanceScale {
  double s0, s1, s2, s3;
};

// Moves (kelvin, tint) by the mired shift from (fromKelvin, fromTint) to
// (toKelvin, toTint). The result never exceeds 1000000 K.
WhiteBalanceSetting ConvertWhiteBalance(std::int32_t kelvin, std::int32_t tint, std::int32_t fromKelvin,
                                        std::int32_t fromTint, std::int32_t toKelvin, std::int32_t toTint);

// Gains that take setting 2 to setting 1: coef(1) / coef(2) per channel.
// A temperature of 0 or below has no white point: the gains are then (1, 1),
// as is any gain that would not be a finite number.
WhiteBalanceCoef CalcWhiteBalanceGain(std::int32_t camType, std::int32_t kelvin1, std::int32_t tint1,
                                      std::int32_t kelvin2, std::int32_t tint2);

// Coefficient pair of one setting; (1, 1) for a temperature of 0 or below.
WhiteBalanceCoef GetWhiteBalanceCoef(std::int32_t camType, std::int32_t kelvin, std::int32_t tint);
// GetWhiteBalanceCoef in the form of the development library's white-balance
// model (tolvane_dev::WhiteBalanceModel, with the camera type as its
// parameter), so that the library applies this model's gains.
void WhiteBalanceModelCoef(std::int32_t camType, std::int32_t kelvin, std::int32_t tint, float* red, float* blue);
// The breakpoint-table model (camera types 0-6 and unknown codes).
WhiteBalanceCoef GetCameraWhiteBalanceCoef(std::int32_t camType, std::int32_t kelvin, std::int32_t tint);
// The Kelvin x tint grid model (camera type 7).
WhiteBalanceCoef GetGridWhiteBalanceCoef(std::int32_t kelvin, std::int32_t tint);
// Planck's law (camera type 8).
WhiteBalanceCoef GetPlanckWhiteBalanceCoef(std::int32_t kelvin, std::int32_t tint);
WhiteBalanceScale GetWhiteBalanceScale(std::int32_t camType);

// The camera type 7 grids: row i belongs to breakpoint temperature i (row 20
// is never read), column j to the displayed tint 10 j - 100.
struct WhiteBalanceGrid {
  std::array<std::array<float, 21>, 21> red;
  std::array<std::array<float, 21>, 21> blue;
};
const WhiteBalanceGrid& GetWhiteBalanceGrid();

// The 20 breakpoint temperatures, descending from 15000 K to 2000 K.
extern const std::array<std::int32_t, 20> kWhiteBalanceBreakpoints;
