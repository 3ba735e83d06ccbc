// The look-file window: picks a .cube file and the look's settings, checks
// the cube, confirms overwrites, runs the generator (OrlGen) with its
// progress panel in a modal frame and writes the ORL files and companion
// cubes into the card's camera folders.
#pragma once

#include "Tools/orlgen.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CCustomModalDialog;
class MyEdit;
class OrlGenProgress;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CreateORL : public QWidget {
  Q_OBJECT

 public:
  enum Model { Tolbra = 0, Tolbra2 = 1 };

  // readCubeFile's results.
  enum CubeResult { CubeOk = 0, CubeOpenError = 1, CubeSizeError = 2, CubeDataError = 3, CubeFormatError = 4 };

  // The file dialogs; unset ones open Qt's dialogs. An empty answer is a
  // cancelled dialog.
  struct Hooks {
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> openFile;
    std::function<QString(const QString& title, const QString& folder)> chooseFolder;
  };

  explicit CreateORL(QWidget* parent = nullptr);
  ~CreateORL() override;

  void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

  // Reads a .cube file: N x N x N entries (red slowest in memory) and N.
  static int readCubeFile(const QString& path, std::vector<OrlCubeEntry>& data, int& size);
  // Writes header (up to its first zero) and the N x N x N lines, red
  // fastest, through a temporary file renamed over path. False when the
  // file cannot be written.
  static bool writeCubeFile(const QString& path, int n, const OrlCubeEntry* data, const QString& header);
  // The card root derived from a chosen output folder, and the model's
  // camera folders under it (each ending in "/").
  static QString cardRoot(const QString& outputFolder);
  static QStringList cameraFolders(const QString& outputFolder, int model);
  // The SHA-512 digest of bytes (64 bytes).
  static QByteArray sha512(const QByteArray& bytes);

  bool writeOrlFiles(int model, QStringList& failed);
  bool writeCubeFiles(int model, int variant, QStringList& failed);

  // The text of the name field followed by ".orl"; empty for an empty text.
  QString orlFileName() const;
  QString outputFolder() const { return m_outputFolder; }
  void setOutputFolder(const QString& folder) { m_outputFolder = folder; }
  QString cubePath() const { return m_cubePath; }

  OrlGenProgress* progressPanel() const { return m_panel; }
  CCustomModalDialog* modalFrame() const { return m_modal.get(); }
  const OrlGenInput& input() const { return *m_input; }
  // Whether cube data or output arrays are held (a run is going).
  bool holdsRunData() const;

 public slots:
  void slotInputCubeClicked();
  void slotInputCubeFileTextChanged();
  void slotOutputOrlClicked();
  void slotOutputOrlTextChanged(const QString& text);
  void slotInuputColorEncodingChanged(int index);
  void slotModelChanged(int index);
  void slotBtnOutputRangeFullClicked();
  void slotBtnOutputRangeLegalClicked();
  void slotBtnCreateOrlClicked();
  void slotOrlGenStatus(int progress, int status);
  void slotGenOrlCancel();

 private:
  bool confirmOverwrite();
  bool askOverwrite(const QString& name);
  void fillInput(int model);
  void updateCreateEnabled();
  void releaseInputCube();
  void releaseOutputArrays();
  void showRunFrame();
  void showError(const QString& text);

  QLineEdit* m_leInputCubeFile;
  QPushButton* m_btnSeletInput;
  QLineEdit* m_leOutputOrlFile;
  QPushButton* m_btnSelectOutput;
  QComboBox* m_cmbInputColorEncoding;
  QCheckBox* m_chkCreateCubeForS_Gamut3;
  QLabel* m_lbOutputCubeName;
  QComboBox* m_cmbOutputColorEncoding;
  QPushButton* m_btnOutputRangeFull;
  QPushButton* m_btnOutputRangeLegal;
  MyEdit* m_teLookDescription;
  QComboBox* m_comboModel;
  QPushButton* m_btnCreateOrl;

  QString m_cubePath;
  QString m_outputFolder;
  QString m_inputFolder;
  Hooks m_hooks;

  std::unique_ptr<OrlGenInput> m_input;
  std::unique_ptr<OrlGenOutput> m_output;
  std::unique_ptr<OrlGenOutputExtended> m_outputExtended;
  std::vector<OrlCubeEntry> m_inputCube;
  int m_cubeSize = 0;
  std::vector<OrlCubeEntry> m_outputCube[2];
  int m_runModel = -1;  // the model of the run going, -1 without one

  OrlGenProgress* m_panel;  // owned by the modal frame
  std::unique_ptr<CCustomModalDialog> m_modal;
};
