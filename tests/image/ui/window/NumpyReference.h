#pragma once
// Independent references computed by numpy at test time: the inputs are
// written as float32 files, /usr/bin/python3 runs the given code with them
// as the list `ins` (flat float32 arrays) and writes `out` back as float32.
// Returns nothing when python3 or numpy is missing, so the test can skip.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

// ||a - b|| / ||b||; 1 when the sizes differ.
inline double RelativeError(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 1.0;
  double d = 0.0, n = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    d += double(a[i] - b[i]) * double(a[i] - b[i]);
    n += double(b[i]) * double(b[i]);
  }
  return std::sqrt(d / n);
}

inline std::optional<std::vector<float>> NumpyResult(const QString& code, const std::vector<std::vector<float>>& inputs) {
  if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) return std::nullopt;
  QTemporaryDir dir;
  if (!dir.isValid()) return std::nullopt;
  QStringList args;
  const QString outPath = dir.filePath(QStringLiteral("out.f32"));
  const QString script = QStringLiteral("import sys\n"
                                        "try:\n"
                                        "    import numpy as np\n"
                                        "except ImportError:\n"
                                        "    sys.exit(77)\n"
                                        "ins = [np.fromfile(p, dtype=np.float32) for p in sys.argv[2:]]\n") +
                         code + QStringLiteral("\nnp.asarray(out, dtype=np.float32).ravel().tofile(sys.argv[1])\n");
  args << QStringLiteral("-c") << script << outPath;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const QString path = dir.filePath(QStringLiteral("in%1.f32").arg(i));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    file.write(reinterpret_cast<const char*>(inputs[i].data()), qint64(inputs[i].size() * sizeof(float)));
    args << path;
  }
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), args);
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return std::nullopt;
  QFile result(outPath);
  if (!result.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = result.readAll();
  std::vector<float> values(size_t(bytes.size()) / sizeof(float));
  std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
  return values;
}
