#pragma once
// Shared pieces of the image tests: the application object that pictures
// need, small image builders, and saving renderings for a person to look at
// (to $QUORIN_SCREENSHOT_DIR when it is set).

#include <QImage>
#include <QString>
#include <initializer_list>
#include <memory>

#include "image/TImage.h"

void EnsureGuiApplication();

// A real w x h image holding the values in row order.
std::unique_ptr<TImage> RealImage(int w, int h, std::initializer_list<float> values);
// A complex w x h image from (re, im) pairs in row order.
std::unique_ptr<TImage> ComplexImage(int w, int h, std::initializer_list<float> pairs);

float Pixel(const TImage& image, int x, int y);

void SaveRendering(const QImage& picture, const QString& name);
