#include "thumbnail/shown_thumbnail.h"

#include <algorithm>

namespace {

// One thumbnail pixel's share of the shown pixels along one axis, in units
// where a whole thumbnail pixel covers `shown` units and each shown pixel
// `thumbnail` units: the weights of one span add up to `shown` exactly, so
// that a flat area keeps its colour exactly.
struct Span {
  int32_t first;         // first shown pixel covered
  int32_t count;         // how many are covered; only the first and last partly
  int32_t firstWeight;   // share of the first
  int32_t lastWeight;    // share of the last (when count > 1)
  int32_t middleWeight;  // share of each one between
};

Span SpanOf(int32_t index, int32_t thumbnail, int32_t shown) {
  int64_t start = int64_t{index} * shown;  // in units of 1 / thumbnail shown pixels
  int64_t end = start + shown;
  Span span{};
  span.first = static_cast<int32_t>(start / thumbnail);
  int32_t last = static_cast<int32_t>((end - 1) / thumbnail);
  span.count = last - span.first + 1;
  span.middleWeight = thumbnail;
  if (span.count == 1) {
    span.firstWeight = shown;
  } else {
    span.firstWeight = static_cast<int32_t>((int64_t{span.first} + 1) * thumbnail - start);
    span.lastWeight = static_cast<int32_t>(end - int64_t{last} * thumbnail);
  }
  return span;
}

int32_t WeightAt(const Span &span, int32_t step) {
  if (step == 0) return span.firstWeight;
  if (step == span.count - 1) return span.lastWeight;
  return span.middleWeight;
}

struct Palette {
  uint8_t rgb[TRV_COLOURS][3];
};

Palette DigitalPalette() {
  Palette palette{};
  for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) trv_colour_rgb(colour, palette.rgb[colour]);
  return palette;
}

// Each channel's weighted sum over one thumbnail row's band of shown rows,
// for every shown column: the vertical half of the average. The three sums
// of a column travel packed in one 64-bit word, a field of ChannelBits each:
// a band's weights add up to ShownHeight, so a field holds at most
// ShownHeight * 255, which fits.
constexpr int ChannelBits = 21;
constexpr uint64_t ChannelMask = (uint64_t{1} << ChannelBits) - 1;
static_assert(uint64_t{ShownHeight} * 255 <= ChannelMask, "a band's sum fits its field");

void SumBand(const trv_picture *picture, const Palette &palette, const Span &rows, int32_t (*sums)[3]) {
  uint64_t packed[ShownWidth] = {};
  int32_t lineScale = picture->line_scale > 0 ? picture->line_scale : 1;
  for (int32_t step = 0; step < rows.count; ++step) {
    const uint8_t *line = picture->pixels + (rows.first + step) / lineScale * TRV_WIDTH;
    uint64_t weight = static_cast<uint64_t>(WeightAt(rows, step));
    uint64_t weighted[TRV_COLOURS];
    for (int32_t colour = 0; colour < TRV_COLOURS; ++colour) {
      const uint8_t *rgb = palette.rgb[colour];
      weighted[colour] = weight * (rgb[0] | uint64_t{rgb[1]} << ChannelBits | uint64_t{rgb[2]} << 2 * ChannelBits);
    }
    for (int32_t x = 0; x < ShownWidth; ++x) packed[x] += weighted[line[x] & (TRV_COLOURS - 1)];
  }
  for (int32_t x = 0; x < ShownWidth; ++x)
    for (int channel = 0; channel < 3; ++channel)
      sums[x][channel] = static_cast<int32_t>(packed[x] >> channel * ChannelBits & ChannelMask);
}

// Every thumbnail pixel's weights add up to this: the shown picture's area.
constexpr int64_t TotalWeight = int64_t{ShownWidth} * ShownHeight;

uint32_t AveragePixel(const int32_t (*sums)[3], const Span &columns) {
  int64_t pixel[3] = {0, 0, 0};
  for (int32_t step = 0; step < columns.count; ++step) {
    int64_t weight = WeightAt(columns, step);
    for (int channel = 0; channel < 3; ++channel) pixel[channel] += weight * sums[columns.first + step][channel];
  }
  auto channel = [&](int index) { return static_cast<uint32_t>((pixel[index] + TotalWeight / 2) / TotalWeight); };
  return channel(2) | channel(1) << 8 | channel(0) << 16 | 0xFF000000u;
}

}  // namespace

ThumbnailSize ThumbnailSizeFor(uint32_t requested) {
  int32_t width = static_cast<int32_t>(std::min<uint32_t>(std::max<uint32_t>(requested, 1), ShownWidth));
  int32_t height = (width * ShownHeight + ShownWidth / 2) / ShownWidth;
  return ThumbnailSize{width, std::max(height, 1)};
}

void DrawShownThumbnail(const trv_picture *picture, ThumbnailSize size, uint32_t *bgrx) {
  Palette palette = DigitalPalette();
  Span columns[ShownWidth];
  for (int32_t x = 0; x < size.width; ++x) columns[x] = SpanOf(x, size.width, ShownWidth);
  int32_t sums[ShownWidth][3];
  for (int32_t y = 0; y < size.height; ++y) {
    SumBand(picture, palette, SpanOf(y, size.height, ShownHeight), sums);
    for (int32_t x = 0; x < size.width; ++x) bgrx[y * size.width + x] = AveragePixel(sums, columns[x]);
  }
}
