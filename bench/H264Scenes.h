// Pictures for the H.264 export benchmarks, as 10-bit 4:2:2 planes (Y, Cb,
// Cr in 16-bit words, video range): what a coder meets in practice and its
// hardest case.
//   Bars     75 % colour bars with a white box moving across them: flat
//            areas and hard edges, cheap to code.
//   Grain    a camera-like picture: a soft diagonal light falloff over a
//            colour gradient with film-like grain (a few code values) that
//            changes every frame.
//   Noise    uniform noise over the whole video range in every plane, new
//            every frame: nothing to predict, the coder must throw most of it
//            away to keep within its byte budget.
#pragma once

#include "HelvoPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace helvobench {

enum class Scene { Bars, Grain, Noise };

inline const char* SceneName(Scene s) {
  switch (s) {
    case Scene::Bars:
      return "bars";
    case Scene::Grain:
      return "grain";
    case Scene::Noise:
      break;
  }
  return "noise";
}

// splitmix64: fast, and the same numbers everywhere.
class SceneRandom {
 public:
  explicit SceneRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

inline std::uint16_t ClipVideo(int v, int lo = 64, int hi = 940) {
  return static_cast<std::uint16_t>(std::clamp(v, lo, hi));
}

inline Planes ScenePlanes(Scene scene, int w, int h, int frame) {
  Planes p(w, h, frame);
  const int cw = w / 2;
  auto at = [](std::vector<std::uint16_t>& plane, int stride, int x, int y) -> std::uint16_t& {
    return plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
  };
  SceneRandom random(0x5EED0000ull + static_cast<std::uint64_t>(frame));
  switch (scene) {
    case Scene::Bars: {
      // BT.709 75 % bars in 10-bit video range: Y, Cb, Cr.
      static constexpr std::uint16_t kBars[7][3] = {{721, 512, 512}, {674, 176, 543}, {581, 589, 176}, {534, 253, 207},
                                                    {251, 771, 817}, {204, 435, 848}, {111, 848, 481}};
      const int box = h / 8;
      const int boxX = (frame * 37) % (w - box);
      const int boxY = h / 2 - box / 2;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool inBox = x >= boxX && x < boxX + box && y >= boxY && y < boxY + box;
          const auto& bar = kBars[static_cast<std::size_t>(x) * 7 / static_cast<std::size_t>(w)];
          at(p.y, w, x, y) = inBox ? 940 : bar[0];
          if (x % 2 == 0) {
            at(p.cb, cw, x / 2, y) = inBox ? 512 : bar[1];
            at(p.cr, cw, x / 2, y) = inBox ? 512 : bar[2];
          }
        }
      }
      break;
    }
    case Scene::Grain: {
      // Grain: the sum of two uniform values, about +-6 code values in Y and
      // half that in Cb and Cr.
      auto grain = [&random](int amplitude) {
        const std::uint64_t r = random.Next();
        return (static_cast<int>(r & 0xFF) + static_cast<int>((r >> 8) & 0xFF) - 255) * amplitude / 255;
      };
      const double cx = w * (0.45 + 0.002 * frame), cy = h * 0.4;
      const double reach = std::hypot(w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const double falloff = 1.0 - 0.8 * std::hypot(x - cx, y - cy) / reach;
          const double base = 96 + 700 * falloff * (0.7 + 0.3 * x / w);
          at(p.y, w, x, y) = ClipVideo(static_cast<int>(base) + grain(6));
          if (x % 2 == 0) {
            at(p.cb, cw, x / 2, y) = ClipVideo(440 + 120 * y / h + grain(3), 64, 960);
            at(p.cr, cw, x / 2, y) = ClipVideo(560 - 100 * x / w + grain(3), 64, 960);
          }
        }
      }
      break;
    }
    case Scene::Noise:
      for (auto* plane : {&p.y, &p.cb, &p.cr}) {
        const int hi = plane == &p.y ? 940 : 960;
        for (auto& v : *plane) v = static_cast<std::uint16_t>(64 + random.Next() % static_cast<std::uint64_t>(hi - 63));
      }
      break;
  }
  return p;
}

}  // namespace helvobench
