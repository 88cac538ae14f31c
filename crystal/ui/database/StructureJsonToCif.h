#pragma once
// Structures that a database delivers as JSON, written as CIF text so that
// they are saved, previewed and loaded like a CIF download. The text keeps a
// plain layout: one item per line, loops with one header per line and one row
// per line, fixed-point numbers. An empty result means the structure could
// not be converted; the reason is in `error`.

#include <QByteArray>
#include <QString>

struct JsonToCifResult {
  QByteArray cif;  // empty on failure
  QString error;   // why the conversion failed
};

// A Materials Project summary: "data" an array whose first element carries a
// "structure" with "lattice" and "sites". The block name and the formula are
// the entry's, not the JSON's. Every site is written, in space group P 1.
JsonToCifResult ConvertMaterialsProjectToCif(const QByteArray& json, const QString& entryId,
                                             const QString& entryFormula);

// One OPTIMADE structure: "data" an object with "attributes". The cell comes
// from the lattice vectors (lengths and angles), else from the COD items;
// cartesian sites are turned into fractions of the lattice vectors.
JsonToCifResult ConvertOptimadeToCif(const QByteArray& json);

// Dispatches on "data": an object goes to the OPTIMADE converter, an array to
// the Materials Project one; anything else fails.
JsonToCifResult ConvertJsonToCif(const QByteArray& json, const QString& entryId, const QString& entryFormula);

// Whether a reply body is JSON: its first `probe` bytes, trimmed, begin with
// "{" or "[".
bool LooksLikeJson(const QByteArray& body, int probe = 100);
