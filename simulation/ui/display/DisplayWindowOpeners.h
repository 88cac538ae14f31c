#pragma once
// The table of openers of the structure display window, keyed by command
// code. A dialog or window that a display-window command opens and that
// lives in another library (specimen and microscope editors, simulation
// parameters, scattering-factor dialogs and tables, specimen bounds, slice
// method, reciprocal-space table, plane calculator, angle search and table,
// and the crystal editors) is installed here by the library that builds
// it, usually from its Install function at start-up:
//
//     SetDisplayWindowOpener(FourCharCode("eSpc"),
//         [](TDisplayWindow& window, TQuorixDataObject& document, const QString& title) {
//           TEditSpecimenDialog dialog(&document, &window);
//           dialog.setWindowTitle(title);
//           const bool accepted = dialog.exec() == QDialog::Accepted;
//           return OpenerAnswer{accepted, accepted && dialog.changed};
//         });
//
// The window enables a code of the table only while an opener is installed
// (and the document allows it), calls the opener with the title the command
// gives its dialog (empty when it has none), and after an answer of
// accepted with changed does the code's follow-up itself (updating
// specimen and simulation, calculation states, modified flags, a fresh
// specimen); an opener only runs its dialog. Windows that stay open
// (tables, calculators) answer {} once they are shown.

#include <QString>

#include <functional>

class TDisplayWindow;
class TQuorixDataObject;

struct OpenerAnswer {
  bool accepted = false;
  bool changed = false;
};

using DisplayWindowOpener =
    std::function<OpenerAnswer(TDisplayWindow& window, TQuorixDataObject& document, const QString& title)>;

// Installs the opener of a code (an empty function removes it); returns the
// one installed before.
DisplayWindowOpener SetDisplayWindowOpener(unsigned int code, DisplayWindowOpener opener);
bool HasDisplayWindowOpener(unsigned int code);
// Runs the opener of the code; {} when there is none.
OpenerAnswer RunDisplayWindowOpener(unsigned int code, TDisplayWindow& window, TQuorixDataObject& document,
                                    const QString& title);

// The code of the angle table (Tables > angles between reflections), which
// has no menu item of its own yet.
constexpr const char* kAngleTableCode = "angt";
