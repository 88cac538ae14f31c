#include "crystal/ui/database/MaterialsProjectCredentials.h"

#include <QEventLoop>
#include <QHash>
#include <optional>
#include <qt6keychain/keychain.h>

namespace {

const QString kKeyEntry = "MaterialsProject/apiKey";
const QString kEmailEntry = "MaterialsProject/email";

struct CredentialState {
  std::unique_ptr<CredentialStore> store;
  std::optional<MaterialsProjectCredentials> cached;  // read once per run
  bool runOnly = false;
  bool refused = false;
};

CredentialState& State() {
  static CredentialState state;
  if (!state.store) state.store = std::make_unique<KeychainCredentialStore>();
  return state;
}

// Runs a keychain job to its end.
bool RunJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return job.error() == QKeychain::NoError;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : mService(std::move(service)) {}

bool KeychainCredentialStore::read(const QString& entry, QString& text) {
  QKeychain::ReadPasswordJob job(mService);
  job.setInsecureFallback(false);
  job.setKey(entry);
  text.clear();
  if (RunJob(job)) {
    text = job.textData();
    return true;
  }
  return job.error() == QKeychain::EntryNotFound;  // never stored: the keyring answered
}

bool KeychainCredentialStore::write(const QString& entry, const QString& text) {
  QKeychain::WritePasswordJob job(mService);
  job.setInsecureFallback(false);
  job.setKey(entry);
  job.setTextData(text);
  return RunJob(job);
}

bool KeychainCredentialStore::clear(const QString& entry) {
  QKeychain::DeletePasswordJob job(mService);
  job.setInsecureFallback(false);
  job.setKey(entry);
  return RunJob(job) || job.error() == QKeychain::EntryNotFound;
}

bool MemoryCredentialStore::read(const QString& entry, QString& text) {
  text = mTexts.value(entry);
  return true;
}

bool MemoryCredentialStore::write(const QString& entry, const QString& text) {
  mTexts.insert(entry, text);
  return true;
}

bool MemoryCredentialStore::clear(const QString& entry) {
  mTexts.remove(entry);
  return true;
}

void SetCredentialStore(std::unique_ptr<CredentialStore> store) {
  CredentialState& state = State();
  state.store = std::move(store);
  state.cached.reset();
  state.runOnly = false;
  state.refused = false;
}

MaterialsProjectCredentials readMaterialsProjectCredentials() {
  CredentialState& state = State();
  if (!state.cached) {
    MaterialsProjectCredentials credentials;
    const bool key = state.store->read(kKeyEntry, credentials.apiKey);
    const bool email = state.store->read(kEmailEntry, credentials.email);
    state.runOnly = !(key && email);
    credentials.apiKey = credentials.apiKey.trimmed();
    credentials.email = credentials.email.trimmed();
    state.cached = credentials;
  }
  return *state.cached;
}

bool storeMaterialsProjectCredentials(const QString& apiKey, const QString& email) {
  CredentialState& state = State();
  state.cached = MaterialsProjectCredentials{apiKey.trimmed(), email.trimmed()};
  state.refused = false;
  const bool stored = state.store->write(kKeyEntry, state.cached->apiKey) &&
                      state.store->write(kEmailEntry, state.cached->email);
  state.runOnly = !stored;
  return stored;
}

void clearMaterialsProjectCredentials() {
  CredentialState& state = State();
  state.cached = MaterialsProjectCredentials{};
  state.store->clear(kKeyEntry);
  state.store->clear(kEmailEntry);
}

bool CredentialsKeptForThisRunOnly() { return State().runOnly; }

void MarkMaterialsProjectCredentialsRefused() { State().refused = true; }

bool MaterialsProjectCredentialsRefused() { return State().refused; }
