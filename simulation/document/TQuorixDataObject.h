#pragma once
// TQuorixDataObject: the structure document, one structure with everything
// needed to simulate it. It owns the crystal, the specimen built from it
// along the zone axis, the microscope, the simulation, the transfer-function
// data and, for PDB files, the PDB structure. It reads a structure file into
// a structure record (TQuorixDataRec, kept only during construction) and
// builds its objects from the record; it writes itself back as a structure
// text file. A window (or a script variable) that shows it owns it.
//
// Constructors end with a complete document or throw a const char* text:
// "File Does not exist", "Error" (a reader failed; its reason is in the
// log), "Canceled!" (the user named no file); a refused CIF file throws
// StructureFileRefused with its reason. Interface thread only.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

class PDBStructure;
class QWidget;
class TCrystal;
class TDisplayWindow;
class TMicroscope;
class TSimulation;
class TSpecimen;
struct TCTFDataObject;
struct TQuorixDataRec;
struct TVector;

// What decides whether a command changed a document (its ChangeMark): the
// text of its file without the atom lines and the calculation state, and a
// fingerprint of the atoms.
struct DocumentChangeMark {
  QByteArray text;
  uint64_t atoms = 0;
  bool operator==(const DocumentChangeMark&) const = default;
};

// A structure file refused for a reason the user is shown: what() is the
// message, "Error reading <file>: <reason>" (UTF-8).
class StructureFileRefused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TQuorixDataObject {
public:
  // Opens a structure file, choosing the reader by the suffix: "xyz", "cif",
  // "pdb", "at", "lay", in that order (letter case ignored); any other
  // suffix is read as a structure text file.
  explicit TQuorixDataObject(const QString& path);
  // A new document whose file the user names first; written at once.
  explicit TQuorixDataObject(bool layered);
  // A document for a crystal (a copy of it); it has no file path.
  explicit TQuorixDataObject(TCrystal* crystal);
  // A copy with its own objects.
  explicit TQuorixDataObject(TQuorixDataObject* other);
  ~TQuorixDataObject();
  TQuorixDataObject(const TQuorixDataObject&) = delete;
  TQuorixDataObject& operator=(const TQuorixDataObject&) = delete;

  // The path, its complete base name and their Latin-1 copies; the
  // simulation, crystal and specimen take the path too.
  void SetFilePath(const QString& path);
  // Writes the document to its path. False (after a message) when the file
  // could not be written; the document then stays modified.
  bool Save();
  // Asks for a path (Option held: the expanded form, and for a PDB document
  // the PDB file beside it). False when cancelled or not written; then the
  // path and the modified flag stay as they were.
  bool SaveAs();
  // After a run: stores the calculation state in the document's file only
  // when that file holds the document as it is apart from the state; a run
  // never writes edits the user has not saved. Otherwise the file is left
  // alone and the document is marked modified, so that Save stores edits
  // and state together. True when the file holds the state.
  bool SaveCalculationState();
  // What Save would write now, with the calculation state left out (a
  // run's state is no edit): two marks that differ mean the document holds
  // a change its file does not. Cheap beside formatting the whole text.
  DocumentChangeMark ChangeMark() const;
  // Rebuilds specimen and simulation from the crystal after edits.
  void Update();
  void SetCalculationState(int16_t state);

  // The dialogs (reached through StructureDocumentDialogs).
  bool DisplaySimulationParameters();
  bool DisplayLayeredSimulationParameters();
  void DisplayBasis(QWidget* parent);
  void DisplaySymmetryOperators(QWidget* parent);
  void DisplayAtomsInUnitCell(QWidget* parent);
  void SetSliceMethod();
  void SetPhasePlate();
  void SetAbsorption(int on);
  // Edits the stored reflections in the stored-reflections dialog for the
  // zone (StructureDocumentDialogs::StoredReflections), over parent (null:
  // the dialog or window in front). True when the storing flag, the count or
  // a reflection changed; Cancel changes nothing.
  bool DisplayStoredAmplitudeHKL(TVector zone, QWidget* parent = nullptr);
  void DisplayAllParameters();
  bool CreateNewStructureFile();
  bool Read() { return true; }
  void setPDBStructure(PDBStructure& structure);

  // Readers fill mRecord from mFilePath; writers write the document.
  bool ReadStructureFile();
  bool ReadLayeredStructureFile();
  bool ReadFromXYZFile();
  // The document's CIF file: makes the crystal (mCrystal). Throws
  // StructureFileRefused when the file gives none (the reader has logged
  // why), and "Canceled!" when the user gives the file up in the block
  // chooser.
  void ReadFromCIFFile();
  // expanded: space group 1 with every atom of the unit cell. False (after
  // a message) when nothing or not everything was written.
  bool WriteStructureFile(QString path, bool expanded);
  bool WriteLayeredStructureFile(QString path);

  // Lines describing the document for the log.
  QString Describe() const;

  char mTitle[256];
  TDisplayWindow* mDisplayWindow = nullptr;
  TCrystal* mCrystal = nullptr;
  TSpecimen* mSpecimen = nullptr;
  TMicroscope* mMicroscope = nullptr;
  TSimulation* mSimulation = nullptr;
  TCTFDataObject* mCTFData = nullptr;
  PDBStructure* mPDBStructure = nullptr;
  bool mUseElectronScatteringParameters = false;
  bool mUse5ParameterXRayFit = true;
  bool mLayered = false;
  int16_t mCalculationState = 1;
  bool mNeedsUpdate = false;
  bool mModified = false;
  QString mFilePath;
  QString mName;
  char mPathText[256];
  char mNameText[256];
  bool mReadSucceeded = false;
  TQuorixDataRec* mRecord = nullptr;
  // The strong-central-beam flag of the file, written back with the
  // microscope line.
  int16_t mStrongCentralBeam = 0;

private:
  void clearTexts();
  void readFile();
  void buildFromRecord(TCrystal* crystal, bool nameCrystal);
  void buildNewLayered();
  void finishConstruction();
  void readScatteringSettings();
  void passScatteringFlags();
  void releaseObjects();
  // The record the writer needs: the document's values in file units.
  void fillRecordForWriting(TQuorixDataRec& record) const;
  // The text of the document's file (layered or ordinary, as mLayered says)
  // with the given calculation state.
  // The text of the file; only the atom lines left out when !atomLines.
  QByteArray formatText(bool expanded, int16_t calculationState, bool atomLines = true) const;
  // What writing the file sets in the document: the title of the kind of
  // file, and a layered file's microscope name cut to its field.
  void markWrittenAs(bool layered);
  int16_t currentCalculationState() const;
};
