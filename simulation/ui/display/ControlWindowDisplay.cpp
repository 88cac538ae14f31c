// Display of the output control window: the chosen outputs are read from
// the simulation's result files and shown in the structure display window
// as simulated images (one, a montage, or a 3-D volume for Select All), as
// diffraction patterns, or as fixed-size images in windows of their own.
// A failed load or preparation ends the display with a message; images
// already placed stay.
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "simulation/multislice/CellImageRows.h"
#include "gui/TImageControlWindow.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TDisplaySettings.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/formats/ImageImport.h"
#include "simulation/multislice/TDPDataObject.h"
#include "simulation/ui/display/ControlWindowDisplayArea.h"
#include "simulation/ui/display/ControlWindowOutputs.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/diffraction/TDiffractionPattern.h"
#include "simulation/ui/output/TSImage.h"

namespace {

constexpr const char* kPrepareFailure = "Could not prepare the requested output.";

using Cell = SimulationCell;

bool IsExitWave(int type) { return type >= kExitWaveComplex && type <= kExitWavePhase; }

TArray* LoadOutput(TSimulation& simulation, int type, int index, DataSpaceRepresentation space) {
  if (index < 0) return nullptr;
  if (type == kPotentialDisplayType) return simulation.ImageLoadPotential(index, space);
  if (IsExitWave(type)) return simulation.ImageLoadExitWaveFunction(index, DisplayObjectType(type), space);
  if (type == kImageDisplay) return simulation.ImageLoadImage(index, space);
  return simulation.ImageLoadImagePlaneXWF(index, DisplayObjectType(type), space);
}

const char* LoadFailure(int type) {
  if (type == kPotentialDisplayType) return "Could not load the Potential.";
  if (IsExitWave(type)) return "Could not load the requested Exit Wave Function.";
  if (type == kImageDisplay) return "Could not load the requested Image.";
  return "Could not load the requested Image Plane Wave Function.";
}

void SetInfoText(TObjectInfo& info, const QString& text) {
  const QByteArray bytes = text.toUtf8().left(255);
  std::snprintf(info.text, sizeof info.text, "%s", bytes.constData());
}

// The information record of a normal image (the image's own record text
// for type 6).
TObjectInfo* OutputInfo(int type, int index, float thickness, float focus, const QString& text) {
  TObjectInfo* info = nullptr;
  if (type == kPotentialDisplayType)
    info = new TPotentialInfo(0, 0.0f);
  else if (IsExitWave(type))
    info = new TExitWaveInfo(index + 1, thickness);
  else
    info = new TImageInfo(index + 1, thickness, focus);
  if (type != kImageDisplay) SetInfoText(*info, text);
  return info;
}

void ShowScaled(TImage& image, float scale) {
  image.Size(int(std::lround(float(image.mWidth) * scale)), int(std::lround(float(image.mHeight) * scale)));
  image.SetMagnification(scale);
}

// A single image (or a volume's section) is shown smaller when it is
// larger than the area (with fit-to-window), and larger when its larger
// side is under 128 pixels.
float SingleImageScale(const TDisplaySettings& settings, int w, int h, int areaWidth, int areaHeight) {
  if (w < 1 || h < 1) return 1.0f;
  if (settings.fitImagesToWindow && (w > areaWidth || h > areaHeight))
    return std::min(float(areaWidth) / float(w), float(areaHeight) / float(h));
  if (std::max(w, h) < 128) return 128.0f / float(std::max(w, h));
  return 1.0f;
}

// The spacing of the sections of a Select All volume.
float SectionSpacing(TSimulation& simulation, int type) {
  if (type == kPotentialDisplayType) return simulation.fSliceThickness;
  if (IsExitWave(type)) return simulation.fThicknessStep;
  return simulation.fFocusStep;
}

// The outputs one Display adds to the area are results of the selection's
// status bit while the Display lasts.
class ShownOutputs {
public:
  ShownOutputs(ControlWindowDisplayArea& area, int displayType) : mArea(area) {
    area.setShownResultBit(ControlWindowOutputStatusBit(displayType));
  }
  ~ShownOutputs() { mArea.setShownResultBit(0); }
  ShownOutputs(const ShownOutputs&) = delete;
  ShownOutputs& operator=(const ShownOutputs&) = delete;

private:
  ControlWindowDisplayArea& mArea;
};

}  // namespace

void TControlWindow::displaySelection(TSimulation& simulation, ControlWindowDisplayArea& window) {
  const ShownOutputs results(window, mDisplayType);
  int cellsX = 1, cellsY = 1;
  getNumberOfUnitCells(cellsX, cellsY);
  const bool overlay = window.atomOverlay();
  const int areaWidth = window.width(), areaHeight = window.height();
  const bool savedErase = window.automaticErase();
  TDisplaySettings defaults;
  TDisplaySettings* settings = simulation.fDisplaySettings ? simulation.fDisplaySettings : &defaults;

  const OutputGrid grid = ControlWindowOutputGrid(simulation, mDisplayType, mIndex, mSelectAll, mFourier == 1);
  if (grid.OutputCount() == 0) return;
  const bool fourier = mFourier == 1;
  const bool fixed = settings->createFixedImage && !fourier;
  if (fixed && (settings->imageSize < 1 || !(settings->imageMagnification > 0.0f))) {
    PutMessage("The fixed image size and magnification must be positive");
    return;
  }
  const bool montage = settings->montageOn && !fourier && !fixed;
  const Cell cell = SimulationCellOf(simulation);
  const DataSpaceRepresentation space = fourier ? kReciprocalSpace : kRealSpace;
  MontageFlow flow(*settings, areaWidth, areaHeight, grid.rows, grid.columns);
  std::unique_ptr<TImageStack> collection;
  bool complete = true;
  int shown = 0;

  for (int i = 0; i < grid.rows && complete; ++i) {
    for (int j = 0; j < grid.columns && complete; ++j) {
      const int index = grid.At(i, j);
      if (index == kNoOutput) {
        // An empty cell of the user's layout keeps its place in a montage.
        if (montage && !fourier && !flow.Skip(j)) {
          PutMessage("Not all images did fit on the page");
          complete = false;
        }
        continue;
      }
      std::unique_ptr<TArray> array(LoadOutput(simulation, mDisplayType, index, space));
      if (!array) {
        PutMessage(LoadFailure(mDisplayType));
        complete = false;
        break;
      }
      const float thickness = IsExitWave(mDisplayType) ? simulation.ExitWaveThickness(index)
                                                        : simulation.GetImageThickness(index);
      const float focus = simulation.GetImageFocus(index);
      const OutputTexts texts =
          ControlWindowOutputTexts(mDisplayType, simulation.fName, index, thickness, focus, grid.OutputCount());

      if (fourier) {
        auto* pattern = new TDiffractionPattern(array.get(), &simulation, mZoom, mDisplayType == kPotentialDisplayType);
        auto* info = new TDiffractoGramInfo(DisplayObjectType(mDisplayType), thickness);
        SetInfoText(*info, DiffractogramText(mDisplayType, thickness, focus));
        pattern->SetInfo(info);
        if (simulation.fDPDataObject && simulation.fDPDataObject->mCenterInDisplay)
          pattern->PositionCenter(areaWidth / 2, areaHeight / 2);
        window.AddDisplayObjectHere(pattern);
        window.AddListener(pattern);
        window.UpdateWindow();
        continue;
      }

      if (fixed) {
        // The field of view in cells along a and b, whole cells only.
        const float field = float(settings->imageSize) * settings->imageMagnification;
        const float sinGamma = float(std::sin(double(cell.gamma) * M_PI / 180.0));
        const int nx = std::max(1, int(std::lround(field / cell.width)));
        const int ny = std::max(1, int(std::lround(field / (sinGamma * cell.height))));
        std::unique_ptr<TSImage> fixedImage =
            ShownCellImage<TSImage>(*array, cell, [&](std::unique_ptr<TSImage>& image) {
              if (!image->AdjustNumberOfUnits(nx, ny) || !image->AdjustAngle() || !image->AdjustSampling())
                return false;
              const QRect square = FixedImageSquare(image->mWidth, image->mHeight, nx == 1 && ny == 1);
              TRect cut(square.left(), square.top(), square.left() + square.width(), square.top() + square.height());
              image = std::make_unique<TSImage>(image.get(), &cut);
              return image->ReSize(settings->imageSize, settings->imageSize);
            });
        array.reset();
        if (!fixedImage) {
          PutMessage(kPrepareFailure);
          complete = false;
          break;
        }
        // Not under live control: no information record.
        fixedImage->SetInfo(static_cast<TObjectInfo*>(nullptr));
        fixedImage->SetName(texts.single);
        fixedImage->mDisplaySettings = settings;
        if (mSelectAll) {
          if (!collection) {
            collection = std::make_unique<TImageStack>();
            collection->SetName(texts.stackTitle);
          }
          collection->AddImage(fixedImage.release());
        } else {
          ShowImportedImage(fixedImage.release());
        }
        continue;
      }

      std::unique_ptr<TSImage> image = ShownCellImage<TSImage>(*array, cell, [&](std::unique_ptr<TSImage>& made) {
        return made->RepeatZoomAndSquare(cellsX, cellsY, mZoom);
      });
      array.reset();
      if (!image) {
        PutMessage(kPrepareFailure);
        complete = false;
        break;
      }
      image->mOverlayAtoms = overlay;
      image->SetInfo(OutputInfo(mDisplayType, index, thickness, focus, texts.info));
      image->SetName(mSelectAll && shown == 0 ? texts.collective : texts.single);
      image->SetSurveyMode(kSurveyEntireImage);
      if (montage) {
        if (shown > 0) window.setAutomaticErase(false);
        const float scale = flow.ShownScale(image->mWidth, image->mHeight);
        ShowScaled(*image, scale);
        QPoint topLeft;
        const QRect* rect = image->GetObjectRect();
        if (!flow.Place(j, rect->width(), rect->height(), topLeft)) {
          PutMessage("Not all images did fit on the page");
          complete = false;
          break;
        }
        image->PositionTopLeft(topLeft.y(), topLeft.x());
      } else if (mSelectAll) {
        image->mDisplaySettings = settings;
        if (!collection) {
          collection = std::make_unique<TImageStack>();
          collection->SetName(image->GetName());
        }
        collection->AddImage(image.release());
        ++shown;
        continue;
      } else {
        ShowScaled(*image, SingleImageScale(*settings, image->mWidth, image->mHeight, areaWidth, areaHeight));
        image->PositionCenter(areaWidth / 2, areaHeight / 2);
      }
      image->mDisplaySettings = settings;
      TSImage* placed = image.release();
      window.AddDisplayObjectHere(placed);
      if (!montage) DrawImageDisplaySettings(placed, true);
      window.UpdateWindow();
      ++shown;
    }
  }

  if (collection && complete && fixed) {
    TImage* first = collection->GetImage(0);
    collection.release();
    ShowImportedImage(first);
  } else if (collection && complete) {
    // The collected images as one volume spaced along the series.
    auto* volume = new TImage3D(collection.get());
    const TImage* first = collection->GetImage(0);
    const float spacing = SectionSpacing(simulation, mDisplayType);
    volume->SetName(collection->GetImage(0)->GetName());
    volume->sizeX = first->mPhysicalWidth;
    volume->sizeY = first->mPhysicalHeight;
    volume->samplingX = first->mCalibrationX;
    volume->samplingY = first->mCalibrationY;
    volume->samplingZ = spacing;
    volume->sizeZ = float(volume->depth) * spacing;
    volume->calibrationUnit = kAngstrom;
    volume->UpdateCalibrationUnitString();
    collection.reset();
    TImage* section = volume->currentImage;
    section->SetSurveyMode(kSurveyEntireImage);
    ShowScaled(*section, SingleImageScale(*settings, section->mWidth, section->mHeight, areaWidth, areaHeight));
    section->PositionCenter(areaWidth / 2, areaHeight / 2);
    window.AddDisplayObjectHere(section);
    DrawImageDisplaySettings(section, true);
    window.UpdateWindow();
  }
  window.setAutomaticErase(savedErase);
}
