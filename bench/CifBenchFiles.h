#pragma once
// The large mmCIF files of the CIF benchmarks: 235 000 (about 20 MB) or more
// atom_site rows, with a cell round the sites and the space group P 1, from
// the folder named by QUORIN_CIF_BENCH_DIR (written by
// bench/make_cif_bench_files.py) or written here with the same text; and
// the cache folder of the run, in which the library keeps its parsed files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline constexpr int kRows = 235000;

inline const char* const kTags[] = {"group_PDB",       "id",           "type_symbol",     "label_atom_id",   "label_alt_id",
                             "label_comp_id",   "label_asym_id", "label_entity_id", "label_seq_id",
                             "pdbx_PDB_ins_code", "Cartn_x",    "Cartn_y",         "Cartn_z",         "occupancy",
                             "B_iso_or_equiv",  "pdbx_formal_charge", "auth_seq_id", "auth_comp_id",
                             "auth_asym_id",    "auth_atom_id", "pdbx_PDB_model_num"};

// The text make_cif_bench_files.py writes, byte for byte.
inline QByteArray AtomSiteText(int rows) {
  static const char* const components[] = {"ALA", "GLY", "SER", "LEU", "MET"};
  static const char* const symbols[] = {"N", "C", "C", "O", "C"};
  static const char* const names[] = {"N", "CA", "C", "O", "CB"};
  QByteArray text("data_bench\n#\n_entry.id BENCH\n#\n"
                  "_cell.length_a 100\n_cell.length_b 100\n_cell.length_c 100\n"
                  "_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 90\n"
                  "_symmetry.space_group_name_H-M 'P 1'\n#\nloop_\n");
  for (const char* tag : kTags) text += QByteArray("_atom_site.") + tag + "\n";
  text.reserve(text.size() + qsizetype(rows) * 90);
  char line[200];
  for (int i = 0; i < rows; ++i) {
    const int seq = i / 5 + 1;
    const char* component = components[seq % 5];
    const double x = double(int64_t(i) * 7919 % 100000) / 1000.0 - 50.0;
    const double y = double(int64_t(i) * 104729 % 100000) / 1000.0 - 50.0;
    const double z = double(int64_t(i) * 1299709 % 100000) / 1000.0 - 50.0;
    const double b = 5.0 + double(i % 3000) / 100.0;
    const int n = std::snprintf(line, sizeof line, "ATOM %d %s %s . %s A 1 %d ? %.3f %.3f %.3f 1.00 %.2f ? %d %s A %s 1\n",
                                i + 1, symbols[i % 5], names[i % 5], component, seq, x, y, z, b, seq, component,
                                names[i % 5]);
    text.append(line, n);
  }
  text += "#\n";
  return text;
}

// The cache folder of this run; emptied before every cold read.
inline QTemporaryDir& CacheHome() {
  static QTemporaryDir home;
  static const bool set = qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
  (void)set;
  return home;
}

inline void ForgetCifCaches() { QDir(CacheHome().filePath("ciflib")).removeRecursively(); }

// The path of the file of the given rows, written once per run when no
// folder is given.
inline std::string AtomSiteFile(int rows) {
  const char* folder = std::getenv("QUORIN_CIF_BENCH_DIR");
  const QString name = QString("atom_site_%1.cif").arg(rows);
  if (folder && *folder) return QDir(QString::fromLocal8Bit(folder)).filePath(name).toStdString();
  static QTemporaryDir own;
  const QString path = own.filePath(name);
  if (!QFile::exists(path)) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(AtomSiteText(rows));
  }
  return path.toStdString();
}

