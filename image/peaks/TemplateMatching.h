#pragma once
// Template matching: the correlation coefficient of a small template with
// the image window under it, at every position where the template fits, as
// a "Cross Correlation Image" of the data image's size whose maxima mark the
// matches.
//
// For a tw x th template (half sizes hw = tw div 2, hh = th div 2) output
// pixel (x, y) compares the template with the window whose top-left corner
// is (x - hw, y - hh); x runs from hw to nx - hw - 1 and y from hh to
// ny - hh - 1 (a template of the image's width gives the one column x = hw,
// likewise in y), every other pixel is 0. The value is
//   P / (sqrt(S_I) sqrt(S_T)),  P = sum (I - w)(T - m_T),
//   S_I = sum (I - w)^2,  S_T = sum (T - m_T)^2,
// where with `normalize` m_T is the template's mean and w the window's own
// mean, without it both are 0; a flat window or template gives 0. Complex
// images pair Re((I - w) conj(T')) and |.|^2. So a template equal to the
// window gives 1, its negative -1, and with `normalize` a constant added to
// the image changes nothing.
//
// The sums are taken from running window sums and one FFT product in double
// precision (the values agree with the direct sums to about 1e-6 and
// better), under a time bar ("Template Matching in Progress") whose Stop,
// read between the stages and after every output row, ends the calculation
// without a result. The pixel data are copied at the start, so the images
// may change or go while the bar lets events through. Interface thread.

#include <QString>


class TImage;
class TimeBarDisplay;

// The name of the image the image window's template matching searched last;
// the motif dialog preselects that image.
extern QString nameOfImageUsedInTemplateMatching;

// Pixels handed to the engine: row-major floats, complex ones interleaved.
struct TemplateMatchData {
  const float* data = nullptr;
  int width = 0, height = 0;
  bool complex = false;
};

// The engine: writes width * height correlation values of the image into out
// (zero where nothing is computed); false when stopped (out then holds no
// result). A real partner of a complex one takes part with a zero imaginary
// part. With centreCopies both are first taken less their own means and a
// complex one replaced by the modulus of its centred values. Work buffers and
// FFT plans are kept per thread between calls of one size.
bool MatchTemplate(const TemplateMatchData& image, const TemplateMatchData& templ, bool normalize, bool centreCopies,
                   TimeBarDisplay& bar, float* out);

// Real images: the new correlation image ("Cross Correlation Image", float,
// axis angle 90), owned by the caller and not shown; null when stopped. A
// complex image or template goes to the complex form.
TImage* FindTemplateInImage(TImage* templ, TImage* image, bool normalize);
// Complex images; a real one takes part with a zero imaginary part.
TImage* FindComplexTemplateInImage(TImage* templ, TImage* image, bool normalize);
// Works on copies of both images each less its own mean (complex copies, or
// a complex one beside a real one, by the modulus of the centred copy) and
// returns the correlation image, not shown; null when stopped.
TImage* CorrelateTemplateWithImage(TImage* templ, TImage* image, bool normalize);
// The same, shown in a new window (TImage::Display); returns the shown image
// (owned by its window), null when stopped or when nothing could show it.
TImage* XCorrelateTemplateWithImage(TImage* templ, TImage* image, bool normalize);
