#pragma once
// Where the labels of a diffraction pattern's spots go: the index above a
// spot and its d-spacing below it, placed spot by spot from the centre
// outwards; a label that would overlap one already placed is left out, and
// a spot whose index is left out shows no d-spacing either (a figure
// without its index names nothing).

#include <QRect>
#include <QString>

#include <vector>

struct SpotLabelRequest {
  int x = 0, y = 0;      // the spot's centre on the screen
  int radius = 1;        // its drawn radius (pixels)
  float below = 0.0f;    // distance of the d-spacing's baseline under the centre
  double order = 0.0;    // placed in ascending order (|g|^2)
  QString index;         // empty: no index label asked for
  QString spacing;       // empty: no d-spacing label asked for
  int indexWidth = 0, spacingWidth = 0;
};

struct SpotLabelPlacement {
  int spot = 0;            // the request's position in the list
  bool index = false;      // the index is drawn at indexAt (baseline left)
  bool spacing = false;    // the d-spacing is drawn at spacingAt
  QPoint indexAt, spacingAt;
  QRect indexBox, spacingBox;
};

// ascent and descent: of the labels' font.
std::vector<SpotLabelPlacement> PlaceSpotLabels(const std::vector<SpotLabelRequest>& spots, int ascent,
                                                int descent);
