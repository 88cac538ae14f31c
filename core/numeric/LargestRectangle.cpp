#include "core/numeric/LargestRectangle.h"

MatrixRectangle LargestRectangleAtLeast(const std::vector<std::vector<double>>& rows, double minimum) {
  MatrixRectangle best;
  if (rows.empty()) return best;
  const int n = int(rows.front().size());
  std::vector<int> height(n, 0);
  std::vector<int> stack;
  stack.reserve(n + 1);
  long long bestArea = 0;
  for (int i = 0; i < int(rows.size()); ++i) {
    const std::vector<double>& row = rows[i];
    for (int j = 0; j < n; ++j) height[j] = (j < int(row.size()) && row[j] >= minimum) ? height[j] + 1 : 0;

    long long rowArea = 0;
    int rowLeft = 0, rowRight = -1, rowHeight = 0;
    stack.clear();
    for (int j = 0; j <= n; ++j) {
      const int h = j < n ? height[j] : 0;
      while (!stack.empty() && h < height[stack.back()]) {
        const int m = height[stack.back()];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        const long long area = (long long)(j - left) * m;
        if (area > rowArea) {
          rowArea = area;
          rowLeft = left;
          rowRight = j - 1;
          rowHeight = m;
        }
      }
      stack.push_back(j);
    }
    if (rowArea > bestArea) {
      bestArea = rowArea;
      best.top = i - rowHeight + 1;
      best.bottom = i;
      best.left = rowLeft;
      best.right = rowRight;
    }
  }
  return best;
}
