#include "crystal/ui/database/StructureJsonToCif.h"
#include "crystal/ui/database/DatabaseLogging.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

using Vec3 = std::array<double, 3>;

const char kAtomSiteHeader[] =
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_occupancy\n";

// Fixed-point with the given decimals; a value that rounds to zero is written
// without a sign.
QString CifFixed(double value, int decimals) {
  if (std::abs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;
  return QString::number(value, 'f', decimals);
}

JsonToCifResult Failure(const QString& reason) {
  qCDebug(lcDatabaseSearch).noquote() << reason;
  return {{}, reason};
}

std::optional<QJsonDocument> Parse(const QByteArray& json, const char* what, QString& error) {
  QJsonParseError parseError;
  QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    error = QString::fromLatin1(what) + ' ' + parseError.errorString();
    return std::nullopt;
  }
  return document;
}

// Three numbers of an array, when it holds at least three numbers.
std::optional<Vec3> Triple(const QJsonValue& value) {
  const QJsonArray array = value.toArray();
  if (array.size() < 3) return std::nullopt;
  Vec3 v{};
  for (int i = 0; i < 3; ++i) {
    if (!array[i].isDouble()) return std::nullopt;
    v[i] = array[i].toDouble();
  }
  return v;
}

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
double AngleDegrees(const Vec3& a, const Vec3& b) {
  const double c = Dot(a, b) / (Length(a) * Length(b));
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// Solves f1·a + f2·b + f3·c = x by Cramer's rule; none when the vectors are
// (nearly) coplanar.
std::optional<Vec3> Fractional(const std::array<Vec3, 3>& m, const Vec3& x) {
  const auto det = [](const Vec3& u, const Vec3& v, const Vec3& w) {
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
  };
  const double d = det(m[0], m[1], m[2]);
  if (std::abs(d) <= 1e-10) return std::nullopt;
  return Vec3{det(x, m[1], m[2]) / d, det(m[0], x, m[2]) / d, det(m[0], m[1], x) / d};
}

std::optional<std::array<Vec3, 3>> LatticeVectors(const QJsonObject& attributes) {
  const QJsonArray vectors = attributes.value("lattice_vectors").toArray();
  if (vectors.size() < 3) return std::nullopt;
  std::array<Vec3, 3> m{};
  for (int i = 0; i < 3; ++i) {
    const auto v = Triple(vectors[i]);
    if (!v) return std::nullopt;
    m[i] = *v;
  }
  return m;
}

QString Species(const QJsonValue& value) {
  if (value.isArray()) {
    const QJsonArray array = value.toArray();
    return array.isEmpty() ? QString() : array.first().toString();
  }
  return value.toString();
}

// The cell lines of an OPTIMADE structure; false when it gives no usable cell.
bool WriteOptimadeCell(const QJsonObject& attributes, QString& cif) {
  const auto cellLines = [&cif](const double (&values)[6]) {
    const char* names[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                           "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int i = 0; i < 6; ++i) cif += QString::fromLatin1(names[i]) + ' ' + CifFixed(values[i], 6) + '\n';
  };
  if (attributes.contains("lattice_vectors")) {
    const auto m = LatticeVectors(attributes);
    if (!m || Length((*m)[0]) <= 0 || Length((*m)[1]) <= 0 || Length((*m)[2]) <= 0) return false;
    const auto& [a, b, c] = *m;
    const double values[6] = {Length(a), Length(b), Length(c), AngleDegrees(b, c), AngleDegrees(a, c),
                              AngleDegrees(a, b)};
    cellLines(values);
    return true;
  }
  if (attributes.contains("_cod_a") && attributes.contains("_cod_b") && attributes.contains("_cod_c")) {
    const double values[6] = {attributes.value("_cod_a").toDouble(),     attributes.value("_cod_b").toDouble(),
                              attributes.value("_cod_c").toDouble(),     attributes.value("_cod_alpha").toDouble(),
                              attributes.value("_cod_beta").toDouble(),  attributes.value("_cod_gamma").toDouble()};
    cellLines(values);
    return true;
  }
  return false;
}

// The atom rows of an OPTIMADE structure; empty when no site is usable.
QString OptimadeSites(const QJsonObject& attributes) {
  const bool fractional = attributes.contains("fractional_site_positions");
  const QJsonArray positions =
      attributes.value(fractional ? "fractional_site_positions" : "cartesian_site_positions").toArray();
  const QJsonArray species = attributes.value("species_at_sites").toArray();
  if (positions.isEmpty() || positions.size() != species.size()) return {};
  const auto lattice = LatticeVectors(attributes);
  QString rows;
  for (qsizetype i = 0; i < positions.size(); ++i) {
    const QString element = Species(species[i]).trimmed();
    std::optional<Vec3> p = Triple(positions[i]);
    if (!p || element.isEmpty()) continue;
    if (!fractional) {
      // Cartesian sites need the lattice vectors to become fractions.
      if (!lattice) continue;
      p = Fractional(*lattice, *p);
      if (!p) continue;
    }
    rows += QString("%1%2 %1 %3 %4 %5 1.000\n")
                .arg(element)
                .arg(i + 1)
                .arg(CifFixed((*p)[0], 6), CifFixed((*p)[1], 6), CifFixed((*p)[2], 6));
  }
  return rows;
}

}  // namespace

bool LooksLikeJson(const QByteArray& body, int probe) {
  const QString head = QString::fromUtf8(body.left(probe)).trimmed();
  return head.startsWith('{') || head.startsWith('[');
}

JsonToCifResult ConvertMaterialsProjectToCif(const QByteArray& json, const QString& entryId,
                                             const QString& entryFormula) {
  QString error;
  const auto document = Parse(json, "JSON parse error:", error);
  if (!document) return Failure(error);
  const QJsonArray data = document->object().value("data").toArray();
  if (data.isEmpty()) return Failure("No data in Materials Project response");
  const QJsonObject structure = data.first().toObject().value("structure").toObject();
  if (structure.isEmpty()) return Failure("No structure data found");
  const QJsonObject lattice = structure.value("lattice").toObject();
  const auto number = [&lattice](const char* key) { return CifFixed(lattice.value(key).toDouble(), 8); };

  QString rows;
  const QJsonArray sites = structure.value("sites").toArray();
  for (qsizetype n = 0; n < sites.size(); ++n) {
    const QJsonObject site = sites[n].toObject();
    const QString element = site.value("species").toArray().first().toObject().value("element").toString().trimmed();
    if (element.isEmpty()) continue;
    const QJsonArray abc = site.value("abc").toArray();
    rows += QString("%1%2 %1 %3 %4 %5 1.000\n")
                .arg(element)
                .arg(n + 1)
                .arg(CifFixed(abc.at(0).toDouble(), 8), CifFixed(abc.at(1).toDouble(), 8),
                     CifFixed(abc.at(2).toDouble(), 8));
  }
  if (rows.isEmpty()) return Failure("No atom sites in the Materials Project structure");

  QString cif = QString("data_%1\n\n").arg(entryId);
  cif += QString("_chemical_formula_sum '%1'\n").arg(entryFormula);
  cif += "_cell_length_a    " + number("a") + '\n';
  cif += "_cell_length_b    " + number("b") + '\n';
  cif += "_cell_length_c    " + number("c") + '\n';
  cif += "_cell_angle_alpha " + number("alpha") + '\n';
  cif += "_cell_angle_beta  " + number("beta") + '\n';
  cif += "_cell_angle_gamma " + number("gamma") + "\n\n";
  cif += "_space_group_name_H-M_alt 'P 1'\n_space_group_IT_number 1\n\n";
  cif += "loop_\n_symmetry_equiv_pos_site_id\n_symmetry_equiv_pos_as_xyz\n1 'x, y, z'\n\n";
  cif += QLatin1String(kAtomSiteHeader) + rows;
  return {cif.toUtf8(), {}};
}

JsonToCifResult ConvertOptimadeToCif(const QByteArray& json) {
  QString error;
  const auto document = Parse(json, "JSON parse error in OPTIMADE converter:", error);
  if (!document) return Failure(error);
  const QJsonObject attributes = document->object().value("data").toObject().value("attributes").toObject();
  if (attributes.isEmpty()) return Failure("No attributes found in OPTIMADE response");

  QString cif = "data_optimade_structure\n";
  if (attributes.contains("chemical_formula_reduced"))
    cif += QString("_chemical_formula_sum '%1'\n").arg(attributes.value("chemical_formula_reduced").toString());
  if (!WriteOptimadeCell(attributes, cif)) return Failure("No usable cell in the OPTIMADE structure");
  const bool hasSymbol = attributes.contains("space_group_symbol_H-M");
  if (hasSymbol)
    cif += QString("_space_group_name_H-M_alt '%1'\n").arg(attributes.value("space_group_symbol_H-M").toString());
  const bool hasOperations = attributes.contains("space_group_symmetry_operations_xyz");
  const QJsonArray operations = attributes.value("space_group_symmetry_operations_xyz").toArray();
  if (!operations.isEmpty()) {
    cif += "loop_\n_symmetry_equiv_pos_as_xyz\n";
    for (const QJsonValue& op : operations) {
      const QString text = op.toString().trimmed();
      if (!text.isEmpty()) cif += QString("'%1'\n").arg(text);
    }
  }

  const QString rows = OptimadeSites(attributes);
  if (rows.isEmpty()) {
    qCDebug(lcDatabaseSearch) << "No atoms found in standard OPTIMADE format. Available fields:";
    for (const QString& key : attributes.keys()) qCDebug(lcDatabaseSearch).noquote() << "  -" << key;
    return Failure("No atom sites in the OPTIMADE structure");
  }
  cif += QLatin1String(kAtomSiteHeader) + rows;
  if (!hasOperations) {
    cif += "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n";
    if (!hasSymbol) cif += "_space_group_name_H-M_alt 'P 1'\n";
  }
  return {cif.toUtf8(), {}};
}

JsonToCifResult ConvertJsonToCif(const QByteArray& json, const QString& entryId, const QString& entryFormula) {
  QString error;
  const auto document = Parse(json, "JSON parse error:", error);
  if (!document) return Failure(error);
  const QJsonValue data = document->object().value("data");
  if (data.isObject()) return ConvertOptimadeToCif(json);
  if (data.isArray()) return ConvertMaterialsProjectToCif(json, entryId, entryFormula);
  return Failure("No structure data in the JSON reply");
}
