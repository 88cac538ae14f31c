#pragma once
// How two pictures of one size differ, pixel by pixel: the largest
// difference of a colour channel, how many pixels differ at all, and the sum
// of each pixel's largest channel difference.

#include <QImage>

#include <algorithm>
#include <cstdlib>

struct PictureDifference {
  int worst = 0;
  int differing = 0;
  long sum = 0;
};

inline PictureDifference DifferenceOf(const QImage& a, const QImage& b) {
  PictureDifference d;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int channel =
          std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      d.worst = std::max(d.worst, channel);
      d.differing += channel > 0;
      d.sum += channel;
    }
  return d;
}
