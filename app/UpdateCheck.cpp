#include "app/UpdateCheck.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>

#include <cstdlib>
#include <cstring>

#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "app/TUpdateApplicationDialog.h"
#include "app/VersionChecker.h"
#include "core/numeric/TextLines.h"

qint32 gLatestVersionNumberMajor = 0;
qint32 gLatestVersionNumberMinor = 0;
qint32 gLatestVersionNumberIncremental = 0;
bool gHasLaterVersion = false;
bool gHasNotifiedVersionUpdate = false;

namespace {

// The first integer of a line, or 0 when the line does not start with one.
qint32 LeadingInteger(const char* line) {
  char* end = nullptr;
  const long value = std::strtol(line, &end, 10);
  if (end == line) return 0;
  return qint32(qBound<long>(-2147483647L, value, 2147483647L));
}

} // namespace

bool ReadLatestVersion(const QByteArray& answer) {
  // Only the first 255 characters of the answer count.
  QByteArray text = answer.left(255);
  text.append('\0');
  char* cursor = text.data();
  qint32* numbers[] = {&gLatestVersionNumberMajor, &gLatestVersionNumberMinor, &gLatestVersionNumberIncremental};
  bool reading = true;
  for (qint32* number : numbers) {
    char line[256] = {0};
    reading = reading && ReadLine(line, int(sizeof line), &cursor);
    *number = reading ? LeadingInteger(line) : 0;
  }
  if (gLatestVersionNumberMajor != gOurVersionNumberMajor) return false;
  if (gLatestVersionNumberMinor != gOurVersionNumberMinor) return gOurVersionNumberMinor < gLatestVersionNumberMinor;
  return gOurVersionNumberIncremental < gLatestVersionNumberIncremental;
}

void TQuorinApplication::startUpdateCheck(const QUrl& url, int timeoutMs) {
  delete mVersionChecker;
  auto* checker = new VersionChecker(url, timeoutMs);
  mVersionChecker = checker;
  connect(checker, &VersionChecker::finished, this, &TQuorinApplication::checkVersion);
}

void TQuorinApplication::checkVersion(bool ok) {
  auto* checker = qobject_cast<VersionChecker*>(mVersionChecker);
  if (!ok || !checker) return;
  checkVersionURL(checker->versionText().toLatin1());
}

void TQuorinApplication::checkVersionURL(const QByteArray& answer) {
  gHasLaterVersion = ReadLatestVersion(answer);
  if (!gHasLaterVersion || gHasNotifiedVersionUpdate) return;
  gHasNotifiedVersionUpdate = true;
  const QString installed = QString::asprintf("%d.%d.%d", gOurVersionNumberMajor, gOurVersionNumberMinor,
                                              gOurVersionNumberIncremental);
  const QString newest = QString::asprintf("%d.%d.%d", gLatestVersionNumberMajor, gLatestVersionNumberMinor,
                                           gLatestVersionNumberIncremental);
  TUpdateApplicationDialog notice(installed, newest, nullptr);
  notice.buttonBox()->button(QDialogButtonBox::Ok)->setText(" Go to Update Page ");
  if (notice.exec() == QDialog::Accepted) QDesktopServices::openUrl(UpdatePageUrl());
}
