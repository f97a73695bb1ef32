#include "ui/pixel_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumora {
namespace ui {
namespace {

// Filter weights are fixed point with this many fractional bits; the weights
// of one output pixel add up to exactly 1 << kWeightBits.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// For each output position along one axis: the first source pixel and the
// weights of the source pixels from there on.
struct AxisFilter {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> offset;  // into weights
  std::vector<int> weights;
};

AxisFilter MakeFilter(int sourceSize, int destSize) {
  AxisFilter filter;
  filter.first.resize(destSize);
  filter.count.resize(destSize);
  filter.offset.resize(destSize);
  const double scale = static_cast<double>(sourceSize) / destSize;
  const double radius = std::max(1.0, scale);
  std::vector<double> raw;
  for (int i = 0; i < destSize; ++i) {
    const double centre = (i + 0.5) * scale;  // in source coordinates
    const int low = std::max(0, static_cast<int>(std::ceil(centre - radius - 0.5)));
    const int high = std::min(sourceSize - 1, static_cast<int>(std::floor(centre + radius - 0.5)));
    raw.clear();
    double total = 0;
    for (int j = low; j <= high; ++j) {
      const double w = std::max(0.0, 1.0 - std::fabs(j + 0.5 - centre) / radius);
      raw.push_back(w);
      total += w;
    }
    filter.first[i] = low;
    filter.offset[i] = static_cast<int>(filter.weights.size());
    if (total <= 0) {
      // Cannot happen for sizes of at least one pixel, but keep every output
      // defined: the nearest source pixel.
      filter.first[i] = std::clamp(static_cast<int>(centre), 0, sourceSize - 1);
      filter.count[i] = 1;
      filter.weights.push_back(kWeightOne);
      continue;
    }
    // Quantised from the running total, so the weights stay non-negative
    // and add up exactly (a flat colour stays flat).
    double running = 0;
    int given = 0;
    for (double w : raw) {
      running += w;
      const int upTo = static_cast<int>(std::lround(running / total * kWeightOne));
      filter.weights.push_back(upTo - given);
      given = upTo;
    }
    filter.count[i] = static_cast<int>(raw.size());
  }
  return filter;
}

}  // namespace

void ScalePixels(const PixelBlock& source, const PixelBlock& dest) {
  if (source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0) return;
  if (source.width == dest.width && source.height == dest.height) {
    for (int y = 0; y < dest.height; ++y) {
      std::memcpy(dest.pixels + y * dest.stride, source.pixels + y * source.stride, size_t{4} * dest.width);
    }
    return;
  }
  const AxisFilter across = MakeFilter(source.width, dest.width);
  const AxisFilter down = MakeFilter(source.height, dest.height);
  // First across every source row, into values with 8 fractional bits...
  std::vector<uint16_t> middle(size_t{4} * dest.width * source.height);
  for (int y = 0; y < source.height; ++y) {
    const uint8_t* row = source.pixels + y * source.stride;
    uint16_t* out = middle.data() + size_t{4} * dest.width * y;
    for (int x = 0; x < dest.width; ++x) {
      const int* w = across.weights.data() + across.offset[x];
      const uint8_t* in = row + size_t{4} * across.first[x];
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < across.count[x]; ++k) {
        for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint32_t>(w[k]) * in[4 * k + c];
      }
      for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<uint16_t>((sum[c] + (1u << (kWeightBits - 9))) >> (kWeightBits - 8));
    }
  }
  // ...then down every column.
  for (int y = 0; y < dest.height; ++y) {
    const int* w = down.weights.data() + down.offset[y];
    uint8_t* out = dest.pixels + y * dest.stride;
    for (int x = 0; x < dest.width; ++x) {
      const uint16_t* in = middle.data() + size_t{4} * dest.width * down.first[y] + size_t{4} * x;
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < down.count[y]; ++k) {
        const uint16_t* p = in + size_t{4} * dest.width * k;
        for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint32_t>(w[k]) * p[c];
      }
      for (int c = 0; c < 4; ++c) {
        out[4 * x + c] = static_cast<uint8_t>((sum[c] + (1u << (kWeightBits + 7))) >> (kWeightBits + 8));
      }
    }
  }
}

}  // namespace ui
}  // namespace lumora
