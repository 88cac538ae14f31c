#include "simulation/relaxation/Minimiser.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"

namespace {

constexpr int kMaxIterations = 100;
constexpr int kMaxEvaluations = 999;
constexpr double kFirstStep = 0.1;  // A: the largest coordinate move of a first trial
// The relaxation ends when an iteration changes the objective by less than
// this fraction. 1e-4 ended relaxations thousandths of an Angstrom short of
// the minimum (the change of an iteration is not the distance left); the
// iteration and evaluation budgets bound the work either way.
constexpr double kRelativeEnergyChange = 1e-8;

double ConfigurationDot(const std::vector<TVector>& a, const std::vector<TVector>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i].x * b[i].x + a[i].y * b[i].y + a[i].z * b[i].z;
  return s;
}

double LargestComponent(const std::vector<TVector>& d) {
  double m = 0.0;
  for (const TVector& v : d) m = std::max({m, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  return m;
}

void Step(const std::vector<TVector>& origin, const std::vector<TVector>& d, double alpha, std::vector<TVector>& out) {
  for (size_t i = 0; i < origin.size(); ++i) {
    out[i].x = origin[i].x + alpha * d[i].x;
    out[i].y = origin[i].y + alpha * d[i].y;
    out[i].z = origin[i].z + alpha * d[i].z;
  }
}

void LogLine(int iteration, double energy) { Report(QString::asprintf("%5d%15.5f\n", iteration, energy)); }

// A point of the search: positions, objective and forces.
struct Point {
  std::vector<TVector> x, F;
  double E = 0.0;
};

class Search {
public:
  Search(std::vector<TVector>& positions, const RelaxationObjective& objective)
      : objective(objective), current{positions, std::vector<TVector>(positions.size()), 0.0} {
    current.E = evaluate(current);
  }

  // One line search along d from the current point; false when no step could
  // change the positions any more.
  void lineSearch(const std::vector<TVector>& d) {
    const size_t n = d.size();
    const double f0 = n ? ConfigurationDot(current.F, d) : 0.0;
    const double m = LargestComponent(d);
    // The first trial moves the largest force component by 0.1 A, however
    // weak the forces: a step capped at the force itself would crawl in a
    // shallow well and the relative-energy stop would end it far from the
    // minimum.
    double alpha = (n && m > 0.0) ? kFirstStep / m : 1.0;
    const double alphaMax = alpha;
    const Point origin = current;
    double alphaPrev = 0.0, fPrev = f0, EPrev = origin.E;
    Point trial{origin.x, origin.F, 0.0}, secant{origin.x, origin.F, 0.0};
    for (;;) {
      Step(origin.x, d, alpha, trial.x);
      trial.E = evaluate(trial);
      const double f = ConfigurationDot(trial.F, d);
      const Point* last = &trial;
      bool secantTried = false;
      const double ratio = 1.0 - ((fPrev + f) * (alpha - alphaPrev) / 2.0 + trial.E) / EPrev;
      if (std::isfinite(ratio) && std::fabs(ratio) <= 0.1 && f != fPrev) {
        // The objective is near quadratic: go to the zero of the slope.
        const double alphaStar = alpha - (alpha - alphaPrev) * f / (f - fPrev);
        if (alphaStar > 0.0 && alphaStar < alphaMax) {
          Step(origin.x, d, alphaStar, secant.x);
          secant.E = evaluate(secant);
          evaluations += 2;
          secantTried = true;
          if (secant.E - origin.E < 1e-8) {
            current = secant;
            return;
          }
          last = &secant;
        }
      }
      if (!secantTried) evaluations += 1;
      if (last->E - origin.E <= -0.4 * alpha * f0) {
        current = *last;
        return;
      }
      // A step too small to move any coordinate: stay at the origin.
      if (alpha * m < 1e-15 * (1.0 + LargestCoordinate(origin.x))) {
        current = origin;
        return;
      }
      fPrev = f;
      EPrev = last->E;
      alphaPrev = alpha;
      alpha /= 2.0;
    }
  }

  const RelaxationObjective& objective;
  Point current;
  int evaluations = 0;

private:
  double evaluate(Point& p) { return objective(p.x.data(), p.F.data()); }
  static double LargestCoordinate(const std::vector<TVector>& x) { return LargestComponent(x); }
};

}  // namespace

MinimiserResult MinimiseObjective(std::vector<TVector>& positions, const RelaxationObjective& objective,
                                  const char* title) {
  const bool ownDisplay = gProgressDialog == nullptr;
  if (ownDisplay) OpenProgressDialog(QString::fromUtf8(title), QStringLiteral("Relaxing atom positions"));
  if (gProgressDialog) gProgressDialog->startTimer(title, kMaxIterations);

  Search search(positions, objective);
  std::vector<TVector> d = search.current.F;
  MinimiserResult result;
  int o = 0;
  for (o = 0; o < kMaxIterations; ++o) {
    LogLine(o, search.current.E);
    const double E0 = search.current.E;
    search.lineSearch(d);
    const double E = search.current.E;
    if (gProgressDialog)
      gProgressDialog->addCyclesCompleted(1, true, QString::asprintf("Iteration %d: %.5f", o, E).toLatin1().constData());
    else
      ProcessEngineEvents();
    if (gAbort.load()) {
      result.stopped = true;
      break;
    }
    if (search.evaluations > kMaxEvaluations) break;
    // No decrease at all: the objective is at its noise floor.
    if (E >= E0) break;
    if ((std::fabs(E) + std::fabs(E0) + 1e-8) * (kRelativeEnergyChange / 2) > std::fabs(E - E0) || positions.empty())
      break;
    if (std::sqrt(ConfigurationDot(search.current.F, search.current.F)) < 1e-12) break;
    d = search.current.F;
  }
  const int last = o < kMaxIterations ? o + 1 : kMaxIterations + 1;
  LogLine(last, search.current.E);
  if (result.stopped) Report("Relaxation stopped: the positions reached so far are kept\n");

  if (ownDisplay) CloseProgressDialog();
  positions = search.current.x;
  result.energy = search.current.E;
  result.iterations = last;
  result.evaluations = search.evaluations;
  return result;
}
