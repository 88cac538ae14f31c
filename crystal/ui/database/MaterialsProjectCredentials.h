#pragma once
// The Materials Project API key and e-mail address. They live in the desktop's
// keyring (service "Quorin", entries "MaterialsProject/apiKey" and
// "MaterialsProject/email"), read once per run of the program; when no keyring
// answers they are kept only while the program runs. They are never written to
// the settings file, a log or a trace.

#include <QHash>
#include <QString>
#include <memory>

struct MaterialsProjectCredentials {
  QString apiKey;
  QString email;
  bool present() const { return !apiKey.isEmpty() && !email.isEmpty(); }
};

// Where the two texts are kept.
class CredentialStore {
public:
  virtual ~CredentialStore() = default;
  // False when the store could not be reached (the text is then empty).
  virtual bool read(const QString& entry, QString& text) = 0;
  virtual bool write(const QString& entry, const QString& text) = 0;
  virtual bool clear(const QString& entry) = 0;
};

// The desktop keyring through QtKeychain, its plain-text fallback off.
class KeychainCredentialStore : public CredentialStore {
public:
  explicit KeychainCredentialStore(QString service = "Quorin");
  bool read(const QString& entry, QString& text) override;
  bool write(const QString& entry, const QString& text) override;
  bool clear(const QString& entry) override;

private:
  QString mService;
};

// Kept in memory only (the tests' store).
class MemoryCredentialStore : public CredentialStore {
public:
  bool read(const QString& entry, QString& text) override;
  bool write(const QString& entry, const QString& text) override;
  bool clear(const QString& entry) override;

private:
  QHash<QString, QString> mTexts;
};

// Replaces the store (the keyring by default) and forgets what was read.
void SetCredentialStore(std::unique_ptr<CredentialStore> store);

MaterialsProjectCredentials readMaterialsProjectCredentials();
// False when the keyring did not take them: they are then kept for this run
// only (the caller tells the user).
bool storeMaterialsProjectCredentials(const QString& apiKey, const QString& email);
void clearMaterialsProjectCredentials();
// The Materials Project answered 401 or 403 to the stored credentials: they
// are asked for again at the next choice of the Materials Project. New
// credentials clear the mark.
void MarkMaterialsProjectCredentialsRefused();
bool MaterialsProjectCredentialsRefused();
// True when the last read or write found no keyring.
bool CredentialsKeptForThisRunOnly();
